// The idle count: user input to any window of the program starts it afresh, other events do
// not; a watcher of 0 seconds or a disabled one never fires, and enabling starts the count anew.

#include "IdleWatcher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

namespace {
// Waits are long beside the one-second count, for a loaded machine: a watcher fires no earlier
// than this after the last input, and input at least this often keeps it from firing.
const qint64 earliestMs = 900;
const int inputGapMs = 100;

std::unique_ptr<QEvent> eventOf(QEvent::Type type)
{
    const QPointF at(5, 5);
    switch (type) {
    case QEvent::KeyPress:
        return std::make_unique<QKeyEvent>(type, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    case QEvent::MouseButtonPress:
        return std::make_unique<QMouseEvent>(type, at, Qt::LeftButton, Qt::LeftButton,
                                             Qt::NoModifier);
    case QEvent::MouseMove:
        return std::make_unique<QMouseEvent>(type, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    case QEvent::Wheel:
        return std::make_unique<QWheelEvent>(at, at, QPoint(), QPoint(0, 120), Qt::NoButton,
                                             Qt::NoModifier, Qt::NoScrollPhase, false);
    default:
        return std::make_unique<QResizeEvent>(QSize(300, 200), QSize(200, 100));
    }
}
} // namespace

class TestIdleWatcher : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firesAfterQuietTime();
    void inputPostponesIdle_data();
    void inputPostponesIdle();
    void zeroSecondsNeverFires();
    void disabledNeverFires();
    void enablingRestartsCount();

private:
    // Sends an event of the given type to the window through the application, as the
    // platform's input would arrive.
    void send(QEvent::Type type);

    std::unique_ptr<QWidget> window;
};

void TestIdleWatcher::init()
{
    window = std::make_unique<QWidget>();
    window->resize(200, 100);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestIdleWatcher::cleanup()
{
    window.reset();
}

void TestIdleWatcher::send(QEvent::Type type)
{
    const std::unique_ptr<QEvent> event = eventOf(type);
    QApplication::sendEvent(window.get(), event.get());
}

// And after the user came back and left again, once more.
void TestIdleWatcher::firesAfterQuietTime()
{
    QElapsedTimer clock;
    clock.start();
    IdleWatcher watcher(1);
    QSignalSpy idle(&watcher, &IdleWatcher::idle);

    QVERIFY(idle.wait(5000));
    QVERIFY2(clock.elapsed() >= earliestMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!idle.wait(300));

    send(QEvent::KeyPress);
    clock.start();
    QVERIFY(idle.wait(5000));
    QVERIFY2(clock.elapsed() >= earliestMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(idle.count(), 2);
}

void TestIdleWatcher::inputPostponesIdle_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("postpones");
    QTest::newRow("key press") << int(QEvent::KeyPress) << true;
    QTest::newRow("mouse press") << int(QEvent::MouseButtonPress) << true;
    QTest::newRow("mouse move") << int(QEvent::MouseMove) << true;
    QTest::newRow("wheel") << int(QEvent::Wheel) << true;
    QTest::newRow("resize") << int(QEvent::Resize) << false;
}

// Events keep coming for longer than the count; only user input holds the watcher back, and
// then it fires a full count after the last input.
void TestIdleWatcher::inputPostponesIdle()
{
    QFETCH(int, type);
    QFETCH(bool, postpones);
    IdleWatcher watcher(1);
    QSignalSpy idle(&watcher, &IdleWatcher::idle);

    QElapsedTimer sinceInput;
    QElapsedTimer sending;
    sending.start();
    while (sending.elapsed() < 1500 && idle.isEmpty()) {
        send(QEvent::Type(type));
        sinceInput.start();
        idle.wait(inputGapMs);
    }
    QCOMPARE(idle.isEmpty(), postpones);
    if (!postpones)
        return;

    QVERIFY(idle.wait(5000));
    QVERIFY2(sinceInput.elapsed() >= earliestMs, qPrintable(QString::number(sinceInput.elapsed())));
}

void TestIdleWatcher::zeroSecondsNeverFires()
{
    IdleWatcher watcher(0);
    QSignalSpy idle(&watcher, &IdleWatcher::idle);

    QVERIFY(!idle.wait(300));
    send(QEvent::KeyPress);
    watcher.setEnabled(true);
    QVERIFY(!idle.wait(300));
}

// Input while disabled does not start a count either.
void TestIdleWatcher::disabledNeverFires()
{
    IdleWatcher watcher(200ms);
    QSignalSpy idle(&watcher, &IdleWatcher::idle);
    watcher.setEnabled(false);

    QVERIFY(!idle.wait(600));
    send(QEvent::KeyPress);
    QVERIFY(!idle.wait(600));
}

// The time before disabling does not count after enabling, whether the watcher was disabled
// for long or not at all.
void TestIdleWatcher::enablingRestartsCount()
{
    IdleWatcher watcher(1);
    QSignalSpy idle(&watcher, &IdleWatcher::idle);
    QTest::qWait(600);
    watcher.setEnabled(false);
    watcher.setEnabled(true);
    QElapsedTimer sinceEnabled;
    sinceEnabled.start();

    QVERIFY(idle.wait(5000));
    QVERIFY2(sinceEnabled.elapsed() >= earliestMs,
             qPrintable(QString::number(sinceEnabled.elapsed())));
}

QTEST_MAIN(TestIdleWatcher)
#include "tst_idlewatcher.moc"
