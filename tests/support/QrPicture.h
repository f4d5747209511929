#ifndef QRPICTURE_H
#define QRPICTURE_H

#include <QImage>
#include <QString>

// A QR code of the text as a phone would photograph it from a site's set-up page: black
// modules of moduleSide pixels on white, inside a quiet zone of four modules.
namespace QrPicture {
QImage of(const QString &text, int moduleSide = 4);
} // namespace QrPicture

#endif // QRPICTURE_H
