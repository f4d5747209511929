// Told to end by the system, its terminal or the logout, the program ends the normal way: its
// main window's clean-up runs and no decrypted export is left behind.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

namespace {
int modeBits(const QString &path)
{
    struct stat status;
    return lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 0777)
                                                                    : -1;
}

QString umaskOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Umask:"))
            return QString::fromLatin1(line.mid(6).trimmed());
    }
    return QString();
}
} // namespace

class TestSignalExit : public QObject
{
    Q_OBJECT
private slots:
    void exportsGoWhenToldToEnd_data();
    void exportsGoWhenToldToEnd();
};

void TestSignalExit::exportsGoWhenToldToEnd_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// The program waits in its pairing dialog, a modal loop of its own, when the signal comes.
void TestSignalExit::exportsGoWhenToldToEnd()
{
    QFETCH(int, signal);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(EXPORTING_PROGRAM), QStringList());
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), 20000);
    const QString exported = QString::fromLocal8Bit(program.readLine()).trimmed();
    QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), 20000);
    QCOMPARE(program.readLine().trimmed(), QByteArray("running"));
    const QString runFolder = QFileInfo(exported).path();
    QVERIFY2(exported.startsWith(runtime.path() + QStringLiteral("/brisallo-")),
             qPrintable(exported));
    QCOMPARE(modeBits(exported), 0600);
    QCOMPARE(modeBits(runFolder), 0700);
    QCOMPARE(umaskOf(program.processId()), QStringLiteral("0077"));

    QCOMPARE(::kill(pid_t(program.processId()), signal), 0);

    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(exported));
    QVERIFY(!QFileInfo::exists(runFolder));
}

QTEST_GUILESS_MAIN(TestSignalExit)
#include "tst_signalexit.moc"
