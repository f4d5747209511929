// Versions kept of replaced archives: the private folder, the names, pruning, restoring.

#include "ArchiveFileName.h"
#include "ArchiveVersions.h"
#include "SmallDisk.h"
#include "StorageFolders.h"
#include "TestFolders.h"
#include "VaultLeftovers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <ctime>
#include <functional>
#include <sys/stat.h>

namespace {
// stat() follows a symbolic link, so a link shows its target's mode and a link to nowhere gives
// -1. The mask drops the file type: a private folder's 040700 becomes 0700.
int modeBits(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// WriteOnly empties an existing file and writes into the same inode. A version that is a link to
// the archive would change with it, so once a version is kept the tests put a new file in place
// instead.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QString vaultPath(const QString &fileName)
{
    return StorageFolders::vaultFolder() + QLatin1Char('/') + fileName;
}

QString versionsFolder()
{
    return vaultPath(ArchiveVersions::folderName);
}

// Replaces the archive as an upload does: a new file renamed over its name.
bool replaceArchive(const QString &fileName, const QByteArray &content)
{
    // The new file lies in the vault too, since rename() cannot cross file systems. It takes over
    // the name in one step, and the old inode lives on as long as a version links to it.
    const QString incoming = vaultPath(QStringLiteral("incoming"));
    return writeFile(incoming, content) &&
           std::rename(QFile::encodeName(incoming).constData(),
                       QFile::encodeName(vaultPath(fileName)).constData()) == 0;
}

// Keeps the order of list(), which the tests expect to be newest first. A version that cannot be
// read shows up as the marker of contentOf() instead of going missing.
QList<QByteArray> versionContents(const ArchiveVersions &versions, const QString &fileName)
{
    QList<QByteArray> contents;
    for (const ArchiveVersions::Version &version : versions.list(fileName))
        contents << contentOf(version.path);
    return contents;
}

// The name a version of fileName had before versions were named after the whole file name.
QString earlierVersionName(const QString &fileName, const QString &time)
{
    // Drops the four characters of ".dat", so the name must end in them: "x.dat" becomes "x.", the
    // time and ".dat", where the present form is "x.dat.", the time and "Z.dat".
    return fileName.chopped(4) + QLatin1Char('.') + time + QStringLiteral(".dat");
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

using Setup = std::function<bool(const QString &folder, const QString &outside)>;
} // namespace

Q_DECLARE_METATYPE(Setup)

class TestArchiveVersions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void keepsInPrivateFolder_data();
    void keepsInPrivateFolder();
    void versionOutlivesReplacement();
    void keepsInTheVaultItIsGiven();
    void keepsNewestThreePerArchive();
    void keepsWithinOneMillisecond();
    void newVersionFollowsTheNewestKept();
    void similarNamesKeepTheirOwnVersions();
    void earlierNamesCountForTheDatFile();
    void missingArchiveNeedsNothing();
    void refusedFolderHoldsNothing_data();
    void refusedFolderHoldsNothing();
    void namesAreUtcTimes_data();
    void namesAreUtcTimes();
    void restoresChosenVersion_data();
    void restoresChosenVersion();
    void restoreOfVanishedVersionChangesNothing();
    void restoreWithoutRoomLeavesTheVersion();

private:
    // Set afresh by init() before each test function and data row; the vault then holds one
    // archive of this name with the content "first".
    QString m_fileName;
};

void TestArchiveVersions::init()
{
    TestFolders::resetVaultAndTemp();
    QVERIFY(QDir().mkpath(StorageFolders::vaultFolder()));
    m_fileName = ArchiveFileName::fresh();
    QVERIFY(writeFile(vaultPath(m_fileName), "first"));
}

void TestArchiveVersions::keepsInPrivateFolder_data()
{
    QTest::addColumn<bool>("folderExisted");
    QTest::newRow("new folder") << false;
    QTest::newRow("folder readable by all") << true;
}

void TestArchiveVersions::keepsInPrivateFolder()
{
    QFETCH(bool, folderExisted);
    if (folderExisted) {
        QVERIFY(QDir().mkpath(versionsFolder()));
        // 0755 lets others read but not write, so keep() accepts the folder and narrows it to
        // 0700. A folder others may write to is refused instead, see refusedFolderHoldsNothing().
        QVERIFY(::chmod(QFile::encodeName(versionsFolder()).constData(), 0755) == 0);
    }
    const QDateTime before = QDateTime::currentDateTimeUtc();
    ArchiveVersions versions;
    QVERIFY(versions.keep(m_fileName));

    QCOMPARE(modeBits(versionsFolder()), 0700);
    const QList<ArchiveVersions::Version> kept = versions.list(m_fileName);
    QCOMPARE(kept.size(), 1);
    const QString name = QFileInfo(kept.first().path).fileName();
    // Eight digits of date, T, then nine of hour, minute, second and millisecond, as in
    // 20240331T023000123Z. The file name is escaped because its dot would otherwise match any
    // character.
    const QRegularExpression form(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(m_fileName) + QStringLiteral("\\.\\d{8}T\\d{9}Z\\.dat")));
    QVERIFY2(form.match(name).hasMatch(), qPrintable(name));
    QCOMPARE(QFileInfo(kept.first().path).absolutePath(), QDir(versionsFolder()).absolutePath());
    QCOMPARE(modeBits(kept.first().path), 0600);
    QCOMPARE(contentOf(kept.first().path), QByteArray("first"));
    // Checked apart from the moment itself: msecsTo() compares instants and would accept the same
    // one given in local time. The minute of leeway below allows for a slow run.
    QVERIFY(kept.first().time.timeSpec() == Qt::UTC);
    QVERIFY(qAbs(kept.first().time.msecsTo(before)) < 60000);
    QCOMPARE(contentOf(vaultPath(m_fileName)), QByteArray("first"));
}

void TestArchiveVersions::versionOutlivesReplacement()
{
    ArchiveVersions versions;
    QVERIFY(versions.keep(m_fileName));
    QVERIFY(replaceArchive(m_fileName, "second"));
    QCOMPARE(versionContents(versions, m_fileName), QList<QByteArray>{"first"});
    QCOMPARE(contentOf(vaultPath(m_fileName)), QByteArray("second"));
}

// Another vault's versions are kept and restored in that vault, never in the program's.
void TestArchiveVersions::keepsInTheVaultItIsGiven()
{
    QTemporaryDir other;
    QVERIFY(other.isValid());
    const QString archive = other.filePath(m_fileName);
    QVERIFY(writeFile(archive, "other first"));
    const ArchiveVersions versions(other.path());
    QVERIFY(versions.keep(m_fileName));
    // Replaced as an upload does: the version is a link to the file it was.
    const QString incoming = other.filePath(QStringLiteral("incoming"));
    QVERIFY(writeFile(incoming, "other second"));
    // QFile::rename() refuses to overwrite, unlike the rename() in replaceArchive(), so the old
    // name has to go first.
    QVERIFY(QFile::remove(archive) && QFile::rename(incoming, archive));

    const QList<ArchiveVersions::Version> kept = versions.list(m_fileName);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(QFileInfo(kept.first().path).absolutePath(),
             other.filePath(ArchiveVersions::folderName));
    // Without an argument the object works on the program's own vault, which holds an archive of
    // the same name from init(). Neither a version nor the versions folder may appear there.
    QVERIFY(ArchiveVersions().list(m_fileName).isEmpty());
    QVERIFY(!QFileInfo::exists(versionsFolder()));

    QVERIFY(versions.restore(m_fileName, kept.first()));
    QCOMPARE(contentOf(archive), QByteArray("other first"));
    QCOMPARE(contentOf(vaultPath(m_fileName)), QByteArray("first"));
}

void TestArchiveVersions::keepsNewestThreePerArchive()
{
    const QString other = ArchiveFileName::fresh();
    QVERIFY(writeFile(vaultPath(other), "other"));
    ArchiveVersions versions;
    // Also creates the versions folder, which writeFile() below needs but does not make.
    QVERIFY(versions.keep(other));
    // Not versions of the archive, so neither listed nor pruned.
    const QStringList strangers = {m_fileName + QStringLiteral(".yesterday.dat"),
                                   m_fileName + QStringLiteral(".20240101TnoonZ.dat"),
                                   m_fileName + QStringLiteral(".20240101T120000000.dat"),
                                   m_fileName.chopped(4) + QStringLiteral(".20240101Tnoon.dat"),
                                   m_fileName.chopped(4) + QStringLiteral(".txt")};
    // The names come close to a version's: no time, letters for digits, no Z, the earlier form
    // with letters, another ending. The third is the earlier form for an archive called m_fileName
    // plus ".dat", so it would belong to that one.
    for (const QString &stranger : strangers)
        QVERIFY(writeFile(versionsFolder() + QLatin1Char('/') + stranger, "stranger"));

    // Five keeps store "first", "2", "3", "4" and "5", while "6" ends up as the archive. Only the
    // newest three stay, so "first" and "2" are pruned.
    for (const char *next : {"2", "3", "4", "5", "6"}) {
        QVERIFY(versions.keep(m_fileName));
        QVERIFY(replaceArchive(m_fileName, next));
    }
    QCOMPARE(versionContents(versions, m_fileName), (QList<QByteArray>{"5", "4", "3"}));
    QCOMPARE(versionContents(versions, other), QList<QByteArray>{"other"});
    for (const QString &stranger : strangers)
        QVERIFY(QFileInfo::exists(versionsFolder() + QLatin1Char('/') + stranger));
    QCOMPARE(QDir(versionsFolder()).entryList(QDir::Files).size(), 3 + 1 + strangers.size());
}

// Versions named after the clock, as many keeps within one millisecond leave them: the next one
// is still the newest, and the oldest goes.
void TestArchiveVersions::newVersionFollowsTheNewestKept()
{
    QVERIFY(QDir().mkpath(versionsFolder()));
    // An hour ahead of the clock, so a version named by the plain present time would sort as the
    // oldest. keep() has to pick a time after the newest one, here after later plus 2 ms, and the
    // file holding "0" is the one that goes.
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(3600);
    for (int i = 0; i < ArchiveVersions::keptCount; ++i) {
        const QDateTime time = later.addMSecs(i);
        const QString name = m_fileName + QLatin1Char('.') +
                             time.toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz")) +
                             QStringLiteral("Z.dat");
        QVERIFY(writeFile(versionsFolder() + QLatin1Char('/') + name, QByteArray::number(i)));
    }
    const ArchiveVersions versions;
    QVERIFY(versions.keep(m_fileName));
    QCOMPARE(versionContents(versions, m_fileName), (QList<QByteArray>{"first", "2", "1"}));
}

void TestArchiveVersions::keepsWithinOneMillisecond()
{
    ArchiveVersions versions;
    for (int i = 0; i < ArchiveVersions::keptCount; ++i)
        QVERIFY(versions.keep(m_fileName));
    const QList<ArchiveVersions::Version> kept = versions.list(m_fileName);
    QCOMPARE(kept.size(), ArchiveVersions::keptCount);
    // Names are only precise to the millisecond, so two keeps with equal times would ask for the
    // same file name. Each must therefore move past the one before, which shows as strictly
    // falling times.
    for (int i = 1; i < kept.size(); ++i)
        QVERIFY(kept.at(i - 1).time > kept.at(i).time);
}

// Archives "x" and "x.dat" are two archives: keeping one never prunes the other's versions.
void TestArchiveVersions::similarNamesKeepTheirOwnVersions()
{
    // A version of "x" is named "x.", the time and "Z.dat". Without the Z the same name is an
    // earlier version of "x.dat", so that letter alone tells the two archives apart.
    const QString bare = m_fileName.chopped(4);
    QVERIFY(writeFile(vaultPath(bare), "bare 1"));
    ArchiveVersions versions;
    QVERIFY(versions.keep(m_fileName));
    for (const char *next : {"bare 2", "bare 3", "bare 4", "bare 5"}) {
        QVERIFY(versions.keep(bare));
        QVERIFY(replaceArchive(bare, next));
    }
    QCOMPARE(versionContents(versions, m_fileName), QList<QByteArray>{"first"});
    QCOMPARE(versionContents(versions, bare), (QList<QByteArray>{"bare 4", "bare 3", "bare 2"}));
}

// Versions kept before they were named after the whole file name are listed, put back and
// pruned with the ".dat" archive's own, newest first.
void TestArchiveVersions::earlierNamesCountForTheDatFile()
{
    QVERIFY(QDir().mkpath(versionsFolder()));
    QVERIFY(writeFile(versionsFolder() + QLatin1Char('/') +
                          earlierVersionName(m_fileName, QStringLiteral("20200101T000000000")),
                      "oldest"));
    QVERIFY(writeFile(versionsFolder() + QLatin1Char('/') +
                          earlierVersionName(m_fileName, QStringLiteral("20210101T000000000")),
                      "older"));
    ArchiveVersions versions;
    // Two earlier versions and this one make three, so nothing is pruned yet; the keep after the
    // replacement below makes a fourth, and "oldest" goes.
    QVERIFY(versions.keep(m_fileName));
    QCOMPARE(versionContents(versions, m_fileName),
             (QList<QByteArray>{"first", "older", "oldest"}));
    QVERIFY(versions.list(m_fileName.chopped(4)).isEmpty());

    QVERIFY(replaceArchive(m_fileName, "second"));
    QVERIFY(versions.keep(m_fileName));
    QCOMPARE(versionContents(versions, m_fileName),
             (QList<QByteArray>{"second", "first", "older"}));
    QVERIFY(versions.restore(m_fileName, versions.list(m_fileName).at(2)));
    QCOMPARE(contentOf(vaultPath(m_fileName)), QByteArray("older"));
}

void TestArchiveVersions::missingArchiveNeedsNothing()
{
    ArchiveVersions versions;
    // With no archive of that name there is nothing to lose, so keep() reports success and does
    // not even create the folder.
    QVERIFY(versions.keep(ArchiveFileName::fresh()));
    QVERIFY(!QFileInfo::exists(versionsFolder()));
}

void TestArchiveVersions::refusedFolderHoldsNothing_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("a file in the way") << Setup([](const QString &folder, const QString &) {
        return writeFile(folder, "in the way");
    }) << "它不是文件夹";
    QTest::newRow("link to a folder outside the vault")
        << Setup([](const QString &folder, const QString &outside) {
               // The target has a mode that a real versions folder may have, so only the link
               // causes the refusal. Had keep() set the mode through the link, the 0755 would have
               // become 0700.
               return QDir().mkpath(outside) &&
                      ::chmod(QFile::encodeName(outside).constData(), 0755) == 0 &&
                      QFile::link(outside, folder);
           })
        << "它是一个符号链接";
    QTest::newRow("link to nowhere") << Setup([](const QString &folder, const QString &outside) {
        return QFile::link(outside, folder);
    }) << "它是一个符号链接";
    QTest::newRow("folder others may write to") << Setup([](const QString &folder,
                                                            const QString &) {
        return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 0777) == 0;
    }) << "其他用户可以写入它";
}

// Checked as the vault folder is: nothing is kept in a refused folder, nothing is read from it
// (a version put there by someone else could be put back), and it is left as it is.
void TestArchiveVersions::refusedFolderHoldsNothing()
{
    QFETCH(Setup, setup);
    QFETCH(QString, refusal);
    const QString outside = StorageFolders::exportRoot() + QStringLiteral("/outside");
    QVERIFY(setup(versionsFolder(), outside));
    const int modeBefore = modeBits(versionsFolder());
    // Named just as keep() would name it, so an empty list comes from the refusal and not from an
    // unfit name.
    const QString planted = versionsFolder() + QLatin1Char('/') + m_fileName +
                            QStringLiteral(".20240101T000000000Z.dat");
    // isDir() follows links: for the link to a folder the planted file lands in the outside
    // folder, while a plain file or a link to nowhere gets none.
    if (QFileInfo(versionsFolder()).isDir())
        QVERIFY(writeFile(planted, "planted"));
    const QStringList outsideBefore = entries(outside);
    ArchiveVersions versions;

    QCOMPARE(versions.refusal(), refusal);
    QVERIFY(!versions.keep(m_fileName));
    QVERIFY(versions.list(m_fileName).isEmpty());
    QVERIFY(!versions.putBack(m_fileName, vaultPath(m_fileName)));
    QCOMPARE(contentOf(vaultPath(m_fileName)), QByteArray("first"));
    QCOMPARE(modeBits(versionsFolder()), modeBefore);
    QCOMPARE(entries(outside), outsideBefore);
    if (QFileInfo::exists(outside))
        QCOMPARE(modeBits(outside), 0755);
}

void TestArchiveVersions::namesAreUtcTimes_data()
{
    QTest::addColumn<bool>("namedBefore");
    QTest::newRow("named after the whole file name") << false;
    QTest::newRow("named before") << true;
}

// A time kept in UTC can fall into the hour a local clock skips in spring; it must still read
// back (else the version would be neither listed nor pruned).
void TestArchiveVersions::namesAreUtcTimes()
{
    QFETCH(bool, namedBefore);
    // In Berlin the clocks jumped from 02:00 to 03:00 that night, so 02:30 does not exist there.
    // Read as local time, this name would give an invalid or shifted moment.
    const QString time = QStringLiteral("20240331T023000123");
    const QString name = namedBefore
                             ? earlierVersionName(m_fileName, time)
                             : m_fileName + QLatin1Char('.') + time + QStringLiteral("Z.dat");
    const QByteArray zoneBefore = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    QVERIFY(QDir().mkpath(versionsFolder()));
    QVERIFY(writeFile(versionsFolder() + QLatin1Char('/') + name, "kept"));
    const QList<ArchiveVersions::Version> kept = ArchiveVersions().list(m_fileName);
    // The zone is put back before the checks, because a failing QCOMPARE returns from the function
    // and would leave Berlin time to the tests after it.
    qputenv("TZ", zoneBefore);
    ::tzset();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().time, QDateTime(QDate(2024, 3, 31), QTime(2, 30, 0, 123), Qt::UTC));
}

void TestArchiveVersions::restoresChosenVersion_data()
{
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QList<QByteArray>>("versionsAfter");
    // After three rounds the versions are "3", "2" and "first", and the archive holds "current".
    // Restoring index 0 keeps "current" as the newest and takes "3" out of the list.
    QTest::newRow("newest") << 0 << QList<QByteArray>{"current", "2", "first"};
    // Keeping the current archive prunes the oldest: that must not be the chosen one.
    QTest::newRow("oldest") << 2 << QList<QByteArray>{"current", "3", "2"};
}

void TestArchiveVersions::restoresChosenVersion()
{
    QFETCH(int, chosen);
    QFETCH(QList<QByteArray>, versionsAfter);
    ArchiveVersions versions;
    for (const char *next : {"2", "3", "current"}) {
        QVERIFY(versions.keep(m_fileName));
        QVERIFY(replaceArchive(m_fileName, next));
    }
    const ArchiveVersions::Version version = versions.list(m_fileName).at(chosen);
    // Read before the restore, which takes the chosen version out of the list, so its path cannot
    // be relied on afterwards.
    const QByteArray chosenContent = contentOf(version.path);
    // SQLite looks for a rollback journal under the database's name plus "-journal". One left from
    // the replaced archive could be played back into the restored one, so restore() must remove
    // it.
    const QString journal = vaultPath(m_fileName) + QStringLiteral("-journal");
    QVERIFY(writeFile(journal, "journal of the replaced archive"));

    QVERIFY(versions.restore(m_fileName, version));
    QCOMPARE(contentOf(vaultPath(m_fileName)), chosenContent);
    QCOMPARE(versionContents(versions, m_fileName), versionsAfter);
    QVERIFY(!QFileInfo::exists(journal));
    QCOMPARE(QDir(StorageFolders::vaultFolder())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{ArchiveVersions::folderName, m_fileName}));
}

void TestArchiveVersions::restoreOfVanishedVersionChangesNothing()
{
    ArchiveVersions versions;
    QVERIFY(versions.keep(m_fileName));
    QVERIFY(replaceArchive(m_fileName, "current"));
    const ArchiveVersions::Version version = versions.list(m_fileName).first();
    QVERIFY(QFile::remove(version.path));

    QVERIFY(!versions.restore(m_fileName, version));
    QCOMPARE(contentOf(vaultPath(m_fileName)), QByteArray("current"));
    // The deleted file was the only version; an empty list shows that the failed restore did not
    // leave "current" behind as a new one.
    QVERIFY(versions.list(m_fileName).isEmpty());
}

// The disk has no inode left when the current archive is to be kept (a link takes one on
// tmpfs): the restore stops, and the chosen version is back in its list, not left outside it.
void TestArchiveVersions::restoreWithoutRoomLeavesTheVersion()
{
    SmallDisk disk(StorageFolders::vaultFolder(), 1024 * 1024, 64);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(QStringLiteral("cannot mount a small disk here: ") + disk.error()));
    // The disk is mounted over the vault folder and covers what init() wrote there, so the archive
    // is written again.
    QVERIFY(writeFile(vaultPath(m_fileName), "first"));
    ArchiveVersions versions;
    QVERIFY(versions.keep(m_fileName));
    QVERIFY(replaceArchive(m_fileName, "current"));
    const ArchiveVersions::Version version = versions.list(m_fileName).first();
    QVERIFY(disk.leaveNoInodes());

    QVERIFY(!versions.restore(m_fileName, version));
    QCOMPARE(contentOf(vaultPath(m_fileName)), QByteArray("current"));
    const QList<ArchiveVersions::Version> kept = versions.list(m_fileName);
    QCOMPARE(kept.size(), 1);
    // The same path means the version has its old name and with it its old time, so its place in
    // the order is unchanged.
    QCOMPARE(kept.first().path, version.path);
    QCOMPARE(contentOf(version.path), QByteArray("first"));
    QCOMPARE(QDir(StorageFolders::vaultFolder())
                 .entryList({QStringLiteral("*") + VaultLeftovers::restoringSuffix},
                            QDir::AllEntries | QDir::Hidden),
             QStringList());
}

// Written out in place of QTEST_MAIN so that the mount namespace is entered before the application
// object exists; the test that runs out of inodes mounts its disk there.
int main(int argc, char *argv[])
{
    SmallDisk::enterPrivateMountNamespace();
    QCoreApplication app(argc, argv);
    TestArchiveVersions test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_archiveversions.moc"
