// Where the vault and temporary folders go: beside the program when its folder can hold
// them, both together in the user's data folder otherwise; exports in the user's runtime
// folder where there is one. Which folders are refused, and how they are made.

#include "ArchiveFormat.h"
#include "StorageFolders.h"
#include "VaultCatalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using Setup = std::function<bool(const QString &programFolder)>;

// Opening for writing creates an empty file, or empties an existing one; the destructor closes it.
// The folder around it must already exist.
bool touchFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Folders that are already there count as success. The first failure ends the loop and leaves the
// earlier folders in place.
bool makeFolders(const QString &programFolder, const QStringList &names)
{
    for (const QString &name : names) {
        if (!QDir().mkpath(programFolder + QLatin1Char('/') + name))
            return false;
    }
    return true;
}

bool setPermissions(const QString &path, QFile::Permissions permissions)
{
    return QFile::setPermissions(path, permissions);
}

// Uses lstat() so that a link is not followed. A path that cannot be read gives -1, which equals
// no mode and so fails the comparison. The mask drops the sticky bit: 01777 comes back as 0777.
int modeBits(const QString &path)
{
    struct stat status;
    return lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 0777)
                                                                    : -1;
}

// The mode is set by chmod() afterwards because the umask cuts the mode of a new folder: under
// 022, a wanted 0770 would end up as 0750. Only the last level gets the mode; missing parents are
// made with the default one.
bool makeFolder(const QString &path, mode_t mode)
{
    return QDir().mkpath(path) && chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Someone else's folder; only the superuser can make one.
bool makeForeignFolder(const QString &path)
{
    // For an ordinary user chown() fails and so does the setup, which is why refusal() skips that
    // row first.
    return makeFolder(path, 0700) && chown(QFile::encodeName(path).constData(), 4321, 4321) == 0;
}

// Mode 0550: the folder can still be listed and entered, but nothing can be added or removed in
// it.
const QFile::Permissions readOnlyFolder =
    QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;
} // namespace

// Lets a table column hold a function, so that each row brings the code that builds its own
// starting layout.
Q_DECLARE_METATYPE(Setup)

class TestStorageFolders : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void placement_data();
    void placement();
    void fallbackVaultIsMadeInAFreshHome();
    void noticeNamesEveryFolder();
    void refusal_data();
    void refusal();
    void refusalLooksAboveTheFolder_data();
    void refusalLooksAboveTheFolder();
    void exportRoot_data();
    void exportRoot();
    void runningProgramKeepsThemBesideItself();
    void runningProgramsFolderPaths();

private:
    // Stands in for the user's data folder, where the fallback is expected.
    QTemporaryDir m_dataHome;
    // Parent of the made-up program, home and runtime folders; what cleanup() leaves behind goes
    // when this object is destroyed.
    QTemporaryDir m_programs;
    // Set by the tests that need a program folder and empty otherwise. cleanup() deletes whatever
    // it names with all its contents, so it must only ever point below m_programs.
    QString m_programFolder;
};

void TestStorageFolders::initTestCase()
{
    QVERIFY(m_dataHome.isValid() && m_programs.isValid());
    // Set before the first StorageFolders call, so that no test reaches the real data folder of
    // the user running it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
    // A runtime folder from the session would change where exports go; only exportRoot() sets one.
    qunsetenv("XDG_RUNTIME_DIR");
}

void TestStorageFolders::cleanup()
{
    // A folder left without write permission would stop the temporary folder's removal.
    if (!m_programFolder.isEmpty()) {
        QDirIterator it(m_programFolder, QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        // Removing an entry needs write permission on the folder that holds it, so the program
        // folder is opened up first and then each folder below it as the iterator gets there.
        setPermissions(m_programFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        while (it.hasNext())
            setPermissions(it.next(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(m_programFolder).removeRecursively();
    }
    // A following test that sets no program folder then gives cleanup() nothing to delete.
    m_programFolder.clear();
    // Undoes what exportRoot() sets, even when one of its checks has failed and left the function
    // early.
    qunsetenv("XDG_RUNTIME_DIR");
}

void TestStorageFolders::placement_data()
{
    // The setup receives the program folder, already made and empty, and builds the layout below
    // it.
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("besideProgram");
    QTest::newRow("nothing there yet") << Setup([](const QString &) { return true; }) << true;
    QTest::newRow("both folders there") << Setup([](const QString &folder) {
        return makeFolders(folder, {"data", "temp"});
    }) << true;
    QTest::newRow("a file where data goes")
        << Setup([](const QString &folder) { return touchFile(folder + "/data"); }) << false;
    // "data" alone would be usable, but the two folders are not split up: one blocked name sends
    // both to the user's data folder.
    QTest::newRow("a file where temp goes") << Setup([](const QString &folder) {
        return makeFolders(folder, {"data"}) && touchFile(folder + "/temp");
    }) << false;
    // A link stays in place, to be refused there: the program never quietly changes vaults.
    QTest::newRow("data links to nowhere") << Setup([](const QString &folder) {
        // QFile::link() takes the target first. "gone" is never made, so the link dangles.
        return QFile::link(folder + "/gone", folder + "/data");
    }) << true;
    QTest::newRow("temp links to another folder") << Setup([](const QString &folder) {
        return makeFolders(folder, {"elsewhere"}) &&
               QFile::link(folder + "/elsewhere", folder + "/temp");
    }) << true;
    // The superuser writes through permission bits, so these only apply to other users.
    if (geteuid() != 0) {
        // Neither folder exists yet and neither can be made here, so the base moves to the user's
        // data folder.
        QTest::newRow("read-only program folder")
            << Setup([](const QString &folder) { return setPermissions(folder, readOnlyFolder); })
            << false;
        QTest::newRow("read-only data in a read-only program folder")
            << Setup([](const QString &folder) {
                   // The subfolders come first, as nothing can be added once the program folder is
                   // read-only.
                   return makeFolders(folder, {"data", "temp"}) &&
                          setPermissions(folder + "/data", readOnlyFolder) &&
                          setPermissions(folder, readOnlyFolder);
               })
            << false;
        // Nothing has to be made in the program folder when both subfolders are there and
        // writable, so its own read-only state does not matter.
        QTest::newRow("writable data and temp in a read-only program folder")
            << Setup([](const QString &folder) {
                   return makeFolders(folder, {"data", "temp"}) &&
                          setPermissions(folder, readOnlyFolder);
               })
            << true;
    }
}

void TestStorageFolders::placement()
{
    QFETCH(Setup, setup);
    QFETCH(bool, besideProgram);
    // Stored in the member before the setup runs, so that cleanup() also clears away a half-built
    // layout.
    m_programFolder = m_programs.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(m_programFolder));
    QVERIFY(setup(m_programFolder));
    const QString expected =
        besideProgram ? m_programFolder : m_dataHome.path() + QStringLiteral("/Brisallo");
    QCOMPARE(StorageFolders::baseFor(m_programFolder), expected);
    // The notice is for the fallback alone: empty exactly when the folders stay beside the
    // program.
    QCOMPARE(StorageFolders::noticeFor(m_programFolder).isEmpty(), besideProgram);
}

// An installed program on a fresh account: not even ~/.local/share is there yet. The vault
// scan makes the whole way to the vault, private at every level it makes, and an archive can
// then be created in it.
void TestStorageFolders::fallbackVaultIsMadeInAFreshHome()
{
    // m_programFolder stays empty in this test, so cleanup() leaves this tree alone and it goes
    // with m_programs.
    const QString home = m_programs.filePath(QStringLiteral("home"));
    const QString dataHome = home + QStringLiteral("/.local/share");
    QVERIFY(!QFileInfo::exists(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    // A file where the vault would go beside the program sends it to the user's data folder.
    const QString blocker = QCoreApplication::applicationDirPath() + QStringLiteral("/data");
    // Under umask 022 plain calls would make folders with 0755 and files with 0644, so the 0700
    // and 0600 checked below must be set on purpose. A stricter umask inherited from the shell
    // could hide a missing mode.
    const mode_t umaskBefore = umask(022);
    // A failing QVERIFY or QCOMPARE returns from the function at once, so the undoing hangs on the
    // scope. A "data" file left beside the test program would also break the running-program tests
    // that come later.
    const auto restore = qScopeGuard([&] {
        umask(umaskBefore);
        QFile::remove(blocker);
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
    });
    QVERIFY(touchFile(blocker));
    // Takes no folder argument and works from the running program's own folder, hence the blocker
    // there and not below m_programs.
    const QString vault = StorageFolders::vaultFolder();
    QCOMPARE(vault, dataHome + QStringLiteral("/Brisallo/data"));

    VaultCatalogue catalogue(vault, QStringLiteral("Tx4hW"));
    catalogue.scanVault();
    QVERIFY(ArchiveFormat::create(vault + QStringLiteral("/a.dat"), catalogue.key(),
                                  QStringLiteral("Notes"), QStringLiteral("other")));
    for (const QString &level : {home + QStringLiteral("/.local"), dataHome,
                                 dataHome + QStringLiteral("/Brisallo"), vault})
        QCOMPARE(modeBits(level), 0700);
    QCOMPARE(modeBits(vault + QStringLiteral("/a.dat")), 0600);
}

void TestStorageFolders::noticeNamesEveryFolder()
{
    m_programFolder = m_programs.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(m_programFolder));
    // A blocked "temp" is enough to cause the fallback, and the notice must then name the program
    // folder and both new folders, "data" included.
    QVERIFY(touchFile(m_programFolder + QStringLiteral("/temp")));
    const QString notice = StorageFolders::noticeFor(m_programFolder);
    const QString base = m_dataHome.path() + QStringLiteral("/Brisallo");
    QVERIFY2(notice.contains(m_programFolder), qPrintable(notice));
    QVERIFY2(notice.contains(base + QStringLiteral("/data")), qPrintable(notice));
    QVERIFY2(notice.contains(base + QStringLiteral("/temp")), qPrintable(notice));
}

void TestStorageFolders::refusal_data()
{
    // Unlike in placement_data(), the setup receives the path of the tested folder itself, which
    // does not exist yet. An empty refusal means the folder is accepted; the other texts are
    // compared word for word.
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("refusal");
    // The mode is captured by value because the rows run after this function has returned.
    const auto folderWithMode = [](mode_t mode) {
        return Setup([mode](const QString &path) { return makeFolder(path, mode); });
    };
    QTest::newRow("nothing there yet") << Setup([](const QString &) { return true; }) << "";
    QTest::newRow("private folder") << folderWithMode(0700) << "";
    // Reading by others is no ground for refusal, only writing is: 0755 & 022 is 0, while 0770 &
    // 022 leaves 020.
    QTest::newRow("readable by others") << folderWithMode(0755) << "";
    QTest::newRow("writable by the group") << folderWithMode(0770) << "其他用户可以写入它";
    // The sticky bit does not help the folder itself, though it does for a folder above it, as the
    // sticky row of refusalLooksAboveTheFolder_data() shows.
    QTest::newRow("writable by everyone") << folderWithMode(01777) << "其他用户可以写入它";
    QTest::newRow("a file") << Setup(touchFile) << "它不是文件夹";
    // The target would pass on its own; being a link is what counts. It lies next to the link
    // inside the program folder, so cleanup() removes both.
    QTest::newRow("link to a private folder") << Setup([](const QString &path) {
        return makeFolder(path + "-target", 0700) && QFile::link(path + "-target", path);
    }) << "它是一个符号链接";
    // A plain existence check follows links and would take this for the accepted case of nothing
    // there yet.
    QTest::newRow("link to nowhere")
        << Setup([](const QString &path) { return QFile::link(path + "-gone", path); })
        << "它是一个符号链接";
    QTest::newRow("someone else's folder") << Setup(makeForeignFolder) << "它不属于当前用户";
}

void TestStorageFolders::refusal()
{
    QFETCH(Setup, setup);
    QFETCH(QString, refusal);
    // Compares with the row's name in refusal_data(), so the two texts must be changed together.
    if (geteuid() != 0 && QByteArray(QTest::currentDataTag()) == "someone else's folder")
        QSKIP("Only the superuser can give a folder to another user.");
    m_programFolder = m_programs.filePath(QStringLiteral("bin"));
    const QString folder = m_programFolder + QStringLiteral("/data");
    QVERIFY(QDir().mkpath(m_programFolder));
    QVERIFY(setup(folder));
    QCOMPARE(StorageFolders::refusalOf(folder), refusal);
}

void TestStorageFolders::refusalLooksAboveTheFolder_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("folder");     // under the program folder
    QTest::addColumn<QString>("openFolder"); // the one named, under the program folder
    // Builds a setup from folders with their modes and from links given as name and target, all
    // relative to the program folder. The lists are captured by value, as they must outlive this
    // function.
    const auto layout = [](const QList<QPair<QString, mode_t>> &folders,
                           const QList<QPair<QString, QString>> &links = {}) {
        return Setup([folders, links](const QString &base) {
            // Works in list order. A parent that mkpath() makes along the way has the default mode
            // until its own entry, if there is one, sets it.
            for (const auto &folder : folders) {
                if (!makeFolder(base + QLatin1Char('/') + folder.first, folder.second))
                    return false;
            }
            for (const auto &link : links) {
                // The pairs name the link first, but QFile::link() wants the target first.
                if (!QFile::link(base + QLatin1Char('/') + link.second,
                                 base + QLatin1Char('/') + link.first))
                    return false;
            }
            return true;
        });
    };
    QTest::newRow("in a private folder")
        << layout({{"place", 0755}, {"place/data", 0700}}) << "place/data"
        << "";
    QTest::newRow("in a folder others may write to")
        << layout({{"open", 0777}, {"open/data", 0700}}) << "open/data"
        << "open";
    // The vault folder need not exist for the check: whoever may write to "open" could put a
    // "data" there beforehand.
    QTest::newRow("nothing there yet, in a folder others may write to")
        << layout({{"open", 0777}}) << "open/data"
        << "open";
    // "more" and "data" are missing and "place" is fine, so the search has to go past all three to
    // reach "open".
    QTest::newRow("further up") << layout({{"open", 0770}, {"open/place", 0755}})
                                << "open/place/more/data"
                                << "open";
    // In a sticky folder other users cannot rename or delete what they do not own, so the vault
    // cannot be swapped.
    QTest::newRow("in a sticky folder others may write to")
        << layout({{"shared", 01777}, {"shared/data", 0700}}) << "shared/data"
        << "";
    // The target has no open folder above it, but the link itself lies in "open" and could be
    // replaced there. The path as written has to be examined, not just the resolved one.
    QTest::newRow("through a link in a folder others may write to")
        << layout({{"open", 0777}, {"private/place", 0755}}, {{"open/link", "private/place"}})
        << "open/link/data"
        << "open";
    // The reverse case: the link lies in a private place but leads below "open". The resolved path
    // has to be examined too, and the folder named is the real one, not the link.
    QTest::newRow("through a link to a folder others may write to")
        << layout({{"open/place", 0755}, {"open", 0777}, {"private", 0755}},
                  {{"private/link", "open/place"}})
        << "private/link/data"
        << "open";
}

// Whoever may write to a folder above the vault could swap the vault for a folder of theirs.
void TestStorageFolders::refusalLooksAboveTheFolder()
{
    QFETCH(Setup, setup);
    QFETCH(QString, folder);
    QFETCH(QString, openFolder);
    m_programFolder = m_programs.filePath(QStringLiteral("bin"));
    // A fixed mode, because under a umask of 002 a plain mkpath() would leave the program folder
    // writable by the group and get it reported in place of the row's folder.
    QVERIFY(makeFolder(m_programFolder, 0755));
    QVERIFY(setup(m_programFolder));
    // The text names the folder that others may write to, not the one asked about: for "open/data"
    // it ends the path at "open".
    const QString expected = openFolder.isEmpty()
                                 ? QString()
                                 : QStringLiteral("它所在的文件夹 %1 其他用户可以写入")
                                       .arg(m_programFolder + QLatin1Char('/') + openFolder);
    QCOMPARE(StorageFolders::refusalOf(m_programFolder + QLatin1Char('/') + folder), expected);
}

void TestStorageFolders::exportRoot_data()
{
    // The setup receives the path that XDG_RUNTIME_DIR will hold.
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("inRuntimeFolder");
    QTest::newRow("private runtime folder")
        << Setup([](const QString &path) { return makeFolder(path, 0700); }) << true;
    // The variable is set in this row as well; it is the folder it names that is missing.
    QTest::newRow("no runtime folder") << Setup([](const QString &) { return true; }) << false;
    QTest::newRow("runtime folder writable by others")
        << Setup([](const QString &path) { return makeFolder(path, 0777); }) << false;
    // Refused for being a link, although its target is private.
    QTest::newRow("runtime folder is a link") << Setup([](const QString &path) {
        return makeFolder(path + "-target", 0700) && QFile::link(path + "-target", path);
    }) << false;
}

// Exports go to the user's private runtime folder, cleared at logout; only where there is no
// usable one do they go to "temp" beside the vault.
void TestStorageFolders::exportRoot()
{
    QFETCH(Setup, setup);
    QFETCH(bool, inRuntimeFolder);
    m_programFolder = m_programs.filePath(QStringLiteral("bin"));
    const QString runtime = m_programs.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(m_programFolder));
    // These paths lie outside m_programFolder, so cleanup() does not clear them between rows. A
    // link left by an earlier row is unlinked first; on a real folder this call fails without harm
    // and the next one removes it.
    QFile::remove(runtime);
    QDir(runtime).removeRecursively();
    QDir(runtime + QStringLiteral("-target")).removeRecursively();
    QVERIFY(setup(runtime));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // The subfolder carries the effective user id: for user 1000 it is "brisallo-1000".
    const QString expected =
        inRuntimeFolder ? runtime + QStringLiteral("/brisallo-") + QString::number(geteuid())
                        : m_programFolder + QStringLiteral("/temp");
    QCOMPARE(StorageFolders::exportRootFor(m_programFolder), expected);
}

// The test program's own folder is writable: the folders stay beside it, as always.
void TestStorageFolders::runningProgramKeepsThemBesideItself()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    // base() and notice() work from the running program's folder, so this holds only while no
    // blocking "data" file is left there.
    QCOMPARE(StorageFolders::base(), programFolder);
    QVERIFY(StorageFolders::notice().isEmpty());
}

void TestStorageFolders::runningProgramsFolderPaths()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    QCOMPARE(StorageFolders::vaultFolder(), appDir + "/data");
    QCOMPARE(StorageFolders::vaultFile(QStringLiteral("x.dat")), appDir + "/data/x.dat");
    // Lands in "temp" because XDG_RUNTIME_DIR is unset by initTestCase() and again after each
    // test.
    QCOMPARE(StorageFolders::exportRoot(), appDir + "/temp");
}

// Creates the application object before the slots run; applicationDirPath() depends on it.
QTEST_MAIN(TestStorageFolders)
#include "tst_storagefolders.moc"
