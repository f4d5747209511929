/*
 * Builds PNG files in memory from their raw parts, so that a very large picture can be made
 * without decoding or holding its pixels. The caller's size goes into the header chunk and sets
 * how many rows are compressed; each part is then framed by the same chunk helper and joined in
 * the order PNG requires. Writing to disk is a thin step on top that names the file after the
 * size.
 */
#include "BombPicture.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QtEndian>

#include <zlib.h>

namespace {
QByteArray chunk(const char *type, const QByteArray &data)
{
    // The checksum covers the type and the data, but the length counts the data alone: a 13-byte
    // header is written with length 13 and a checksum over 17 bytes.
    const QByteArray typed = QByteArray(type) + data;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << quint32(data.size());
    out.writeRawData(typed.constData(), typed.size());
    out << quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), typed.size()));
    return bytes;
}

// Rows of a one-bit grey picture, all black, each after its filter byte, deflated a row at a
// time so that the whole picture is never held.
QByteArray compressedRows(const QSize &size)
{
    // One filter byte, then the pixels packed eight to a byte and rounded up: 20000 pixels take 1
    // + 2500 bytes, 9 pixels take 1 + 2.
    const QByteArray row(1 + (size.width() + 7) / 8, '\0');
    z_stream stream{};
    deflateInit(&stream, Z_BEST_SPEED);
    QByteArray compressed;
    QByteArray buffer(64 * 1024, '\0');
    // Runs once more than there are rows: the extra pass has no input and finishes the stream.
    for (int y = 0; y <= size.height(); ++y) {
        const bool last = y == size.height();
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        stream.avail_in = last ? 0 : uInt(row.size());
        // A full output buffer may mean that more output is waiting, so deflate is called again
        // until it leaves room.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(buffer.constData(), buffer.size() - int(stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return compressed;
}
} // namespace

QByteArray BombPicture::png(const QSize &size)
{
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    // Width, height, bit depth 1, grey, deflate, adaptive filters, not interlaced.
    out << quint32(size.width()) << quint32(size.height()) << quint8(1) << quint8(0) << quint8(0)
        << quint8(0) << quint8(0);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
           chunk("IDAT", compressedRows(size)) + chunk("IEND", QByteArray());
}

QString BombPicture::pngFile(const QSize &size)
{
    // The name depends on the size alone, so a second call with the same size overwrites the first
    // file.
    const QString path = QCoreApplication::applicationDirPath() +
                         QStringLiteral("/bomb-%1x%2.png").arg(size.width()).arg(size.height());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png(size)) < 0)
        return QString();
    return path;
}
