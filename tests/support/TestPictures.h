#ifndef TESTPICTURES_H
#define TESTPICTURES_H

#include <QByteArray>
#include <QImage>

namespace TestPictures {
// The picture as the bytes of an image file in format.
QByteArray encoded(const QImage &image, const char *format = "PNG");
} // namespace TestPictures

#endif // TESTPICTURES_H
