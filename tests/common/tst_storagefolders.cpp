// Where the vault and temporary folders go: beside the program when its folder can hold
// them, both together in the user's data folder otherwise.

#include "CommonUtils.h"
#include "StorageFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <unistd.h>

namespace {
using Setup = std::function<bool(const QString &programFolder)>;

bool touchFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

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

const QFile::Permissions readOnlyFolder =
    QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;
} // namespace

Q_DECLARE_METATYPE(Setup)

class TestStorageFolders : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void placement_data();
    void placement();
    void fallbackFoldersCanBeCreated();
    void noticeNamesEveryFolder();
    void runningProgramKeepsThemBesideItself();

private:
    QTemporaryDir m_dataHome;
    QTemporaryDir m_programs;
    QString m_programFolder;
};

void TestStorageFolders::initTestCase()
{
    QVERIFY(m_dataHome.isValid() && m_programs.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
}

void TestStorageFolders::cleanup()
{
    // A folder left without write permission would stop the temporary folder's removal.
    if (!m_programFolder.isEmpty()) {
        QDirIterator it(m_programFolder, QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        setPermissions(m_programFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        while (it.hasNext())
            setPermissions(it.next(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(m_programFolder).removeRecursively();
    }
    m_programFolder.clear();
}

void TestStorageFolders::placement_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("besideProgram");
    QTest::newRow("nothing there yet") << Setup([](const QString &) { return true; }) << true;
    QTest::newRow("both folders there") << Setup([](const QString &folder) {
        return makeFolders(folder, {"data", "temp"});
    }) << true;
    QTest::newRow("a file where data goes")
        << Setup([](const QString &folder) { return touchFile(folder + "/data"); }) << false;
    QTest::newRow("a file where temp goes") << Setup([](const QString &folder) {
        return makeFolders(folder, {"data"}) && touchFile(folder + "/temp");
    }) << false;
    QTest::newRow("data links to nowhere") << Setup([](const QString &folder) {
        return QFile::link(folder + "/gone", folder + "/data");
    }) << false;
    // The superuser writes through permission bits, so these only apply to other users.
    if (geteuid() != 0) {
        QTest::newRow("read-only program folder")
            << Setup([](const QString &folder) { return setPermissions(folder, readOnlyFolder); })
            << false;
        QTest::newRow("read-only data in a read-only program folder")
            << Setup([](const QString &folder) {
                   return makeFolders(folder, {"data", "temp"}) &&
                          setPermissions(folder + "/data", readOnlyFolder) &&
                          setPermissions(folder, readOnlyFolder);
               })
            << false;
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
    m_programFolder = m_programs.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(m_programFolder));
    QVERIFY(setup(m_programFolder));
    const QString expected =
        besideProgram ? m_programFolder : m_dataHome.path() + QStringLiteral("/Brisallo");
    QCOMPARE(StorageFolders::baseFor(m_programFolder), expected);
    QCOMPARE(StorageFolders::noticeFor(m_programFolder).isEmpty(), besideProgram);
}

void TestStorageFolders::fallbackFoldersCanBeCreated()
{
    m_programFolder = m_programs.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(m_programFolder));
    QVERIFY(touchFile(m_programFolder + QStringLiteral("/data")));
    const QString base = StorageFolders::baseFor(m_programFolder);
    QVERIFY(!QFileInfo::exists(base)); // deciding creates nothing
    for (const QString &name : {CommonUtils::vaultFolderName, CommonUtils::tempFolderName}) {
        QVERIFY(QDir().mkpath(base + QLatin1Char('/') + name));
        QVERIFY(touchFile(base + QLatin1Char('/') + name + QStringLiteral("/probe")));
    }
}

void TestStorageFolders::noticeNamesEveryFolder()
{
    m_programFolder = m_programs.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(m_programFolder));
    QVERIFY(touchFile(m_programFolder + QStringLiteral("/temp")));
    const QString notice = StorageFolders::noticeFor(m_programFolder);
    const QString base = m_dataHome.path() + QStringLiteral("/Brisallo");
    QVERIFY2(notice.contains(m_programFolder), qPrintable(notice));
    QVERIFY2(notice.contains(base + QStringLiteral("/data")), qPrintable(notice));
    QVERIFY2(notice.contains(base + QStringLiteral("/temp")), qPrintable(notice));
}

// The test program's own folder is writable: the folders stay beside it, as always.
void TestStorageFolders::runningProgramKeepsThemBesideItself()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    QCOMPARE(StorageFolders::base(), programFolder);
    QVERIFY(StorageFolders::notice().isEmpty());
}

QTEST_GUILESS_MAIN(TestStorageFolders)
#include "tst_storagefolders.moc"
