// Vault scan speed: scanVault over 40 archives against 40 bare SQLCipher opens of the same
// files (open, key, first query) one after another, measured in the same run. Opening a file
// derives its key (64,000 PBKDF2 rounds), so the serial bare opens are the floor of any serial
// scan; the scan opens the files one per core, and the goal on 2 cores is a ratio of at most
// 0.6.

#include "ArchiveFileName.h"
#include "ArchiveFormat.h"
#include "BenchMeasure.h"
#include "KindWords.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "StorageFolders.h"
#include "VaultCatalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <sqlite3.h>
#include <vector>

using BenchMeasure::median;

namespace {
const QString kKey = QStringLiteral("Tx4hW");
constexpr int kArchives = 40;
constexpr int kItemsPerArchive = 5;
constexpr int kRounds = 5;

QStringList makeVault()
{
    const QString folder = StorageFolders::vaultFolder();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < kArchives; ++i) {
        const QString path = folder + QLatin1Char('/') + ArchiveFileName::fresh();
        ArchiveFormat::create(path, kKey, QStringLiteral("archive %1").arg(i),
                              KindWords::wordOf(archiveKindFromNumber(i % 5)));
        SqliteDatabase database;
        database.open(path, kKey);
        auto wrapper = std::make_unique<SqliteWrapper>(&database);
        for (int item = 0; item < kItemsPerArchive; ++item)
            wrapper->execute(QStringLiteral("insert into ItemLists values (NULL,-1,"
                                            "'2024-01-01 10:00:00','2024-01-01 10:00:00',"
                                            "'note.txt',2,'',0,5,'')"));
        paths << path;
    }
    return paths;
}

// What any reader of these files must do for each one.
bool bareOpen(const QByteArray &path)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, "PRAGMA key = 'Tx4hW'", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt *statement = nullptr;
    ok = ok && sqlite3_prepare_v2(db,
                                  "select archivesname,ItemImage,needSyn,LastTime "
                                  "from archivesInfo",
                                  -1, &statement, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return ok;
}

// CPU time of every thread of the process, in ms.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    const QStringList paths = makeVault();
    VaultCatalogue catalogue(StorageFolders::vaultFolder(), kKey);
    catalogue.scanVault(); // warm the file cache
    if (catalogue.pcArchives().size() != kArchives) {
        std::fprintf(stderr, "scan found %d archives, expected %d\n",
                     int(catalogue.pcArchives().size()), kArchives);
        return 1;
    }

    std::vector<double> scans;
    std::vector<double> scanCpus;
    std::vector<double> serialFloors;
    std::vector<double> serialFloorCpus;
    QElapsedTimer timer;
    for (int round = 0; round < kRounds; ++round) {
        const double cpuBefore = processCpuMs();
        timer.start();
        catalogue.scanVault();
        scans.push_back(timer.nsecsElapsed() / 1e6);
        scanCpus.push_back(processCpuMs() - cpuBefore);

        const double floorCpuBefore = processCpuMs();
        timer.start();
        for (const QString &path : paths) {
            if (!bareOpen(QFile::encodeName(path))) {
                std::fprintf(stderr, "bare open failed: %s\n", qPrintable(path));
                return 1;
            }
        }
        serialFloors.push_back(timer.nsecsElapsed() / 1e6);
        serialFloorCpus.push_back(processCpuMs() - floorCpuBefore);
    }

    const double scan = median(scans);
    const double serialFloor = median(serialFloors);
    std::printf("archives: %d, rounds: %d (medians), cores: %d\n", kArchives, kRounds,
                QThread::idealThreadCount());
    std::printf("scanVault:                      %8.1f ms (%.2f ms per archive)\n", scan,
                scan / kArchives);
    // Below the number of cores when other programs take CPU time from the workers.
    std::printf("scan CPU time / wall time:      %8.2f (cores the scan kept busy)\n",
                median(scanCpus) / scan);
    std::printf("serial floor (open+key+query):  %8.1f ms (%.2f ms per archive)\n", serialFloor,
                serialFloor / kArchives);
    std::printf("serial floor CPU time / wall:   %8.2f\n", median(serialFloorCpus) / serialFloor);
    std::printf("ratio scan/serial floor:        %8.3f (goal <= 0.6 on 2 cores)\n",
                scan / serialFloor);
    QDir(StorageFolders::vaultFolder()).removeRecursively();
    return 0;
}
