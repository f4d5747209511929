// Adding a 100 MiB file to an archive and exporting it again: the streamed item operations
// of ItemStore against the whole-value way (the file read into memory and bound as one
// BLOB, read back with one sqlite3_column_blob). Each run happens in a forked child, whose
// time and peak resident memory growth are reported to the parent.

#include "ArchiveFileName.h"
#include "ArchiveFormat.h"
#include "BenchMeasure.h"
#include "DesktopFiles.h"
#include "ItemStore.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "TimeText.h"
#include "UserPrompt.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
const QString key = QStringLiteral("Tx4hW");
const qint64 fileSize = ItemStore::maxFileSize;
const int rounds = 3;

using BenchMeasure::Measure;

// Fills the file with xorshift output from a fixed seed, so the bytes are the same in every run
// and do not compress. The seed must not be zero, as the generator would then yield zeros for
// ever.
bool writeSource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    quint32 state = 2463534242u;
    // Whole chunks of 1 MiB are written, so the file has exactly fileSize bytes only while that is
    // a multiple of 1 MiB: 100 MiB takes 100 chunks.
    for (qint64 written = 0; written < fileSize; written += chunk.size()) {
        for (char &byte : chunk) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = char(state);
        }
        if (file.write(chunk) != chunk.size())
            return false;
    }
    return true;
}

// The hash reads from the device piece by piece, so this process does not have to hold the whole
// file. A file that cannot be opened or read gives an empty array.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

// The responder answers the file prompt with the source path, so no dialog is needed. It is set in
// the forked child and so does not reach the parent. The result must be 1, the item id that
// streamedExport asks for.
bool streamedAdd(const QString &archive, const QString &source)
{
    UserPrompt::setResponder([source](const UserPrompt::Request &) { return source; });
    ItemStore target(archive, key);
    return DesktopFiles::addFileItem(nullptr, target, ItemKind::OtherFile) == 1;
}

bool streamedExport(const QString &archive, const QString &target)
{
    return ItemStore(archive, key).exportContent(1, target);
}

// The whole-value add: the file is read at once and bound as one BLOB.
bool referenceAdd(const QString &archive, const QString &source)
{
    QFile file(source);
    SqliteDatabase database;
    if (!file.open(QIODevice::ReadOnly) || !database.open(archive, key))
        return false;
    SqliteWrapper wrapper(&database);
    // Both inserts and the new LastTime belong to one transaction. An early return leaves before
    // the commit.
    wrapper.beginTransaction();
    const QString now = TimeText::now();
    // The NULL ItemID lets SQLite assign the id. The size is written as the constant fileSize, not
    // taken from the file, so the source must have that length.
    wrapper.prepare(QStringLiteral("insert into ItemLists (ItemID,ParentID,CreateTime,LastTime,"
                                   "ItemName,ItemType,ItemImage,ItemEncrypt,ItemSize,Remark) "
                                   "Values (NULL,-1,:createTime,:lastTime,:name,6,'',0,") +
                    QString::number(fileSize) + QStringLiteral(",'')"));
    wrapper.bindValue(QStringLiteral(":createTime"), now);
    wrapper.bindValue(QStringLiteral(":lastTime"), now);
    wrapper.bindValue(QStringLiteral(":name"), QStringLiteral("source.bin"));
    // The new id has to be fetched before the content row is inserted, since a further insert can
    // change last_insert_rowid().
    if (!wrapper.exec() ||
        !wrapper.execute(QStringLiteral("select last_insert_rowid() from ItemLists")) ||
        !wrapper.next())
        return false;
    const int itemId = wrapper.value(0).toInt();
    wrapper.prepare(QStringLiteral("insert into ItemContents (ItemID,ItemIndex,Item,Remark) "
                                   "values(") +
                    QString::number(itemId) + QStringLiteral(",1,:fileContent,'')"));
    // Reading the whole file into one value is the cost this side is meant to show, so it must not
    // be turned into chunks.
    wrapper.bindValue(QStringLiteral(":fileContent"), file.readAll());
    if (!wrapper.exec())
        return false;
    wrapper.execute(QStringLiteral("update archivesInfo set LastTime='") + now +
                    QStringLiteral("'"));
    // The id is checked because referenceExport reads item 1 by a fixed number.
    return wrapper.commitTransaction() && itemId == 1;
}

// The whole-value export: one sqlite3_column_blob of the content, written at once.
bool referenceExport(const QString &archive, const QString &target)
{
    SqliteDatabase database;
    QFile file(target);
    if (!database.open(archive, key) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    SqliteWrapper wrapper(&database);
    // A single row is fetched, which is enough because referenceAdd stores the content as one row.
    if (!wrapper.execute(QStringLiteral("select Item from ItemContents where ItemID=1")) ||
        !wrapper.next())
        return false;
    const QByteArray content = wrapper.value(0).toByteArray();
    return file.write(content) == content.size();
}

// The figures of one way of working, in round order: entry n of both vectors comes from the same
// round and the same archive.
struct Series
{
    const char *name;
    std::vector<Measure> add;
    std::vector<Measure> exported;
};

double median(std::vector<Measure> runs, double Measure::*field)
{
    std::sort(runs.begin(), runs.end(),
              [field](const Measure &a, const Measure &b) { return a.*field < b.*field; });
    return runs.empty() ? 0 : runs[runs.size() / 2].*field;
}

// The search starts from 0, so no runs, or negative values alone, give 0.
double maximum(const std::vector<Measure> &runs, double Measure::*field)
{
    double result = 0;
    for (const Measure &run : runs)
        result = std::max(result, run.*field);
    return result;
}

// One round: a fresh archive, the add, the export and a check of the exported bytes.
bool runRound(Series &series, const QTemporaryDir &folder, const QString &source,
              const QByteArray &sourceHash,
              const std::function<bool(const QString &, const QString &)> &add,
              const std::function<bool(const QString &, const QString &)> &exportTo)
{
    const QString archive = folder.filePath(ArchiveFileName::fresh());
    const QString target = folder.filePath(QStringLiteral("exported.bin"));
    if (!ArchiveFormat::create(archive, key, QStringLiteral("bench"), QStringLiteral("other")))
        return false;
    // The two children share nothing but the archive on disk, so the add must have finished before
    // the export starts. A failed add does not stop the export; the check below rejects the round.
    series.add.push_back(BenchMeasure::inChild([&] { return add(archive, source); }));
    series.exported.push_back(BenchMeasure::inChild([&] { return exportTo(archive, target); }));
    // The exported file is hashed here in the parent, outside both timings, and only if both steps
    // succeeded.
    const bool ok =
        series.add.back().ok && series.exported.back().ok && fileHash(target) == sourceHash;
    // Removing both files after the round keeps large archives from piling up in the folder and
    // lets the next export start without an old target.
    QFile::remove(archive);
    QFile::remove(target);
    return ok;
}

// Times are shown as medians, to damp a disturbed round, but peaks as the largest seen, so that no
// high round is hidden.
void print(const Series &series)
{
    std::printf("%-10s add    %7.2f s  peak +%7.1f MiB\n", series.name,
                median(series.add, &Measure::seconds),
                maximum(series.add, &Measure::peakGrowthMiB));
    std::printf("%-10s export %7.2f s  peak +%7.1f MiB\n", series.name,
                median(series.exported, &Measure::seconds),
                maximum(series.exported, &Measure::peakGrowthMiB));
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("source.bin"));
    if (!folder.isValid() || !writeSource(source)) {
        std::fprintf(stderr, "cannot write the source file\n");
        return 1;
    }
    const QByteArray sourceHash = fileHash(source);
    // A refusal is not fatal: it leads to this note and the rounds still run.
    if (!BenchMeasure::resetPeak())
        std::printf("note: /proc/self/clear_refs not writable, peaks measured from fork\n");

    Series reference{"reference", {}, {}};
    Series streamed{"streamed", {}, {}};
    for (int round = 0; round < rounds; ++round) {
        // Alternate the order so that neither side always finds the disk cache warmer.
        const bool referenceFirst = round % 2 == 0;
        for (int side = 0; side < 2; ++side) {
            // Round 0 runs reference then streamed, round 1 streamed then reference, round 2 as
            // round 0. In round 1, side 0 compares true with false and so takes the streamed
            // branch.
            const bool ok =
                (side == 0) == referenceFirst
                    ? runRound(reference, folder, source, sourceHash, referenceAdd, referenceExport)
                    : runRound(streamed, folder, source, sourceHash, streamedAdd, streamedExport);
            // The first bad round ends the benchmark, so the figures below rest on complete
            // rounds. The temporary folder removes itself on return.
            if (!ok) {
                std::fprintf(stderr, "a run failed or exported different bytes\n");
                return 1;
            }
        }
    }

    std::printf("file of %lld bytes, %d rounds, median time, largest peak growth\n",
                static_cast<long long>(fileSize), rounds);
    print(reference);
    print(streamed);
    // Values below 1 favour the streamed way: a peak of 4 MiB against 200 MiB would print 0.020,
    // which is why memory gets three decimals.
    std::printf("ratio streamed/reference: add time %.2f, export time %.2f, "
                "add memory %.3f, export memory %.3f\n",
                median(streamed.add, &Measure::seconds) / median(reference.add, &Measure::seconds),
                median(streamed.exported, &Measure::seconds) /
                    median(reference.exported, &Measure::seconds),
                maximum(streamed.add, &Measure::peakGrowthMiB) /
                    maximum(reference.add, &Measure::peakGrowthMiB),
                maximum(streamed.exported, &Measure::peakGrowthMiB) /
                    maximum(reference.exported, &Measure::peakGrowthMiB));
    return 0;
}
