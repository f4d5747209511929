#ifndef BOUNDEDIMAGE_H
#define BOUNDEDIMAGE_H

#include <QImage>
#include <QSize>
#include <QString>

class QImageReader;

// Decodes pictures from files, archives and the phone without trusting the size they claim.
// The header is read first: a picture whose size cannot be read, or whose sides or pixel count
// no screen needs, is refused before any pixel is decoded. Others are decoded at most at the
// size they are shown at, so a small file claiming a huge picture never allocates it.
class BoundedImage
{
public:
    enum Outcome
    {
        Decoded,
        NotAPicture,
        TooLarge
    };

    static constexpr int maxSide = 30000;
    static constexpr qint64 maxPixels = 100000000;

    // The picture, shrunk to fit into box keeping its aspect ratio when it is larger; a null
    // image when it is refused. Smaller pictures keep their size.
    static QImage fromData(const QByteArray &data, const QSize &box, Outcome *outcome = nullptr);
    static QImage fromFile(const QString &path, const QSize &box, Outcome *outcome = nullptr);

    // The picture as Base64 PNG text that fits side × side, smaller pictures enlarged; empty
    // when the file is no picture or one of absurd size.
    static QString thumbnailBase64(const QString &imagePath, int side);
    // Added pictures are stored with a thumbnail of this side, the most a list row shows.
    static constexpr int rowThumbnailSide = 64;

private:
    static QImage read(QImageReader &reader, const QSize &box, Outcome *outcome);
};

#endif // BOUNDEDIMAGE_H
