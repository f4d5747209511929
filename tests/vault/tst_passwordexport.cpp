// Writing an archive's password entries to a CSV file: never through a link, whole or not at
// all, and with every value as it is stored.

#include "ArchiveFormat.h"
#include "DurableFile.h"
#include "ItemStore.h"
#include "PasswordEntry.h"
#include "PasswordExport.h"
#include "PasswordImport.h"
#include "StorageFolders.h"
#include "TestFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {
// The key init() creates the archive with; each ItemStore in these tests has to be opened with the
// same one.
const QString archiveKey = QStringLiteral("Ex7pQ");

QString exported(const QString &name)
{
    return StorageFolders::exportRoot() + QLatin1Char('/') + name;
}

// A path that cannot be opened yields the bytes "(absent)", so a missing file can be compared
// before and after like any other content.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(absent)");
}

// Hidden makes a leftover dot file count, and System is needed for QDir to list a link whose
// target does not exist. Sorting by name lets the tests compare the whole list.
QStringList exportFolderEntries()
{
    return QDir(StorageFolders::exportRoot())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
}
} // namespace

// Each test begins with the archive from init(), which holds the one entry "mail", and calls
// PasswordExport::write() directly. The result is judged by the returned count, by what the export
// folder then holds, and by reading the file back through PasswordImport.
class TestPasswordExport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void linkIsRefusedWhereTheFileIsWritten_data();
    void linkIsRefusedWhereTheFileIsWritten();
    void plainFileIsReplacedWhole();
    void valuesAreWrittenAsStored();

private:
    void addEntry(const QString &title, const QString &password);

    QString archive;
};

// QTest runs this before each test function and again before each data row, so the link made for
// one row has to be gone before the next.
void TestPasswordExport::init()
{
    TestFolders::resetVaultAndTemp();
    QVERIFY(QDir().mkpath(StorageFolders::vaultFolder()));
    QVERIFY(QDir().mkpath(StorageFolders::exportRoot()));
    archive = StorageFolders::vaultFile(QStringLiteral("export.dat"));
    QVERIFY(ArchiveFormat::create(archive, archiveKey, QStringLiteral("导出"),
                                  QStringLiteral("password")));
    addEntry(QStringLiteral("mail"), QStringLiteral("s3cret"));
}

// A failed QVERIFY marks the test as failed but returns only from this helper; the calling test
// runs on.
void TestPasswordExport::addEntry(const QString &title, const QString &password)
{
    QVERIFY(ItemStore(archive, archiveKey)
                .addText(PasswordEntry{password, QString()}.toContent(),
                         PasswordEntry::itemName(title), QString()));
}

void TestPasswordExport::linkIsRefusedWhereTheFileIsWritten_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("link to a file") << true;
    QTest::newRow("dangling link") << false;
}

// Called without the command's own check first, as when a link appears after the user chose
// the path: the link stays a link, its target as it was, and nothing is left beside it.
void TestPasswordExport::linkIsRefusedWhereTheFileIsWritten()
{
    QFETCH(bool, targetExists);
    const QString target = exported(QStringLiteral("victim.txt"));
    const QString link = exported(QStringLiteral("out.csv"));
    if (targetExists)
        QVERIFY(TestFolders::writeFile(target, "the user's own file\n"));
    QVERIFY(QFile::link(target, link));
    // Taken once the link exists but before the export; for the dangling link this is "(absent)".
    const QByteArray before = contentOf(target);
    QVERIFY(DurableFile::isLink(link));

    QCOMPARE(PasswordExport::write(ItemStore(archive, archiveKey), link), -1);

    QVERIFY(DurableFile::isLink(link));
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    QCOMPARE(contentOf(target), before);
    // Tells a target that was created from one that is still missing, without relying on its
    // content.
    QCOMPARE(QFileInfo::exists(target), targetExists);
    // The inner parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma between the braces.
    QCOMPARE(exportFolderEntries(),
             targetExists ? (QStringList{"out.csv", "victim.txt"}) : QStringList{"out.csv"});
}

void TestPasswordExport::plainFileIsReplacedWhole()
{
    const QString path = exported(QStringLiteral("out.csv"));
    QVERIFY(TestFolders::writeFile(path, "an older export, longer than the new one\n"
                                         "with a second line\nand a third\n"));
    // The old file has mode 0604, so the 0600 expected below cannot simply be carried over from
    // it.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadOther));
    QVERIFY(!DurableFile::isLink(path));
    QVERIFY(!DurableFile::isLink(exported(QStringLiteral("absent.csv"))));

    QCOMPARE(PasswordExport::write(ItemStore(archive, archiveKey), path), 1);

    QCOMPARE(TestFolders::modeBits(path), 0600);
    QCOMPARE(exportFolderEntries(), QStringList{"out.csv"});
    PasswordImport import;
    QVERIFY(import.readFile(path));
    QCOMPARE(import.entries.size(), 1);
    QCOMPARE(import.entries[0].password, QStringLiteral("s3cret"));
}

// Another safe must read back exactly the passwords, so cells that a spreadsheet would take
// for formulas are not escaped; the export's question warns against spreadsheets instead.
void TestPasswordExport::valuesAreWrittenAsStored()
{
    const QStringList passwords{"=1+2", "+cmd|' /C calc'!A0", "-2-3", "@SUM(A1)", "\t=x"};
    // The titles become t0 to t4 by position. indexOf() finds the first match, so a password
    // listed twice would repeat a title.
    for (const QString &password : passwords)
        addEntry(QStringLiteral("t") + QString::number(passwords.indexOf(password)), password);
    const QString path = exported(QStringLiteral("formulas.csv"));

    // Five passwords from the list and the "mail" entry from init() make six.
    QCOMPARE(PasswordExport::write(ItemStore(archive, archiveKey), path), passwords.size() + 1);

    PasswordImport import;
    QVERIFY(import.readFile(path));
    QStringList readBack;
    for (const auto &entry : import.entries)
        readBack << entry.password;
    // The comparison covers order too: the entry from init() was stored first and has to come back
    // first.
    QCOMPARE(readBack, QStringList{"s3cret"} + passwords);
}

QTEST_GUILESS_MAIN(TestPasswordExport)
#include "tst_passwordexport.moc"
