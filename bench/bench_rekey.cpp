// Re-encrypting a 100 MiB archive under a new key the safe way (SQLCipher's export into a new
// file, SQLite's check of the new file, fsync, rename over the old one) against SQLCipher's own
// in-place "PRAGMA rekey" of a copy of the same file, in one run, as a ratio (goal <= 1.3);
// and the peak resident memory growth of the safe way, which must stay well below the
// archive's size (goal <= 32 MiB: no archive is held whole). Each re-encryption runs in a
// forked child, whose time and peak memory growth are reported to the parent.

#include "ArchiveFileName.h"
#include "ArchiveFormat.h"
#include "ArchiveRekey.h"
#include "BenchMeasure.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {
const QString oldKey = QStringLiteral("Tx4hW");
const QString newKey = QStringLiteral("a master passphrase");
const qint64 archiveBytes = 100 * 1024 * 1024;
const int itemBytes = 128 * 1024;
const double ratioGoal = 1.3;
const double growthGoalMiB = 32;

using BenchMeasure::Measure;

QByteArray noise(int size, quint32 &state)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = char(state);
    }
    return bytes;
}

// An archive of the real format whose items (files of itemBytes each) fill archiveBytes.
bool makeArchive(const QString &path)
{
    if (!ArchiveFormat::create(path, oldKey, QStringLiteral("bench"), QStringLiteral("document")))
        return false;
    SqliteDatabase database;
    if (!database.open(path, oldKey))
        return false;
    SqliteWrapper wrapper(&database);
    wrapper.beginTransaction();
    quint32 state = 2463534242u;
    for (int item = 1; qint64(item) * itemBytes <= archiveBytes; ++item) {
        wrapper.prepare(
            QStringLiteral("insert into ItemLists values (NULL,-1,'2024-01-01 10:00:00',"
                           "'2024-01-01 10:00:00',:name,6,'',0,%1,'')")
                .arg(itemBytes));
        wrapper.bindValue(QStringLiteral(":name"), QStringLiteral("item %1.bin").arg(item));
        if (!wrapper.exec() || wrapper.stepFailed())
            return false;
        wrapper.prepare(
            QStringLiteral("insert into ItemContents values (%1,1,:content,'')").arg(item));
        wrapper.bindValue(QStringLiteral(":content"), noise(itemBytes, state));
        if (!wrapper.exec() || wrapper.stepFailed())
            return false;
    }
    return wrapper.commitTransaction();
}

// SQLCipher's own way: the pages re-encrypted where they lie, under a rollback journal.
bool rekeyInPlace(const QString &path)
{
    SqliteDatabase database;
    if (!database.open(path, oldKey, newKey))
        return false;
    database.close();
    return ArchiveFormat::opensWith(path, newKey);
}

const char *mark(bool met)
{
    return met ? "✓" : "✗";
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Beside the program, not in a temporary folder that may live in memory: fsync must count.
    QTemporaryDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/rekey-XXXXXX"));
    const QString archive = folder.filePath(ArchiveFileName::fresh());
    const QString copy = folder.filePath(QStringLiteral("copy.dat"));
    if (!folder.isValid() || !makeArchive(archive) || !QFile::copy(archive, copy)) {
        std::fprintf(stderr, "could not make the archive\n");
        return 1;
    }
    const double sizeMiB = QFileInfo(archive).size() / (1024.0 * 1024.0);

    const Measure pragma = BenchMeasure::inChild([&] { return rekeyInPlace(copy); });
    const Measure safe =
        BenchMeasure::inChild([&] { return ArchiveRekey::reencrypt(archive, oldKey, newKey); });
    if (!pragma.ok || !safe.ok || !ArchiveFormat::opensWith(archive, newKey)) {
        std::fprintf(stderr, "a re-encryption failed\n");
        return 1;
    }
    const double ratio = safe.seconds / pragma.seconds;

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("archive of %.1f MiB (%d KiB items), load average %.2f %.2f %.2f\n", sizeMiB,
                itemBytes / 1024, load[0], load[1], load[2]);
    std::printf("PRAGMA rekey of a copy, in place:                  %7.2f s   peak +%6.1f MiB\n",
                pragma.seconds, pragma.peakGrowthMiB);
    std::printf("safe re-encryption (export, check, fsync, rename): %7.2f s   peak +%6.1f MiB\n",
                safe.seconds, safe.peakGrowthMiB);
    std::printf("safe / PRAGMA rekey:                               %7.2f     (goal <= %.1f) %s\n",
                ratio, ratioGoal, mark(ratio <= ratioGoal));
    std::printf(
        "peak resident memory growth, safe way:             %7.1f MiB (goal <= %.0f MiB) %s\n",
        safe.peakGrowthMiB, growthGoalMiB, mark(safe.peakGrowthMiB <= growthGoalMiB));
    return 0;
}
