// The catalogue under the load the sync service puts on it: several handler threads read and
// write the shared state while the GUI thread scans the vault and compares. Built under
// ThreadSanitizer too (BRISALLO_TSAN).

#include "ArchiveFormat.h"
#include "ArchivesList.h"
#include "CommonUtils.h"
#include "TestFolders.h"

#include <QDir>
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

// One iteration of what the sync handlers do: a new phone list, token checks, look-ups,
// pending operations taken one at a time, and reads of the desktop records.
void handlerRound(ArchivesList *catalogue, int worker, int n, WorkerLog &log)
{
    if (n % 8 == 0) {
        catalogue->clearPhoneArchives();
        for (const char *name : {"a.dat", "x.dat", "b.dat"})
            catalogue->appendPhoneArchive(phoneRecord(QLatin1String(name), n));
        catalogue->setKey(kKey);
        catalogue->setToken(QStringLiteral("token %1").arg(worker));
    }
    if (n < 20)
        catalogue->addPairingToken(QStringLiteral("w%1-%2").arg(worker).arg(n));
    catalogue->hasPairingToken(QStringLiteral("w0-3"));

    catalogue->setSyncOperation(QStringLiteral("w%1-%2").arg(worker).arg(n, 5, 10, QChar('0')),
                                n % 2 ? SyncOperation::PhoneToPc : SyncOperation::PcToPhone);
    ++log.set;
    QString fileName;
    SyncOperation operation = SyncOperation::None;
    if (catalogue->isSyncing() && catalogue->takeNextSyncOperation(fileName, operation))
        log.taken << fileName;
    catalogue->setSyncing(n % 3 != 0);
    catalogue->syncMap();
    catalogue->compareMap();

    catalogue->indexOfArchive(QStringLiteral("b.dat"), n % 2);
    for (const ArchiveRecordPtr &record : catalogue->pcArchives()) {
        if (!kVaultFiles.contains(record->fileName()) || record->size() <= 0 ||
            !record->lastTime().isValid())
            ++log.badRecords;
    }
    for (const ArchiveRecordPtr &record : catalogue->phoneArchives())
        log.badRecords += record->fileName().contains(QLatin1Char('/')) ? 1 : 0;
}
} // namespace

class TestArchivesListThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void handlersRunWhileGuiScansAndCompares();
};

void TestArchivesListThreads::initTestCase()
{
    TestFolders::resetVaultAndTemp();
    QVERIFY(QDir().mkpath(CommonUtils::vaultFolderPath()));
    for (const QString &name : kVaultFiles)
        QVERIFY(ArchiveFormat::create(CommonUtils::vaultFolderPath() + QLatin1Char('/') + name,
                                      kKey, name, QStringLiteral("photo")));
}

void TestArchivesListThreads::handlersRunWhileGuiScansAndCompares()
{
    ArchivesList *catalogue = ArchivesList::instance(nullptr);
    catalogue->setKey(kKey);

    std::atomic<bool> stop{false};
    std::vector<WorkerLog> logs(kWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int n = 0; !stop.load() || n < 50; ++n)
                handlerRound(catalogue, w, n, logs[w]);
        });
    }

    int badScans = 0;
    int badComparisons = 0;
    for (int scan = 0; scan < kScans; ++scan) {
        catalogue->scanVault();
        QStringList found;
        for (const ArchiveRecordPtr &record : catalogue->pcArchives())
            found << record->fileName();
        badScans += found == kVaultFiles ? 0 : 1;

        catalogue->compareArchives();
        const QMap<QString, CompareResult> compared = catalogue->compareMap();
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
    catalogue->setSyncing(true);
    QStringList taken;
    int set = 0;
    for (const WorkerLog &log : logs) {
        QCOMPARE(log.badRecords, 0);
        taken += log.taken;
        set += log.set;
    }
    QString fileName;
    SyncOperation operation = SyncOperation::None;
    while (catalogue->takeNextSyncOperation(fileName, operation))
        taken << fileName;
    QCOMPARE(taken.size(), set);
    QCOMPARE(QSet<QString>(taken.cbegin(), taken.cend()).size(), set);
    QVERIFY(catalogue->hasPairingToken(QStringLiteral("w3-19")));
}

QTEST_MAIN(TestArchivesListThreads)
#include "tst_archiveslistthreads.moc"
