/*
 * Checks PaintWidget's drawing and mouse handling without showing a window. render() paints the
 * widget into a white image, which is then decoded by the external zbarimg program, compared pixel
 * by pixel with a symbol that libqrencode builds from the same text, or compared with plain white.
 * The mouse test sends a press straight to the widget and counts both the refresh signal and the
 * presses that reach its parent.
 */
#include "PaintWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <qrencode.h>

#include <memory>

namespace {
// What the widget draws, over white, inside a white margin of the given width.
QImage render(PaintWidget &widget, int margin)
{
    QImage image(widget.size() + QSize(2 * margin, 2 * margin), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // DrawChildren alone leaves out DrawWindowBackground, so the widget's own background does not
    // cover the white fill. The empty region means the whole widget.
    widget.render(&painter, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
    return image;
}

bool isDark(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

// The library allocates the symbol together with its data, so it has to be freed by QRcode_free()
// rather than delete.
struct QRcodeDeleter
{
    void operator()(QRcode *code) const { QRcode_free(code); }
};
using QRcodePtr = std::unique_ptr<QRcode, QRcodeDeleter>;

QRcodePtr encode(const QString &text)
{
    // Version 1 is a minimum here: the library picks a larger one when the text does not fit, as
    // with the 35 bytes of version3Text. The last argument keeps lower case as it is.
    return QRcodePtr(QRcode_encodeString(text.toUtf8().constData(), 1, QR_ECLEVEL_L, QR_MODE_8, 1));
}

// A payload that needs a version 3 symbol: 29 modules per side.
const QString version3Text = QStringLiteral("ZORVAabcdefghijklmnopqrstuvwxyz0123");

// Records the presses that travel on from a child.
class PressRecorder : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        event->ignore();
    }
};
} // namespace

class TestPaintWidget : public QObject
{
    Q_OBJECT
private slots:
    void codeDecodesToItsText_data();
    void codeDecodesToItsText();
    void modulesAreWholePixelsAnchoredTopLeft_data();
    void modulesAreWholePixelsAnchoredTopLeft();
    void emptyTextDrawsNothing();
    void leftPressAloneAsksForRefresh_data();
    void leftPressAloneAsksForRefresh();
};

void TestPaintWidget::codeDecodesToItsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("short token") << QStringLiteral("ZORVAabc");
    QTest::newRow("service token") << QStringLiteral("ZORVA8BDE1CC5995E94A37572A54644B45954");
    QTest::newRow("prefix alone") << QStringLiteral("ZORVA");
    QTest::newRow("mixed case") << version3Text + QStringLiteral("XyZ-_.~");
}

void TestPaintWidget::codeDecodesToItsText()
{
    QFETCH(QString, text);
    PaintWidget widget;
    widget.resize(250, 250);
    widget.setText(text);
    QCOMPARE(widget.text(), text);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("code.png"));
    // Four modules' worth of white around the symbol: the quiet zone a scanner expects.
    QVERIFY(render(widget, 40).save(path));
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    QVERIFY2(zbar.waitForFinished(30000), "zbarimg (package zbar-tools) did not run");
    QCOMPARE(zbar.exitCode(), 0);
    // zbarimg ends the decoded text with a newline; chopped(1) removes it before the comparison.
    QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).chopped(1), text);
}

void TestPaintWidget::modulesAreWholePixelsAnchoredTopLeft_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("moduleWidth");
    QTest::addColumn<int>("moduleHeight");
    // A module takes the side divided by 29, rounded down: 210 / 29 is 7 with 7 pixels left, 203
    // is 29 * 7, and 240 by 150 gives 8 by 5.
    QTest::newRow("210 wide: 7 pixels, 7 left over") << QSize(210, 210) << 7 << 7;
    QTest::newRow("exact fit") << QSize(203, 203) << 7 << 7;
    QTest::newRow("not square") << QSize(240, 150) << 8 << 5;
}

void TestPaintWidget::modulesAreWholePixelsAnchoredTopLeft()
{
    QFETCH(QSize, size);
    QFETCH(int, moduleWidth);
    QFETCH(int, moduleHeight);
    const QRcodePtr code = encode(version3Text);
    QVERIFY(code);
    QCOMPARE(code->width, 29);

    PaintWidget widget;
    widget.resize(size);
    widget.setText(version3Text);
    const QImage image = render(widget, 0);

    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int c = x / moduleWidth;
            const int r = y / moduleHeight;
            // Bit 0 of a module byte is its colour, 1 for dark. Pixels past the symbol must be
            // white: at 210 wide, x = 203 gives c = 29. The range tests come first so that the
            // index never runs into the next row or past the end of data.
            const bool dark = c < 29 && r < 29 && (code->data[r * 29 + c] & 1);
            if (isDark(image, x, y) != dark)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 should be %3")
                                     .arg(x)
                                     .arg(y)
                                     .arg(dark ? "dark" : "white")));
        }
    }
}

void TestPaintWidget::emptyTextDrawsNothing()
{
    PaintWidget widget;
    widget.resize(100, 100);
    const QImage image = render(widget, 0);
    QImage white(image.size(), image.format());
    white.fill(Qt::white);
    QCOMPARE(image, white);
}

void TestPaintWidget::leftPressAloneAsksForRefresh_data()
{
    QTest::addColumn<int>("buttonCode");
    QTest::addColumn<int>("refreshes");
    QTest::newRow("left") << int(Qt::LeftButton) << 1;
    QTest::newRow("right") << int(Qt::RightButton) << 0;
    QTest::newRow("middle") << int(Qt::MiddleButton) << 0;
}

void TestPaintWidget::leftPressAloneAsksForRefresh()
{
    QFETCH(int, buttonCode);
    const auto button = Qt::MouseButton(buttonCode);
    QFETCH(int, refreshes);
    PressRecorder parent;
    // Owned by the parent, which deletes it at the end of the test.
    auto *widget = new PaintWidget(&parent);
    widget->resize(50, 50);
    QSignalSpy clicked(widget, &PaintWidget::onClikced);

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);

    QCOMPARE(clicked.size(), refreshes);
    // Holds for the left button too: the widget emits its signal yet leaves the press unaccepted,
    // so the parent still sees it once.
    QVERIFY(!press.isAccepted());
    QCOMPARE(parent.presses, 1);
}

QTEST_MAIN(TestPaintWidget)
#include "tst_paintwidget.moc"
