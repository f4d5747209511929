// The archive file layout shared with the phone: tables, columns, description row, cipher.

#include "ArchiveFileName.h"
#include "ArchiveFormat.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "StorageFolders.h"
#include "TestFolders.h"
#include "TimeText.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <memory>
#include <sys/stat.h>

namespace {
// Key for the archives made here. The SQLCipher shell script below spells it out again, so the two
// must change together.
const QString kKey = QStringLiteral("Tx4hW");

// Runs one query on an archive and returns its rows, each as the values joined by "|".
QStringList queryRows(const QString &path, const QString &sql, const QString &key = kKey)
{
    // Opens the file anew on each call, so the rows come from what was written to the archive and
    // not from a connection the creating code kept.
    SqliteDatabase database;
    if (!database.open(path, key))
        return {QStringLiteral("<open failed>")};
    // Declared after the database, so it is destroyed first, while the database it was given still
    // exists.
    auto wrapper = std::make_unique<SqliteWrapper>(&database);
    // A failure comes back as a row of its own, so a comparison shows the error text instead of an
    // empty list that could pass for a table without rows.
    if (!wrapper->execute(sql))
        return {QStringLiteral("<failed: %1>").arg(wrapper->lastError())};
    QStringList rows;
    while (wrapper->next()) {
        QStringList values;
        for (int i = 0; i < wrapper->columnNames().size(); ++i) {
            const QVariant value = wrapper->value(i);
            // NULL is spelled out because toString would turn it into an empty string, the same as
            // an empty text value.
            values << (value.isNull() ? QStringLiteral("NULL") : value.toString());
        }
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

// Runs one statement that changes an archive, always with kKey. False means that either the
// opening or the statement failed.
bool execOn(const QString &path, const QString &sql)
{
    SqliteDatabase database;
    if (!database.open(path, kKey))
        return false;
    auto wrapper = std::make_unique<SqliteWrapper>(&database);
    return wrapper->execute(sql);
}
} // namespace

// Most tests make an archive with newArchive and then inspect it from outside, through queryRows
// or the SQLCipher shell. The expected strings spell out the file layout, so a change to the
// schema has to be made here too.
class TestArchiveFormat : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void columns_data();
    void columns();
    void schemaObjects();
    void descriptionRow();
    void textValuesAreBound();
    void itemIdsAreNotReused();
    void opensInSqlcipherShellWithDefaultCipher();
    void wrongKeyFailsAtFirstStatement();
    void emptyKeyCreatesNothing();
    void unopenablePathCreatesNothing();
    void newFileIsTheOwnersAlone();

private:
    QString newArchive(const QString &name = QStringLiteral("Bank"),
                       const QString &kind = QStringLiteral("password"));
};

// Qt Test runs this before each test function and each data row, so every archive starts in a
// freshly reset vault folder.
void TestArchiveFormat::init()
{
    TestFolders::resetVaultAndTemp();
    QVERIFY(QDir().mkpath(StorageFolders::vaultFolder()));
}

// Creates an archive under a fresh file name and returns its path, or an empty string if creation
// failed. Callers check for the empty path before they query.
QString TestArchiveFormat::newArchive(const QString &name, const QString &kind)
{
    const QString path =
        StorageFolders::vaultFolder() + QLatin1Char('/') + ArchiveFileName::fresh();
    if (!ArchiveFormat::create(path, kKey, name, kind))
        return QString();
    return path;
}

// Each expected column: name|declared type|not null|default|primary key.
void TestArchiveFormat::columns_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("archivesInfo") << "archivesInfo" << QStringList{"archivesID|TEXT|1|NULL|1",
                                                                   "archivesname|TEXT|1|NULL|0",
                                                                   "ItemImage|TEXT|0|NULL|0",
                                                                   "needSyn|INTEGER|1|NULL|0",
                                                                   "lastTime|TIMESTAMP|1|NULL|0",
                                                                   "remark|TEXT|0|NULL|0"};
    // For example, "ItemType|INTEGER|1|0|0" is an INTEGER column that is not null, defaults to 0
    // and is not part of the primary key.
    QTest::newRow("ItemLists")
        << "ItemLists"
        << QStringList{"ItemID|INTEGER|1|NULL|1",       "ParentID|INTEGER|1|NULL|0",
                       "CreateTime|TIMESTAMP|1|NULL|0", "LastTime|TIMESTAMP|1|NULL|0",
                       "ItemName|TEXT|1|NULL|0",        "ItemType|INTEGER|1|0|0",
                       "ItemImage|TEXT|0|NULL|0",       "ItemEncrypt|INTEGER|1|0|0",
                       "ItemSize|INTEGER|0|NULL|0",     "Remark|TEXT|0|NULL|0"};
    QTest::newRow("ItemContents") << "ItemContents"
                                  << QStringList{"ItemID|INTEGER|1|NULL|0",
                                                 "ItemIndex|INTEGER|1|1|0", "Item|BLOB|0|NULL|0",
                                                 "Remark|TEXT|0|NULL|0"};
}

void TestArchiveFormat::columns()
{
    QFETCH(QString, table);
    QFETCH(QStringList, expected);
    const QString path = newArchive();
    QVERIFY(!path.isEmpty());
    // The row "0|archivesID|TEXT|1|NULL|1" becomes "archivesID|TEXT|1|NULL|1". Column order is
    // still checked, since the lists are compared position by position.
    QStringList actual;
    // Rows are cid|name|type|notnull|dflt_value|pk; cid is the list position.
    for (const QString &row : queryRows(path, QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        actual << row.section(QLatin1Char('|'), 1);
    QCOMPARE(actual, expected);
}

void TestArchiveFormat::schemaObjects()
{
    const QString path = newArchive();
    QVERIFY(!path.isEmpty());
    const QStringList objects =
        queryRows(path, QStringLiteral("select type,name,tbl_name from sqlite_master "
                                       "order by type,name"));
    // SQLite itself adds the sqlite_autoindex entries for key or unique constraints, and
    // sqlite_sequence for AUTOINCREMENT, so dropping a constraint changes this list too. Names
    // sort by byte value, which puts capitals before small letters.
    QCOMPARE(objects, (QStringList{"index|ItemContents_index|ItemContents",
                                   "index|sqlite_autoindex_ItemLists_1|ItemLists",
                                   "index|sqlite_autoindex_archivesInfo_1|archivesInfo",
                                   "table|ItemContents|ItemContents", "table|ItemLists|ItemLists",
                                   "table|archivesInfo|archivesInfo",
                                   "table|sqlite_sequence|sqlite_sequence"}));
    // Rows are seq|name|unique|origin|partial, then seqno|cid|name.
    QCOMPARE(queryRows(path, "PRAGMA index_list(ItemContents)"),
             QStringList{"0|ItemContents_index|0|c|0"});
    // ItemID leads and ItemIndex follows, so the index can find one item's contents and return
    // them in order.
    QCOMPARE(queryRows(path, "PRAGMA index_info(ItemContents_index)"),
             (QStringList{"0|0|ItemID", "1|1|ItemIndex"}));
    QVERIFY(queryRows(path, "select sql from sqlite_master where name='ItemLists'")
                .value(0)
                .contains("AUTOINCREMENT"));
    QCOMPARE(queryRows(path, "select count(*) from ItemLists"), QStringList{"0"});
    QCOMPARE(queryRows(path, "select count(*) from ItemContents"), QStringList{"0"});
    // SQLite adds a row here only once something is inserted into an AUTOINCREMENT table.
    QCOMPARE(queryRows(path, "select count(*) from sqlite_sequence"), QStringList{"0"});
}

void TestArchiveFormat::descriptionRow()
{
    // The second of slack on either side allows for a stored time without fractions: a row made at
    // 10:00:00.7 and saved as 10:00:00 would otherwise seem older than a start of 10:00:00.6.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QString path = newArchive(QStringLiteral("照片 2024"), QStringLiteral("photo"));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    QVERIFY(!path.isEmpty());
    const QString fileName = QFileInfo(path).fileName();

    const QStringList rows =
        queryRows(path, "select archivesID,archivesname,ItemImage,needSyn,typeof(needSyn),remark,"
                        "typeof(remark),typeof(lastTime) from archivesInfo");
    // The ID is the file's own name. The gap between "integer" and "text" is the remark, an empty
    // text and not NULL, as its typeof shows.
    QCOMPARE(rows, QStringList{fileName + "|照片 2024|photo|1|integer||text|text"});
    const QString timeText = queryRows(path, "select lastTime from archivesInfo").value(0);
    const QDateTime created = QDateTime::fromString(timeText, TimeText::pattern);
    QVERIFY2(created.isValid(), qPrintable(timeText));
    QVERIFY(created >= before && created <= after);
}

// Quotes and SQL in the typed name are stored as text, never run.
void TestArchiveFormat::textValuesAreBound()
{
    // Pasted into a quoted SQL literal, the first quote would end the value and the rest would run
    // as a statement. The single quote in the kind checks the second text value the same way.
    const QString hostile = QStringLiteral("x'); drop table ItemLists; --");
    const QString path = newArchive(hostile, QStringLiteral("o'ther"));
    QVERIFY(!path.isEmpty());
    QCOMPARE(queryRows(path, "select archivesname,ItemImage from archivesInfo"),
             QStringList{hostile + "|o'ther"});
    QCOMPARE(queryRows(path, "select count(*) from ItemLists"), QStringList{"0"});
}

void TestArchiveFormat::itemIdsAreNotReused()
{
    const QString path = newArchive();
    QVERIFY(!path.isEmpty());
    // The values follow the column order of ItemLists. NULL for ItemID lets SQLite choose the
    // number.
    const QString insert = QStringLiteral(
        "insert into ItemLists values (NULL,-1,'2024-01-01 10:00:00','2024-01-01 10:00:00',"
        "'a.txt',2,'',0,1,'')");
    QVERIFY(execOn(path, insert));
    QCOMPARE(queryRows(path, "select name,seq from sqlite_sequence"), QStringList{"ItemLists|1"});
    // Emptying the table leaves the 1 in sqlite_sequence. Without AUTOINCREMENT the next insert
    // would get 1 again; here it gets 2.
    QVERIFY(execOn(path, QStringLiteral("delete from ItemLists")));
    QVERIFY(execOn(path, insert));
    QCOMPARE(queryRows(path, "select ItemID from ItemLists"), QStringList{"2"});
}

// The phone reads these files with SQLCipher 3's defaults; the reference shell must agree.
void TestArchiveFormat::opensInSqlcipherShellWithDefaultCipher()
{
    const QString path = newArchive(QStringLiteral("Notes"), QStringLiteral("document"));
    QVERIFY(!path.isEmpty());
    // Starts at a value that the check below rejects, so a shell run that never sets it cannot
    // pass.
    int exitCode = -1;
    const QString output = TestFolders::runSqlcipherShell(
        path,
        QStringLiteral("PRAGMA key = 'Tx4hW';\nPRAGMA cipher_page_size;\nPRAGMA kdf_iter;\n"
                       "SELECT archivesID, archivesname, ItemImage, needSyn FROM archivesInfo;\n"),
        &exitCode);
    QCOMPARE(exitCode, 0);
    QCOMPARE(output.trimmed().split(QLatin1Char('\n')),
             (QStringList{"1024", "64000", QFileInfo(path).fileName() + "|Notes|document|1"}));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // An unencrypted SQLite database begins with this text; SQLCipher keeps its salt in those 16
    // bytes instead.
    QVERIFY(!file.read(16).startsWith("SQLite format 3"));
}

void TestArchiveFormat::wrongKeyFailsAtFirstStatement()
{
    const QString path = newArchive();
    QVERIFY(!path.isEmpty());
    // The key differs from kKey only in the case of its first letter. SQLCipher does not test a
    // key until it reads a page, so opening succeeds and the first statement fails, which is why
    // "<open failed>" is not expected.
    QCOMPARE(queryRows(path, "select count(*) from archivesInfo", QStringLiteral("tx4hW")),
             QStringList{"<failed: Unable to execute statement>"});
    // Starts at 0, the value that would fail the check, so the shell has to report the error
    // itself.
    int exitCode = 0;
    TestFolders::runSqlcipherShell(
        path, QStringLiteral("PRAGMA key = 'other';\nSELECT * FROM archivesInfo;\n"), &exitCode);
    QVERIFY(exitCode != 0);
}

// An empty key would leave the items in clear.
void TestArchiveFormat::emptyKeyCreatesNothing()
{
    // init has already made the folder, so the empty key is what stands in the way, not the path.
    const QString path = StorageFolders::vaultFolder() + QStringLiteral("/a.dat");
    QVERIFY(!ArchiveFormat::create(path, QString(), QStringLiteral("x"), QStringLiteral("other")));
    QVERIFY(!QFileInfo::exists(path));
}

void TestArchiveFormat::unopenablePathCreatesNothing()
{
    // SQLite does not create parent folders. The last check makes sure that create does not leave
    // one behind either.
    const QString missingFolder = StorageFolders::vaultFolder() + QStringLiteral("/no/such");
    QVERIFY(!ArchiveFormat::create(missingFolder + QStringLiteral("/a.dat"), kKey,
                                   QStringLiteral("x"), QStringLiteral("other")));
    QVERIFY(!QFileInfo::exists(missingFolder));
}

// Under the usual umask SQLite would make the file, and its journal, readable by everyone.
void TestArchiveFormat::newFileIsTheOwnersAlone()
{
    // With 022 a file requested as 0666 ends up as 0644, so the result does not depend on the
    // umask of whoever runs the tests. The old value is put back before the first QVERIFY, because
    // a failed check returns at once and the umask applies to the whole process.
    const mode_t umaskBefore = umask(022);
    const QString path = newArchive();
    umask(umaskBefore);
    QVERIFY(!path.isEmpty());
    struct stat status;
    // lstat looks at the path itself and would not follow a link.
    QCOMPARE(lstat(QFile::encodeName(path).constData(), &status), 0);
    // The mask drops the file type bits and keeps the permissions: read and write for the owner,
    // nothing for others.
    QCOMPARE(int(status.st_mode & 0777), 0600);
    // The restricted file must still open and hold its description row.
    QCOMPARE(queryRows(path, QStringLiteral("select archivesname from archivesInfo")),
             QStringList{QStringLiteral("Bank")});
}

QTEST_MAIN(TestArchiveFormat)
#include "tst_archiveformat.moc"
