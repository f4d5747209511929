#ifndef QRCODEREADER_H
#define QRCODEREADER_H

#include <QStringList>

class QImage;

// Reads the QR codes in a picture (a saved screenshot, a photo of a screen, a grab of the
// screen) with zbar: the text of each, in the order found.
class QrCodeReader
{
public:
    static QStringList read(const QImage &image);
};

#endif // QRCODEREADER_H
