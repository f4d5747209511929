/*
 * Each entry point wraps its source in a QImageReader and hands it to read(), which judges the
 * size from the header, sets a smaller decoding size where needed and only then decodes.
 * thumbnailBase64() passes through the same bound before it encodes PNG text. No state is kept
 * between calls.
 */
#include "BoundedImage.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

namespace {
// A 20000 × 6000 picture passes both side limits but fails here, as its 120000000 pixels exceed
// maxPixels.
bool plausibleSize(const QSize &size)
{
    return size.width() <= BoundedImage::maxSide && size.height() <= BoundedImage::maxSide &&
           qint64(size.width()) * size.height() <= BoundedImage::maxPixels;
}
} // namespace

QImage BoundedImage::fromData(const QByteArray &data, const QSize &box, Outcome *outcome)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return read(reader, box, outcome);
}

QImage BoundedImage::fromFile(const QString &path, const QSize &box, Outcome *outcome)
{
    QImageReader reader(path);
    return read(reader, box, outcome);
}

// For a 64 × 64 box a 10000 × 10 picture scales to 64 × 0; expandedTo raises that to 64 × 1.
QImage BoundedImage::read(QImageReader &reader, const QSize &box, Outcome *outcome)
{
    const QSize size = reader.size();
    Outcome result = TooLarge;
    QImage image;
    // A picture whose size cannot be read before decoding offers no bound: it is not taken.
    if (!reader.canRead() || size.isEmpty()) {
        result = NotAPicture;
    } else if (plausibleSize(size)) {
        // PNG and JPEG decode straight to the smaller size; the size check bounds the formats
        // that decode in full first.
        if (size.width() > box.width() || size.height() > box.height())
            reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        image = reader.read();
        result = image.isNull() ? NotAPicture : Decoded;
    }
    if (outcome)
        *outcome = result;
    return image;
}

QString BoundedImage::thumbnailBase64(const QString &imagePath, int side)
{
    if (!QFileInfo::exists(imagePath))
        return QString();
    const QImage image = fromFile(imagePath, QSize(side, side));
    if (image.isNull())
        return QString();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // fromFile() never enlarges, so with side 64 this step brings a 32 × 16 picture to 64 × 32.
    if (!image.scaled(side, side, Qt::KeepAspectRatio, Qt::FastTransformation)
             .save(&buffer, "PNG", 64))
        return QString();
    return QString::fromLatin1(png.toBase64());
}
