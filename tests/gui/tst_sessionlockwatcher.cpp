// The desktop's lock signs, on a private bus of the test's own that stands for both the
// session and the system bus: the screen saver's ActiveChanged from anyone, logind's Lock for
// this session from logind alone, and quiet where a bus or logind is missing.

#include "PrivateBus.h"
#include "SessionLockWatcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QtTest>

namespace {
const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString screenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");

QString sessionPathOf(const QString &id)
{
    return QStringLiteral("/org/freedesktop/login1/session/") +
           (id == QLatin1String("auto") ? QStringLiteral("_37") : id);
}

// Every warning printed while it lives.
class WarningLog
{
public:
    WarningLog() : previous(qInstallMessageHandler(&WarningLog::record)) { warnings().clear(); }
    ~WarningLog() { qInstallMessageHandler(previous); }
    static QStringList &warnings()
    {
        static QStringList seen;
        return seen;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            warnings() << text;
    }
    QtMessageHandler previous;
};
} // namespace

// logind's manager as far as the watcher asks it: the object path of a session by its id.
class FakeLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    QStringList asked;

public slots:
    QDBusObjectPath GetSession(const QString &id)
    {
        asked << id;
        return QDBusObjectPath(sessionPathOf(id));
    }
};

// Counts the lock signs that reach the watcher's connection from any sender on any path; once
// it has counted one, the watcher on the same connection has been handed it too.
class SignTally : public QObject
{
    Q_OBJECT
public:
    int count = 0;

public slots:
    void seen() { ++count; }
};

class TestSessionLockWatcher : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void screenSaver_data();
    void screenSaver();
    void logindLock_data();
    void logindLock();
    void quietWithoutLogind();
    void quietWithoutBuses();

private:
    QDBusConnection connectionNamed(const QString &name);
    // A call that the bus answers only after the subscriptions sent before it.
    static void waitForSubscriptions(QDBusConnection bus);
    // Sends the signal and returns once the watcher's connection has delivered it.
    void deliver(QDBusConnection from, const QString &path, const QString &interface,
                 const QString &name, const QVariantList &arguments = {});
    void lock(QDBusConnection from, const QString &path);
    // Until the watcher has learnt its session from logind and takes its Lock.
    void waitForLogindSession(QSignalSpy &locked, const QString &path);

    PrivateBus busDaemon;
    QString busAddress;
    SignTally tally;
    FakeLogind logind;
};

void TestSessionLockWatcher::initTestCase()
{
    QString error;
    QVERIFY2(busDaemon.start(error), qPrintable(error));
    busAddress = busDaemon.address();

    QDBusConnection watched = connectionNamed(QStringLiteral("watched"));
    QVERIFY(watched.connect(QString(), QString(), screenSaverInterface,
                            QStringLiteral("ActiveChanged"), &tally, SLOT(seen())));
    QVERIFY(watched.connect(QString(), QString(), sessionInterface, QStringLiteral("Lock"), &tally,
                            SLOT(seen())));
}

void TestSessionLockWatcher::cleanupTestCase()
{
    for (const char *name : {"watched", "logind", "other"})
        QDBusConnection::disconnectFromBus(name);
}

void TestSessionLockWatcher::init()
{
    QVERIFY(connectionNamed(QStringLiteral("watched")).isConnected());
    qunsetenv("XDG_SESSION_ID");
}

void TestSessionLockWatcher::cleanup()
{
    QDBusConnection logindBus = connectionNamed(QStringLiteral("logind"));
    logindBus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
    logindBus.unregisterService(logindService);
    logind.asked.clear();
}

QDBusConnection TestSessionLockWatcher::connectionNamed(const QString &name)
{
    return QDBusConnection::connectToBus(busAddress, name);
}

void TestSessionLockWatcher::waitForSubscriptions(QDBusConnection bus)
{
    QVERIFY(bus.interface()->isServiceRegistered(bus.baseService()).value());
}

void TestSessionLockWatcher::deliver(QDBusConnection from, const QString &path,
                                     const QString &interface, const QString &name,
                                     const QVariantList &arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
    signal.setArguments(arguments);
    const int before = tally.count;
    QVERIFY(from.send(signal));
    QTRY_COMPARE(tally.count, before + 1);
    QCoreApplication::sendPostedEvents();
}

void TestSessionLockWatcher::lock(QDBusConnection from, const QString &path)
{
    deliver(from, path, sessionInterface, QStringLiteral("Lock"));
}

void TestSessionLockWatcher::waitForLogindSession(QSignalSpy &locked, const QString &path)
{
    QDBusConnection logindBus = connectionNamed(QStringLiteral("logind"));
    for (int tries = 0; locked.isEmpty() && tries < 100; ++tries) {
        lock(logindBus, path);
        if (locked.isEmpty())
            QTest::qWait(50);
    }
    QVERIFY2(!locked.isEmpty(), "the watcher never took logind's Lock");
    locked.clear();
}

void TestSessionLockWatcher::screenSaver_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("locks");
    QTest::newRow("freedesktop path, on") << "/org/freedesktop/ScreenSaver" << true << true;
    QTest::newRow("short path, on") << "/ScreenSaver" << true << true;
    QTest::newRow("freedesktop path, off") << "/org/freedesktop/ScreenSaver" << false << false;
    QTest::newRow("short path, off") << "/ScreenSaver" << false << false;
}

// From any program on the session bus.
void TestSessionLockWatcher::screenSaver()
{
    QFETCH(QString, path);
    QFETCH(bool, active);
    QFETCH(bool, locks);
    QDBusConnection watched = connectionNamed(QStringLiteral("watched"));
    SessionLockWatcher watcher(watched, watched);
    QSignalSpy locked(&watcher, &SessionLockWatcher::sessionLocked);
    waitForSubscriptions(watched);

    deliver(connectionNamed(QStringLiteral("other")), path, screenSaverInterface,
            QStringLiteral("ActiveChanged"), {active});
    QCOMPARE(locked.count(), locks ? 1 : 0);
}

void TestSessionLockWatcher::logindLock_data()
{
    QTest::addColumn<QString>("sessionId");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("lockedSession");
    QTest::addColumn<bool>("locks");
    QTest::newRow("own session") << "c3"
                                 << "logind"
                                 << "c3" << true;
    QTest::newRow("outside a session") << ""
                                       << "logind"
                                       << "auto" << true;
    QTest::newRow("another session") << "c3"
                                     << "logind"
                                     << "c4" << false;
    QTest::newRow("not from logind") << "c3"
                                     << "other"
                                     << "c3" << false;
}

// The watcher asks logind for this session, by the session's id or, outside one, for the
// user's, and then takes the Lock of that session from logind only.
void TestSessionLockWatcher::logindLock()
{
    QFETCH(QString, sessionId);
    QFETCH(QString, sender);
    QFETCH(QString, lockedSession);
    QFETCH(bool, locks);
    QDBusConnection logindBus = connectionNamed(QStringLiteral("logind"));
    QVERIFY(logindBus.registerService(logindService));
    QVERIFY(logindBus.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind,
                                     QDBusConnection::ExportAllSlots));
    if (!sessionId.isEmpty())
        qputenv("XDG_SESSION_ID", sessionId.toUtf8());
    const QString askedId = sessionId.isEmpty() ? QStringLiteral("auto") : sessionId;
    QDBusConnection watched = connectionNamed(QStringLiteral("watched"));
    SessionLockWatcher watcher(watched, watched);
    QSignalSpy locked(&watcher, &SessionLockWatcher::sessionLocked);

    waitForLogindSession(locked, sessionPathOf(askedId));
    QCOMPARE(logind.asked, QStringList{askedId});

    lock(connectionNamed(sender), sessionPathOf(lockedSession));
    QCOMPARE(locked.count(), locks ? 1 : 0);
}

// Without logind the screen saver still locks, and nothing is reported beyond debug output.
void TestSessionLockWatcher::quietWithoutLogind()
{
    const WarningLog log;
    QDBusConnection watched = connectionNamed(QStringLiteral("watched"));
    SessionLockWatcher watcher(watched, watched);
    QSignalSpy locked(&watcher, &SessionLockWatcher::sessionLocked);
    waitForSubscriptions(watched);

    deliver(connectionNamed(QStringLiteral("other")), QStringLiteral("/ScreenSaver"),
            screenSaverInterface, QStringLiteral("ActiveChanged"), {true});
    QCOMPARE(locked.count(), 1);
    QTest::qWait(200);
    QCOMPARE(WarningLog::warnings(), QStringList());
}

void TestSessionLockWatcher::quietWithoutBuses()
{
    const WarningLog log;
    const QDBusConnection absent(QStringLiteral("absent"));
    QVERIFY(!absent.isConnected());

    SessionLockWatcher watcher(absent, absent);
    QTest::qWait(100);
    QCOMPARE(WarningLog::warnings(), QStringList());
}

QTEST_GUILESS_MAIN(TestSessionLockWatcher)
#include "tst_sessionlockwatcher.moc"
