// The folder of one run's exports: private, inside a private root shared by the runs of one
// user; each run deletes its own exports and the folders of runs that have ended, and nothing
// else.

#include "ExportFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
int modeBits(const QString &path)
{
    struct stat status;
    return lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777)
                                                                    : -1;
}

bool writeFile(const QString &path, const QByteArray &content = "secret")
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Exports name into folder, as opening an item does; the path of the file.
QString exportFile(ExportFolder &folder, const QString &name)
{
    QFile file;
    const QString path = folder.createFile(file, name);
    return file.write("decrypted") == 9 ? path : QString();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}
} // namespace

class TestExportFolder : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void exportsArePrivate();
    void sameNameReplacesTheEarlierExport();
    void unsafeNamesAreMadeSafe_data();
    void unsafeNamesAreMadeSafe();
    void removesOnlyItsOwnExports();
    void twoRunsKeepEachOthersExports();
    void leftoversOfEndedRunsGo();
    void refusedRootHoldsNoExports_data();
    void refusedRootHoldsNoExports();

private:
    std::unique_ptr<QTemporaryDir> place;
    QString root;
};

void TestExportFolder::init()
{
    place = std::make_unique<QTemporaryDir>();
    QVERIFY(place->isValid());
    root = place->filePath(QStringLiteral("missing/parent/temp"));
}

// Under the usual umask, every level made is the owner's alone.
void TestExportFolder::exportsArePrivate()
{
    ExportFolder folder(root);
    const mode_t umaskBefore = umask(022);
    const QString exported = exportFile(folder, QStringLiteral("a.docx"));
    umask(umaskBefore);
    QCOMPARE(QFileInfo(exported).dir().path(), folder.path());
    QCOMPARE(QFileInfo(folder.path()).dir().path(), root);
    QCOMPARE(modeBits(exported), 0600);
    QCOMPARE(modeBits(folder.path()), 0700);
    QCOMPARE(modeBits(root), 0700);
    QCOMPARE(modeBits(place->filePath(QStringLiteral("missing"))), 0700);
}

void TestExportFolder::sameNameReplacesTheEarlierExport()
{
    ExportFolder folder(root);
    const QString first = exportFile(folder, QStringLiteral("a.txt"));
    QVERIFY(QFile::setPermissions(first, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    QCOMPARE(exportFile(folder, QStringLiteral("a.txt")), first);
    QCOMPARE(modeBits(first), 0600);
    folder.removeExports();
    QVERIFY(!QFileInfo::exists(first));
}

void TestExportFolder::unsafeNamesAreMadeSafe_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("madeName");
    QTest::newRow("NUL") << QString::fromUtf8("a\0b.txt", 7) << "a_b.txt";
    QTest::newRow("line break and tab") << "a\nb\t.txt"
                                        << "a_b_.txt";
    QTest::newRow("escape and delete") << "\x1b[31m\x7f.txt"
                                       << "_[31m_.txt";
    QTest::newRow("C1 control") << QStringLiteral("a\u0085b.txt") << "a_b.txt";
    QTest::newRow("slash") << "x/y.txt"
                           << "x_y.txt";
    QTest::newRow("empty") << ""
                           << "_";
    QTest::newRow("dots only") << ".."
                               << "_..";
    // 83 three-byte characters and the suffix make 254 bytes; one more would be too long.
    QTest::newRow("too long") << QString(300, QChar(0x957F)) + ".docx"
                              << QString(83, QChar(0x957F)) + ".docx";
}

// The file made is the one deleted: its name is safe, and the folder is empty after.
void TestExportFolder::unsafeNamesAreMadeSafe()
{
    QFETCH(QString, name);
    QFETCH(QString, madeName);
    ExportFolder folder(root);
    const QString exported = exportFile(folder, name);
    const QString runFolder = folder.path();
    QCOMPARE(exported, runFolder + QLatin1Char('/') + madeName);
    QCOMPARE(entries(runFolder), QStringList{madeName});

    folder.removeExports();

    QVERIFY(!QFileInfo::exists(runFolder));
    QCOMPARE(entries(root), QStringList());
}

// A "temp" folder that was there before holds the user's own files: they stay, hidden ones
// and those behind a link too.
void TestExportFolder::removesOnlyItsOwnExports()
{
    QVERIFY(QDir().mkpath(root));
    const QString elsewhere = place->filePath(QStringLiteral("elsewhere.txt"));
    QVERIFY(writeFile(root + QStringLiteral("/notes.txt")));
    QVERIFY(writeFile(root + QStringLiteral("/.hidden")));
    QVERIFY(writeFile(elsewhere));
    QVERIFY(QFile::link(elsewhere, root + QStringLiteral("/link.txt")));
    ExportFolder folder(root);
    const QString exported = exportFile(folder, QStringLiteral(".dotted.xls"));
    const QString runFolder = folder.path();
    QVERIFY(!exported.isEmpty());

    folder.removeExports();
    folder.removeLeftovers();

    QVERIFY(!QFileInfo::exists(exported));
    QVERIFY(!QFileInfo::exists(runFolder));
    QCOMPARE(entries(root), QStringList({".hidden", "link.txt", "notes.txt"}));
    QVERIFY(QFileInfo::exists(elsewhere));
}

// Two copies of the program running at once, each with its own folder under the same root.
void TestExportFolder::twoRunsKeepEachOthersExports()
{
    ExportFolder first(root);
    ExportFolder second(root);
    const QString firstExport = exportFile(first, QStringLiteral("a.txt"));
    const QString secondExport = exportFile(second, QStringLiteral("a.txt"));
    QVERIFY(first.path() != second.path());

    second.removeLeftovers(); // the second copy starts after the first
    QVERIFY(QFileInfo::exists(firstExport));
    first.removeExports();
    QVERIFY(!QFileInfo::exists(firstExport));
    QVERIFY(QFileInfo::exists(secondExport));
}

// A run that crashed left its folder behind; the next start removes it, and leaves alone what
// no run made: a folder without the run's form, a link, someone else's folder.
void TestExportFolder::leftoversOfEndedRunsGo()
{
    ExportFolder running(root);
    const QString runningExport = exportFile(running, QStringLiteral("open.txt"));
    const QString crashed = root + QStringLiteral("/run-Ab12Cd");
    QVERIFY(QDir().mkpath(crashed));
    QVERIFY(writeFile(crashed + QStringLiteral("/passwords.xlsx")));
    QVERIFY(writeFile(crashed + QStringLiteral("/.~lock.passwords.xlsx#")));
    const QString userFolder = root + QStringLiteral("/photos");
    QVERIFY(QDir().mkpath(userFolder));
    QVERIFY(writeFile(userFolder + QStringLiteral("/a.jpg")));
    const QString target = place->filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target));
    QVERIFY(writeFile(target + QStringLiteral("/kept.txt")));
    QVERIFY(QFile::link(target, root + QStringLiteral("/run-link00")));
    const QString foreign = root + QStringLiteral("/run-other0");
    QVERIFY(QDir().mkpath(foreign));
    QVERIFY(writeFile(foreign + QStringLiteral("/theirs.txt")));
    const bool superuser = geteuid() == 0;
    if (superuser)
        QCOMPARE(chown(QFile::encodeName(foreign).constData(), 4321, 4321), 0);

    ExportFolder(root).removeLeftovers();

    QVERIFY(!QFileInfo::exists(crashed));
    QVERIFY(QFileInfo::exists(runningExport));
    QVERIFY(QFileInfo::exists(userFolder + QStringLiteral("/a.jpg")));
    QVERIFY(QFileInfo::exists(target + QStringLiteral("/kept.txt")));
    QVERIFY(QFileInfo(root + QStringLiteral("/run-link00")).isSymLink());
    QCOMPARE(QFileInfo::exists(foreign + QStringLiteral("/theirs.txt")), superuser);
}

void TestExportFolder::refusedRootHoldsNoExports_data()
{
    QTest::addColumn<bool>("link");
    QTest::newRow("link to a private folder") << true;
    QTest::newRow("writable by others") << false;
}

void TestExportFolder::refusedRootHoldsNoExports()
{
    QFETCH(bool, link);
    const QString target = place->filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target));
    QVERIFY(QDir().mkpath(QFileInfo(root).path()));
    if (link)
        QVERIFY(QFile::link(target, root));
    else
        QVERIFY(QDir().mkpath(root) && chmod(QFile::encodeName(root).constData(), 0777) == 0);
    ExportFolder folder(root);

    QVERIFY(!folder.refusal().isEmpty());
    QVERIFY(folder.path().isEmpty());
    QFile file;
    QVERIFY(folder.createFile(file, QStringLiteral("a.txt")).isEmpty());
    QVERIFY(entries(target).isEmpty());
}

QTEST_GUILESS_MAIN(TestExportFolder)
#include "tst_exportfolder.moc"
