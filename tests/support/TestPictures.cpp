/*
 * Lets QImage write into a buffer over the returned bytes; a null image leaves them empty.
 */
#include "TestPictures.h"

#include <QBuffer>

QByteArray TestPictures::encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}
