// Pictures decoded without trusting the size they claim: absurd sizes refused before any pixel
// is decoded, large ones decoded at most at the size asked for.

#include "BombPicture.h"
#include "BoundedImage.h"
#include "TestPictures.h"

#include <QTemporaryDir>
#include <QtTest>

// Tables and runs checks on decoding pictures inside a box, from bytes and from files. Each row
// pairs picture bytes and a box with the size and outcome expected; the pictures are either small
// ones encoded on the spot or ones made to declare a large size. The outcome comes back through a
// pointer beside the image, so both are compared, and the metatype declared here lets the outcome
// travel through a test table.
Q_DECLARE_METATYPE(BoundedImage::Outcome)

using TestPictures::encoded;

namespace {
QImage filled(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}
} // namespace

class TestBoundedImage : public QObject
{
    Q_OBJECT
private slots:
    void decodesWithinBounds_data();
    void decodesWithinBounds();
    void fileReadLikeData();
};

void TestBoundedImage::decodesWithinBounds_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<BoundedImage::Outcome>("outcome");

    const QSize thumb(64, 64);
    QTest::newRow("small keeps its size")
        << encoded(filled({10, 20})) << thumb << QSize(10, 20) << BoundedImage::Decoded;
    // The box bounds both sides and the proportions stay: 300 x 150 scaled by 64/300 gives 64 x
    // 32.
    QTest::newRow("larger shrinks into the box")
        << encoded(filled({300, 150})) << thumb << QSize(64, 32) << BoundedImage::Decoded;
    QTest::newRow("large bomb decoded small")
        << BombPicture::png({8000, 4000}) << thumb << QSize(64, 32) << BoundedImage::Decoded;
    // 10000 x 10000 is 100 million pixels, still accepted; the box's height of 600 is the tighter
    // bound, so the square comes out 600 x 600.
    QTest::newRow("at the pixel limit") << BombPicture::png({10000, 10000}) << QSize(800, 600)
                                        << QSize(600, 600) << BoundedImage::Decoded;
    // With a box as wide as the picture nothing shrinks, so this row shows that a side of 30000 is
    // itself accepted.
    QTest::newRow("longest side") << BombPicture::png({30000, 3}) << QSize(30000, 30000)
                                  << QSize(30000, 3) << BoundedImage::Decoded;
    QTest::newRow("over the pixel limit")
        << BombPicture::png({10001, 10000}) << thumb << QSize() << BoundedImage::TooLarge;
    // The picture has just 30001 pixels in all, so its refusal comes from the side length and not
    // from the pixel count.
    QTest::newRow("side too long")
        << BombPicture::png({30001, 1}) << thumb << QSize() << BoundedImage::TooLarge;
    // Both sides are under 30000, but 400 million pixels exceed the count accepted above.
    QTest::newRow("huge bomb") << BombPicture::png({20000, 20000}) << thumb << QSize()
                               << BoundedImage::TooLarge;
    // Apple icons tell their size only once decoded.
    QTest::newRow("size not readable first")
        << encoded(filled({64, 64}), "ICNS") << thumb << QSize() << BoundedImage::NotAPicture;
    QTest::newRow("not a picture")
        << QByteArray("这不是图片") << thumb << QSize() << BoundedImage::NotAPicture;
    // A PNG's signature and header chunk take 33 bytes, so 40 bytes still tell the size 100 x 100
    // but hold no complete picture.
    QTest::newRow("cut off after its header")
        << BombPicture::png({100, 100}).left(40) << thumb << QSize() << BoundedImage::NotAPicture;
}

void TestBoundedImage::decodesWithinBounds()
{
    QFETCH(QByteArray, data);
    QFETCH(QSize, box);
    QFETCH(QSize, expected);
    QFETCH(BoundedImage::Outcome, outcome);

    BoundedImage::Outcome result = BoundedImage::Decoded;
    const QImage image = BoundedImage::fromData(data, box, &result);

    QCOMPARE(result, outcome);
    // A default QSize is -1 x -1 while a null QImage reports 0 x 0, so the refused rows' expected
    // size is translated before comparing.
    QCOMPARE(image.size(), expected.isValid() ? expected : QSize(0, 0));
}

void TestBoundedImage::fileReadLikeData()
{
    QTemporaryDir folder;
    const QString large = folder.filePath(QStringLiteral("large.png"));
    QVERIFY(filled({300, 150}).save(large));

    BoundedImage::Outcome result = BoundedImage::Decoded;
    QVERIFY(
        BoundedImage::fromFile(BombPicture::pngFile({20000, 20000}), {64, 64}, &result).isNull());
    QCOMPARE(result, BoundedImage::TooLarge);
    // The outcome still holds TooLarge from the call before, so the next check also shows that a
    // successful read overwrites it.
    QCOMPARE(BoundedImage::fromFile(large, {64, 64}, &result).size(), QSize(64, 32));
    QCOMPARE(result, BoundedImage::Decoded);
    QVERIFY(
        BoundedImage::fromFile(folder.filePath(QStringLiteral("missing.png")), {64, 64}, &result)
            .isNull());
    QCOMPARE(result, BoundedImage::NotAPicture);
}

QTEST_MAIN(TestBoundedImage)
#include "tst_boundedimage.moc"
