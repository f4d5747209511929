/*
 * Checks that time texts keep ASCII digits and can be read back when the system locale writes
 * other digits. One archive, made once in the vault folder, serves the tests: one adds, edits and
 * renames through the item store and then looks at the raw columns with SQL, another loads the
 * archive through the catalogue. The round trip between text and time needs no archive. The
 * process has to be started under a Persian locale, or the setup fails and none of the tests run.
 */
#include "AddedItem.h"
#include "ArchiveFormat.h"
#include "ItemStore.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "StorageFolders.h"
#include "TestFolders.h"
#include "TimeText.h"
#include "VaultCatalogue.h"

#include <QDir>
#include <QLocale>
#include <QtTest>

namespace {
const QString kKey = QStringLiteral("Tx4hW");

// Gives the first column of each result row as text. A failed open or query gives an empty list,
// which no expected value here equals, so such a failure shows up in the comparison.
QStringList column(const QString &path, const QString &sql)
{
    SqliteDatabase database;
    QStringList values;
    if (!database.open(path, kKey))
        return values;
    SqliteWrapper wrapper(&database);
    if (wrapper.execute(sql)) {
        while (wrapper.next())
            values << wrapper.value(0).toString();
    }
    return values;
}
} // namespace

// Time texts are stored in archives, sent to the phone and compared with the phone's; they
// must read the same under every locale, here one with Persian digits.
class TestLocaleTimes : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the other slots, which then run in the order declared.
    void initTestCase();
    void storedTimesUseAsciiDigits();
    void timeTextsRoundTrip_data();
    void timeTextsRoundTrip();
    void scanReadsTheStoredTime();

private:
    QString archive;
};

void TestLocaleTimes::initTestCase()
{
    QCOMPARE(QLocale::system().language(), QLocale::Persian);
    // The language alone does not prove the point: the locale's zero must really differ from '0',
    // or the digit checks below would pass for any formatting.
    QVERIFY(QLocale::system().zeroDigit() != QLatin1Char('0'));
    TestFolders::resetVaultAndTemp();
    QVERIFY(QDir().mkpath(StorageFolders::vaultFolder()));
    archive = StorageFolders::vaultFolder() + QStringLiteral("/a.dat");
    QVERIFY(ArchiveFormat::create(archive, kKey, QStringLiteral("名字"), QStringLiteral("other")));
}

void TestLocaleTimes::storedTimesUseAsciiDigits()
{
    const int itemId = addedItemId(
        ItemStore(archive, kKey).addText(QStringLiteral("x"), QStringLiteral("a.txt"), QString()));
    QVERIFY(itemId > 0);
    // The edit and the rename come before the queries, so the texts checked are those that stand
    // after such changes as well as after creation.
    QVERIFY(ItemStore(archive, kKey).updateText(itemId, QStringLiteral("y")).has_value());
    QVERIFY(ItemStore(archive, kKey).setArchiveName(QStringLiteral("新名字")));

    // GLOB has to match the whole text and [0-9] takes ASCII digits only, so 2026-12-15 13:36:45
    // gives 1 and the same time in Persian digits gives 0.
    const QString ascii = QStringLiteral(
        "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'");
    // Expecting the list {"1"} also requires exactly one row: the one archive, and below the one
    // item.
    QCOMPARE(column(archive, "select lastTime glob " + ascii + " from archivesInfo"),
             QStringList{"1"});
    QCOMPARE(column(archive, "select CreateTime glob " + ascii + " and LastTime glob " + ascii +
                                 " from ItemLists"),
             QStringList{"1"});
}

void TestLocaleTimes::timeTextsRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("afternoon") << "2026-12-15 13:36:45";
    QTest::newRow("new year") << "2027-01-01 00:00:00";
}

void TestLocaleTimes::timeTextsRoundTrip()
{
    QFETCH(QString, text);
    const QDateTime time = TimeText::timeOf(text);
    // Rules out the fallback time first, so that the comparisons below are about a time read from
    // the text.
    QVERIFY(time != TimeText::fallbackTime());
    QCOMPARE(TimeText::parsed(text), time);
    QCOMPARE(TimeText::of(time), text);
}

void TestLocaleTimes::scanReadsTheStoredTime()
{
    ArchiveRecord record;
    QVERIFY(VaultCatalogue(StorageFolders::vaultFolder(), kKey).loadArchive(archive, record));
    // The minute allows for the time since the archive was last written in this run; qAbs accepts
    // a difference in either direction.
    QVERIFY(qAbs(record.lastTime().secsTo(QDateTime::currentDateTime())) < 60);
}

QTEST_MAIN(TestLocaleTimes)
#include "tst_localetimes.moc"
