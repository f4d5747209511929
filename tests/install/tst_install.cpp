// cmake --install of this build into a fresh prefix: the program, its two tools, the desktop
// entry that starts the installed program, and the program icon in every size. And the
// Debian packages that cpack makes of it.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QStringList kPrograms = {"brisallo", "brisallo-pairing-service", "brisallo-phone"};
// Each size fills both halves of the folder name, so 48 gives 48x48. Both the install test and the
// package test loop over this list, so a size added here must be in the prefix and in the package.
const QList<int> kIconSizes = {16, 22, 24, 32, 48, 64, 128, 256};

struct Install
{
    // Stays at -1 unless the process ended normally, so a run that never started, crashed or timed
    // out can't pass for success.
    int exitCode = -1;
    QString output;
};

// Installs from the build folder compiled into this test, which must already be built; only the
// prefix varies.
Install install(const QString &prefix)
{
    QProcess process;
    // Error text goes to the same output, so callers can search or print messages from either
    // channel.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(BRISALLO_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(BRISALLO_BUILD_DIR),
                   QStringLiteral("--prefix"), prefix});
    const bool finished = process.waitForFinished(120000);
    // An exit code means something only after a normal exit; a crash or a timeout is turned into
    // -1.
    const bool normalExit = finished && process.exitStatus() == QProcess::NormalExit;
    return {normalExit ? process.exitCode() : -1, QString::fromLocal8Bit(process.readAll())};
}

// Runs a program to its end; its output, or a null text when it did not end well.
QString run(const QString &program, const QStringList &arguments, const QString &folder = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(240000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning().noquote() << program << arguments << process.readAllStandardError();
        return QString();
    }
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
    // Null is kept for failure, so a good run that prints nothing must return an empty but
    // non-null text. Unpacking with dpkg-deb -x is such a run, and its caller checks only
    // isNull().
    return output.isNull() ? QStringLiteral("") : output;
}

// A file that can't be opened gives an empty list, on which the callers' value(0) and contains()
// fail the test without an index out of range.
QStringList entryLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}
} // namespace

// Runs the real cmake, cpack and dpkg-deb programs on the finished build and inspects what they
// leave on disk. Each test works in temporary folders of its own, so no test depends on another or
// on their order, and the folders go away when it returns.
class TestInstall : public QObject
{
    Q_OBJECT
private slots:
    void installsEverything_data();
    void installsEverything();
    void refusesPrefixTheEntryCannotName();
    void debianPackages();
};

void TestInstall::installsEverything_data()
{
    QTest::addColumn<QString>("prefixName");
    QTest::newRow("plain") << "usr";
    // The space is what makes the quotes around the Exec path matter.
    QTest::newRow("with a space") << "my programs";
}

void TestInstall::installsEverything()
{
    QFETCH(QString, prefixName);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString prefix = root.filePath(prefixName);
    const Install result = install(prefix);
    QVERIFY2(result.exitCode == 0, qPrintable(result.output));

    for (const QString &name : kPrograms) {
        const QFileInfo program(prefix + QStringLiteral("/bin/") + name);
        QVERIFY2(program.isFile() && program.isExecutable(), qPrintable(program.filePath()));
    }
    QProcess phone;
    // Starts the installed copy, not the one in the build folder; --help lets it end by itself.
    phone.start(prefix + QStringLiteral("/bin/brisallo-phone"), {QStringLiteral("--help")});
    QVERIFY(phone.waitForFinished(30000));
    QCOMPARE(phone.exitCode(), 0);

    const QStringList entry =
        entryLines(prefix + QStringLiteral("/share/applications/brisallo.desktop"));
    const QString program = prefix + QStringLiteral("/bin/brisallo");
    QCOMPARE(entry.value(0), QStringLiteral("[Desktop Entry]"));
    QVERIFY(entry.contains(QStringLiteral("Type=Application")));
    // contains() on a list matches whole lines: with the prefix "/tmp/x/my programs" the line must
    // be exactly Exec="/tmp/x/my programs/bin/brisallo". TryExec takes the same path without
    // quotes.
    QVERIFY(entry.contains(QStringLiteral("Exec=\"") + program + QLatin1Char('"')));
    QVERIFY(entry.contains(QStringLiteral("TryExec=") + program));
    QVERIFY(entry.contains(QStringLiteral("Icon=brisallo")));

    for (int size : kIconSizes) {
        const QString path =
            prefix + QStringLiteral("/share/icons/hicolor/%1x%1/apps/brisallo.png").arg(size);
        const QImage icon(path);
        QVERIFY2(!icon.isNull(), qPrintable(path));
        // The picture's real size has to agree with the folder it is filed under.
        QCOMPARE(icon.size(), QSize(size, size));
    }
    // The desktop shows the same picture as the program's own window.
    const QImage windowIcon(QStringLiteral(":/image/zorvan.png"));
    // Both sides are converted to one pixel format, because images decoded into different formats
    // compare as unequal even when they look the same.
    QCOMPARE(QImage(prefix + QStringLiteral("/share/icons/hicolor/32x32/apps/brisallo.png"))
                 .convertToFormat(QImage::Format_ARGB32),
             windowIcon.convertToFormat(QImage::Format_ARGB32));
}

// The Exec line would need escaping for these; the install stops instead of writing an entry
// that starts something else.
void TestInstall::refusesPrefixTheEntryCannotName()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // No shell is involved, so $HOME reaches cmake unexpanded, as part of the folder name.
    const QString prefix = root.filePath(QStringLiteral("price$HOME"));
    const Install result = install(prefix);
    QVERIFY(result.exitCode != 0);
    // A nonzero code could come from any failure; the message ties it to the desktop entry.
    QVERIFY2(result.output.contains(QStringLiteral("desktop entry")), qPrintable(result.output));
    QVERIFY(!QFileInfo::exists(prefix + QStringLiteral("/share/applications/brisallo.desktop")));
}

// The program's package holds the program, its desktop entry and its icons, and depends on the
// libraries it links; the stand-ins go in a package of their own.
void TestInstall::debianPackages()
{
    QTemporaryDir output;
    QVERIFY(output.isValid());
    // The -B folder keeps the packages out of the build folder, so the count below sees only this
    // run's files.
    QVERIFY(!run(QStringLiteral(BRISALLO_CPACK_COMMAND),
                 {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                  QStringLiteral(BRISALLO_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
                  output.path()},
                 QStringLiteral(BRISALLO_BUILD_DIR))
                 .isNull());
    const QStringList debs = QDir(output.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    QCOMPARE(debs.size(), 2);
    // The underscore ends the package name in a .deb file name, so "^brisallo_" passes over
    // brisallo-standins_. With no match, value(0) is empty and the dpkg-deb calls below fail on
    // the bare folder path.
    const QString program = output.filePath(debs.filter(QRegularExpression("^brisallo_")).value(0));
    const QString standIns =
        output.filePath(debs.filter(QRegularExpression("^brisallo-standins_")).value(0));

    const QString dpkgDeb = QStringLiteral("dpkg-deb");
    const QString contents = run(dpkgDeb, {QStringLiteral("-c"), program});
    // The leading space and the newline pin the whole path in the listing, so brisallo-phone can't
    // match as brisallo.
    QVERIFY(contents.contains(QStringLiteral(" ./usr/bin/brisallo\n")));
    QVERIFY(contents.contains(QStringLiteral(" ./usr/share/applications/brisallo.desktop\n")));
    for (int size : kIconSizes)
        QVERIFY(contents.contains(
            QStringLiteral(" ./usr/share/icons/hicolor/%1x%1/apps/brisallo.png\n").arg(size)));
    QVERIFY(!contents.contains(QStringLiteral("brisallo-")));
    const QString standInContents = run(dpkgDeb, {QStringLiteral("-c"), standIns});
    QVERIFY(standInContents.contains(QStringLiteral(" ./usr/bin/brisallo-phone\n")));
    QVERIFY(standInContents.contains(QStringLiteral(" ./usr/bin/brisallo-pairing-service\n")));

    const QString depends =
        run(dpkgDeb, {QStringLiteral("-f"), program, QStringLiteral("Depends")});
    // Names are matched as parts of the field, leaving room for version suffixes and bounds.
    for (const char *library :
         {"libqt5widgets5", "libsqlcipher", "libgrpc++", "libprotobuf", "libqrencode", "libc6"})
        QVERIFY2(depends.contains(QLatin1String(library)), qPrintable(depends));
    // dpkg-deb ends the field with a newline, which trimmed() removes.
    QCOMPARE(run(dpkgDeb, {QStringLiteral("-f"), program, QStringLiteral("Package")}).trimmed(),
             QStringLiteral("brisallo"));

    // The packaged entry starts the program where the package puts it.
    QTemporaryDir unpacked;
    // Unpacks without installing, so the system's own package state stays untouched.
    QVERIFY(!run(dpkgDeb, {QStringLiteral("-x"), program, unpacked.path()}).isNull());
    const QStringList entry =
        entryLines(unpacked.filePath(QStringLiteral("usr/share/applications/brisallo.desktop")));
    // The entry is read from the temporary folder, yet must name the path under /usr.
    QVERIFY2(entry.contains(QStringLiteral("Exec=\"/usr/bin/brisallo\"")),
             qPrintable(entry.join('\n')));
}

// QImage needs no window system, so the test runs without a display.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
