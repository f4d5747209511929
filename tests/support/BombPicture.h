#ifndef BOMBPICTURE_H
#define BOMBPICTURE_H

#include <QByteArray>
#include <QSize>

// "Decompression bombs": small, valid PNG files of a single colour that decode to pictures of
// any size. One of 20000 × 20000 pixels takes a few hundred kilobytes.
namespace BombPicture {
QByteArray png(const QSize &size);
// The same written to a file in the folder of the test; its path.
QString pngFile(const QSize &size);
} // namespace BombPicture

#endif // BOMBPICTURE_H
