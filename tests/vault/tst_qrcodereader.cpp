// QR codes read from pictures: the texts a site's set-up page or a screenshot holds.

#include "QrCodeReader.h"
#include "QrPicture.h"

#include <QPainter>
#include <QtTest>

// Draws known texts as QR codes and checks that the reader returns exactly those texts, as a list.
// The pictures differ in module size, pixel format and surroundings, and pictures without a code
// have to give an empty list. All of them are made in memory, so the tests need no image files.
class TestQrCodeReader : public QObject
{
    Q_OBJECT
private slots:
    void readsTheText_data();
    void readsTheText();
    void codeInsideALargerPicture();
    void pictureWithoutCode_data();
    void pictureWithoutCode();
};

void TestQrCodeReader::readsTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("moduleSide");
    QTest::addColumn<QImage::Format>("format");

    const QString link = QStringLiteral(
        "otpauth://totp/Example:alice@example.com?secret=JBFHX9CSUMMI2IFV&issuer=Example");
    QTest::newRow("link") << link << 4 << QImage::Format_RGB32;
    QTest::newRow("small modules") << link << 2 << QImage::Format_RGB32;
    QTest::newRow("grey picture") << link << 3 << QImage::Format_Grayscale8;
    // RGB888 takes three bytes a pixel and QImage pads its rows to a multiple of four bytes, so a
    // reader that steps by width times three can slip from row to row.
    QTest::newRow("picture with odd width rows") << link << 3 << QImage::Format_RGB888;
    QTest::newRow("Chinese text") << QStringLiteral("两步验证：银行") << 4 << QImage::Format_RGB32;
}

void TestQrCodeReader::readsTheText()
{
    QFETCH(QString, text);
    QFETCH(int, moduleSide);
    QFETCH(QImage::Format, format);
    const QImage picture = QrPicture::of(text, moduleSide).convertToFormat(format);
    // Comparing with a list of one also rules out the same code being reported twice.
    QCOMPARE(QrCodeReader::read(picture), QStringList{text});
}

// As in a screenshot: the code somewhere on a busy page.
void TestQrCodeReader::codeInsideALargerPicture()
{
    const QString text = QStringLiteral("otpauth://totp/x?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    QImage page(1024, 768, QImage::Format_RGB32);
    page.fill(QColor(230, 240, 250));
    QPainter painter(&page);
    painter.fillRect(0, 0, 1024, 60, QColor(40, 60, 120));
    painter.drawImage(601, 333, QrPicture::of(text, 3));
    // The painter has to let go of the page before the page is read.
    painter.end();
    QCOMPARE(QrCodeReader::read(page), QStringList{text});
}

void TestQrCodeReader::pictureWithoutCode_data()
{
    QTest::addColumn<QImage>("picture");

    QImage blank(300, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QImage stripes(300, 200, QImage::Format_RGB32);
    // The colour changes every three columns: x 0 to 2 gives 0, white; 3 to 5 gives 1, black; 6 to
    // 8 gives 2, white again.
    for (int x = 0; x < stripes.width(); ++x) {
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixel(x, y, (x / 3) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
    // A null image has no pixel data at all, so the reader has to cope before it touches any.
    QTest::newRow("null") << QImage();
    QTest::newRow("blank") << blank;
    QTest::newRow("bar-code-like stripes") << stripes;
    QTest::newRow("one pixel") << blank.copy(0, 0, 1, 1);
}

void TestQrCodeReader::pictureWithoutCode()
{
    QFETCH(QImage, picture);
    QVERIFY(QrCodeReader::read(picture).isEmpty());
}

QTEST_MAIN(TestQrCodeReader)
#include "tst_qrcodereader.moc"
