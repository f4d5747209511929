// Vault scan speed: scanVault over 40 archives against 40 bare SQLCipher opens of the same
// files (open, key, first query), measured in the same run. Opening a file derives its key
// (64,000 PBKDF2 rounds), so the bare opens are the floor; the goal is a ratio of at most 1.15.

#include "ArchiveFormat.h"
#include "ArchivesList.h"
#include "CommonUtils.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace {
const QString kKey = QStringLiteral("Tx4hW");
constexpr int kArchives = 40;
constexpr int kItemsPerArchive = 5;
constexpr int kRounds = 5;

QStringList makeVault()
{
    const QString folder = CommonUtils::vaultFolderPath();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < kArchives; ++i) {
        const QString path = folder + QLatin1Char('/') + CommonUtils::newArchiveFileName();
        ArchiveFormat::create(path, kKey, QStringLiteral("archive %1").arg(i),
                              CommonUtils::archiveKindWord(archiveKindFromNumber(i % 5)));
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

// The floor: what any reader of these files must do for each one.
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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QStringList paths = makeVault();
    ArchivesList *catalogue = ArchivesList::instance(&app);
    catalogue->setKey(kKey);
    catalogue->scanVault(); // warm the file cache and the resources
    if (catalogue->pcArchives().size() != kArchives) {
        std::fprintf(stderr, "scan found %d archives, expected %d\n",
                     int(catalogue->pcArchives().size()), kArchives);
        return 1;
    }

    std::vector<double> scans;
    std::vector<double> bares;
    QElapsedTimer timer;
    for (int round = 0; round < kRounds; ++round) {
        timer.start();
        catalogue->scanVault();
        scans.push_back(timer.nsecsElapsed() / 1e6);

        timer.start();
        for (const QString &path : paths) {
            if (!bareOpen(QFile::encodeName(path))) {
                std::fprintf(stderr, "bare open failed: %s\n", qPrintable(path));
                return 1;
            }
        }
        bares.push_back(timer.nsecsElapsed() / 1e6);
    }

    const double scan = median(scans);
    const double bare = median(bares);
    std::printf("archives: %d, rounds: %d (medians)\n", kArchives, kRounds);
    std::printf("scanVault:              %8.1f ms (%.2f ms per archive)\n", scan, scan / kArchives);
    std::printf("bare open + key + query: %7.1f ms (%.2f ms per archive)\n", bare,
                bare / kArchives);
    std::printf("ratio scan / bare:       %7.3f (goal <= 1.15)\n", scan / bare);
    QDir(CommonUtils::vaultFolderPath()).removeRecursively();
    return 0;
}
