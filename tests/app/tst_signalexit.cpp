// Told to end by the system, its terminal or the logout, the program ends the normal way: its
// main window's clean-up runs and no decrypted export is left behind. Running, it writes no core
// file and refuses debuggers.

#include <QDeadlineTimer>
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

// The "Max core file size" line of /proc/<pid>/limits: soft and hard limit.
QStringList coreLimitsOf(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : limits.readAll().split('\n')) {
        if (line.startsWith("Max core file size"))
            return QString::fromLatin1(line).simplified().split(QLatin1Char(' ')).mid(4, 2);
    }
    return {};
}

// The program running in its pairing dialog, a modal loop of its own, with runtime as its
// runtime folder; returns the exported file's path and the line it wrote once running.
QStringList startProgram(QProcess &program, const QTemporaryDir &runtime)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(EXPORTING_PROGRAM), QStringList());
    QStringList lines;
    for (QDeadlineTimer deadline(20000); lines.size() < 2 && !deadline.hasExpired();) {
        if (program.canReadLine() || program.waitForReadyRead(100))
            lines << QString::fromLocal8Bit(program.readLine()).trimmed();
    }
    return lines;
}
} // namespace

class TestSignalExit : public QObject
{
    Q_OBJECT
private slots:
    void exportsGoWhenToldToEnd_data();
    void exportsGoWhenToldToEnd();
    void noCoreFileAndNoDebugger();
};

void TestSignalExit::exportsGoWhenToldToEnd_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestSignalExit::exportsGoWhenToldToEnd()
{
    QFETCH(int, signal);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QProcess program;
    const QStringList lines = startProgram(program, runtime);
    QCOMPARE(lines.size(), 2);
    const QString exported = lines.first();
    QVERIFY(lines.last().startsWith(QStringLiteral("running")));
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

// A crash of the unlocked program must not write its memory to disk, nor may another program
// of the user's read it: the process is not dumpable (which also refuses ptrace attachment)
// and may write no core file, soft or hard limit.
void TestSignalExit::noCoreFileAndNoDebugger()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QProcess program;
    const QStringList lines = startProgram(program, runtime);
    QCOMPARE(lines.size(), 2);

    QCOMPARE(lines.last(), QStringLiteral("running dumpable=0 core=0/0"));
    QCOMPARE(coreLimitsOf(program.processId()), (QStringList{"0", "0"}));

    QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSignalExit)
#include "tst_signalexit.moc"
