// The catalogue, the phone's session and the sync run under the load the sync service puts on
// them: several handler threads read and write them while the GUI thread scans the vault and
// compares; and the scan's own
// worker threads, which must give what reading the files one by one gives. Built under
// ThreadSanitizer too (BRISALLO_TSAN).

#include "AddedItem.h"
#include "ArchiveFormat.h"
#include "ItemStore.h"
#include "KindWords.h"
#include "PhoneSession.h"
#include "StorageFolders.h"
#include "SyncRun.h"
#include "TestFolders.h"
#include "TimeText.h"
#include "VaultCatalogue.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

namespace {
const QString kKey = QStringLiteral("Tx4hW");
const QStringList kVaultFiles = {"a.dat", "b.dat", "c.dat", "d.dat"};
constexpr int kWorkers = 4;
constexpr int kScans = 4;

// What one handler thread did, checked after it has finished.
struct WorkerLog
{
    int set = 0;
    QStringList taken;
    int badRecords = 0;
};

ArchiveRecordPtr phoneRecord(const QString &fileName, int n)
{
    auto record = ArchiveRecordPtr::create();
    record->setFileName(QStringLiteral("/sdcard/safe/") + fileName);
    record->setName(QStringLiteral("phone %1").arg(n));
    record->setLastTime(QDateTime::currentDateTime().addSecs(n % 3 - 1));
    record->setSize(1024 * n);
    record->setType(archiveKindFromNumber(n % 5));
    return record;
}

// What the sync handlers share with the GUI thread.
struct Shared
{
    VaultCatalogue catalogue{StorageFolders::vaultFolder(), kKey};
    PhoneSession phone;
    SyncRun run;
};

// One iteration of what the sync handlers do: a new phone list, token checks, look-ups,
// pending operations taken one at a time, and reads of the desktop records.
void handlerRound(Shared &shared, int worker, int n, WorkerLog &log)
{
    PhoneSession &phone = shared.phone;
    SyncRun &run = shared.run;
    if (n % 8 == 0) {
        phone.clearPhoneArchives();
        for (const char *name : {"a.dat", "x.dat", "b.dat"})
            phone.appendPhoneArchive(phoneRecord(QLatin1String(name), n));
        phone.setToken(QStringLiteral("token %1").arg(worker));
    }
    if (n < 20)
        phone.addPairingToken(QStringLiteral("w%1-%2").arg(worker).arg(n));
    phone.hasPairingToken(QStringLiteral("w0-3"));

    run.setSyncOperation(QStringLiteral("w%1-%2").arg(worker).arg(n, 5, 10, QChar('0')),
                         n % 2 ? SyncOperation::PhoneToPc : SyncOperation::PcToPhone);
    ++log.set;
    QString fileName;
    SyncOperation operation = SyncOperation::None;
    if (run.isSyncing() && run.takeNextSyncOperation(fileName, operation))
        log.taken << fileName;
    run.setSyncing(n % 3 != 0);
    run.syncMap();

    phone.indexOfArchive(QStringLiteral("b.dat"));
    shared.catalogue.indexOfArchive(QStringLiteral("b.dat"));
    for (const ArchiveRecordPtr &record : shared.catalogue.pcArchives()) {
        if (!kVaultFiles.contains(record->fileName()) || record->size() <= 0 ||
            !record->lastTime().isValid())
            ++log.badRecords;
    }
    for (const ArchiveRecordPtr &record : phone.phoneArchives())
        log.badRecords += record->fileName().contains(QLatin1Char('/')) ? 1 : 0;
}

QString vaultPath(const QString &fileName)
{
    return StorageFolders::vaultFolder() + QLatin1Char('/') + fileName;
}

bool writeVaultFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(vaultPath(fileName));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Archives differ in name, kind and size, so a record handed back in another file's place
// shows.
bool makeGoodArchive(const QString &fileName, int n)
{
    const QString path = vaultPath(fileName);
    if (!ArchiveFormat::create(path, kKey, QStringLiteral("名 ") + fileName,
                               KindWords::wordOf(archiveKindFromNumber(n % 5))))
        return false;
    for (int item = 0; item < n % 3; ++item) {
        if (addedItemId(ItemStore(path, kKey)
                            .addText(QString(3000 * (n + 1), QLatin1Char('x')),
                                     QStringLiteral("t%1.txt").arg(item), QString())) <= 0)
            return false;
    }
    return true;
}

// One vault entry from "fileName:kind"; the kinds other than good are never listed.
bool makeEntry(const QString &entry, int n)
{
    const QString fileName = entry.section(QLatin1Char(':'), 0, 0);
    const QString kind = entry.section(QLatin1Char(':'), 1);
    if (kind == QLatin1String("good"))
        return makeGoodArchive(fileName, n);
    if (kind == QLatin1String("otherkey"))
        return ArchiveFormat::create(vaultPath(fileName), QStringLiteral("Zz9zZ"), fileName,
                                     QStringLiteral("photo"));
    if (kind == QLatin1String("cut")) {
        return makeGoodArchive(fileName, n) &&
               QFile::resize(vaultPath(fileName), QFileInfo(vaultPath(fileName)).size() - 1);
    }
    if (kind == QLatin1String("empty"))
        return writeVaultFile(fileName, QByteArray());
    if (kind == QLatin1String("noise"))
        return writeVaultFile(fileName, QByteArray(4096, '\x5a'));
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(vaultPath(fileName));
    return false;
}

QString describe(const ArchiveRecord &record)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
        .arg(record.fileName(), record.name(), record.image())
        .arg(kindNumber(record.type()))
        .arg(record.needSyn())
        .arg(record.itemCount())
        .arg(record.size())
        .arg(TimeText::of(record.lastTime()));
}

// What reading the given files one after another on this thread gives.
QStringList readSerially(const QStringList &fileNames)
{
    QStringList records;
    for (const QString &fileName : fileNames) {
        ArchiveRecord record;
        if (VaultCatalogue::loadArchiveWithKey(vaultPath(fileName), kKey, record)) {
            record.setSize(QFileInfo(vaultPath(fileName)).size());
            records << describe(record);
        }
    }
    return records;
}
} // namespace

class TestCatalogueThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void handlersRunWhileGuiScansAndCompares();
    void scanGivesTheSerialResultInFolderOrder_data();
    void scanGivesTheSerialResultInFolderOrder();
};

void TestCatalogueThreads::initTestCase()
{
    TestFolders::resetVaultAndTemp();
    QVERIFY(QDir().mkpath(StorageFolders::vaultFolder()));
    for (const QString &name : kVaultFiles)
        QVERIFY(ArchiveFormat::create(StorageFolders::vaultFolder() + QLatin1Char('/') + name, kKey,
                                      name, QStringLiteral("photo")));
}

void TestCatalogueThreads::handlersRunWhileGuiScansAndCompares()
{
    Shared shared;
    VaultCatalogue &catalogue = shared.catalogue;

    std::atomic<bool> stop{false};
    std::vector<WorkerLog> logs(kWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int n = 0; !stop.load() || n < 50; ++n)
                handlerRound(shared, w, n, logs[w]);
        });
    }

    int badScans = 0;
    int badComparisons = 0;
    for (int scan = 0; scan < kScans; ++scan) {
        catalogue.scanVault();
        QStringList found;
        for (const ArchiveRecordPtr &record : catalogue.pcArchives())
            found << record->fileName();
        badScans += found == kVaultFiles ? 0 : 1;

        const QMap<QString, CompareResult> compared =
            catalogue.compareWith(shared.phone.phoneArchives());
        for (const QString &name : kVaultFiles)
            badComparisons += compared.contains(name) ? 0 : 1;
        // A handler may be between emptying the phone list and refilling it, so x.dat may
        // be missing; when present it is the phone's alone.
        badComparisons += compared.value(QStringLiteral("x.dat"), CompareResult::PhoneOnly) ==
                                  CompareResult::PhoneOnly
                              ? 0
                              : 1;
    }
    stop = true;
    for (std::thread &worker : workers)
        worker.join();

    QCOMPARE(badScans, 0);
    QCOMPARE(badComparisons, 0);

    // Every pending operation is handed out exactly once.
    shared.run.setSyncing(true);
    QStringList taken;
    int set = 0;
    for (const WorkerLog &log : logs) {
        QCOMPARE(log.badRecords, 0);
        taken += log.taken;
        set += log.set;
    }
    QString fileName;
    SyncOperation operation = SyncOperation::None;
    while (shared.run.takeNextSyncOperation(fileName, operation))
        taken << fileName;
    QCOMPARE(taken.size(), set);
    QCOMPARE(QSet<QString>(taken.cbegin(), taken.cend()).size(), set);
    QVERIFY(shared.phone.hasPairingToken(QStringLiteral("w3-19")));
}

void TestCatalogueThreads::scanGivesTheSerialResultInFolderOrder_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("listed");

    QTest::newRow("mixed") << QStringList{"Zulu.dat:good",     "alpha.dat:otherkey",
                                          "bravo.dat:good",    "Charlie.dat:cut",
                                          "delta.dat:empty",   "Echo.dat:good",
                                          "foxtrot.dat:noise", "golf.dat:folder",
                                          "Hotel.dat:good",    "india.dat:good"}
                           << QStringList{"bravo.dat", "Echo.dat", "Hotel.dat", "india.dat",
                                          "Zulu.dat"};
    QTest::newRow("only archives")
        << QStringList{"f.dat:good", "E.dat:good", "d.dat:good",
                       "C.dat:good", "b.dat:good", "A.dat:good"}
        << QStringList{"A.dat", "b.dat", "C.dat", "d.dat", "E.dat", "f.dat"};
    QTest::newRow("no archive") << QStringList{"a.dat:cut", "B.dat:otherkey", "c.dat:noise",
                                               "d.dat:empty", "e.dat:folder"}
                                << QStringList{};
    QTest::newRow("last one only")
        << QStringList{"a.dat:noise", "b.dat:cut", "c.dat:good"} << QStringList{"c.dat"};
}

// The vault's files are read on worker threads; the listed records are exactly those of
// reading the files one by one, in the folder's order.
void TestCatalogueThreads::scanGivesTheSerialResultInFolderOrder()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, listed);
    TestFolders::resetVaultAndTemp();
    QVERIFY(QDir().mkpath(StorageFolders::vaultFolder()));
    for (int n = 0; n < entries.size(); ++n)
        QVERIFY2(makeEntry(entries.at(n), n), qPrintable(entries.at(n)));

    VaultCatalogue catalogue(StorageFolders::vaultFolder(), kKey);
    catalogue.scanVault();

    QStringList found;
    QStringList fileNames;
    for (const ArchiveRecordPtr &record : catalogue.pcArchives()) {
        found << describe(*record);
        fileNames << record->fileName();
    }
    QCOMPARE(fileNames, listed);
    QCOMPARE(found, readSerially(listed));
}

QTEST_MAIN(TestCatalogueThreads)
#include "tst_cataloguethreads.moc"
