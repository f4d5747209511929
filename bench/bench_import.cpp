// Moving in and staying healthy: a CSV export of 10,000 records read and imported into a new
// archive (goal: at most 2 s), the peak memory of reading an export of 100,000 records saved in
// GB18030 and in UTF-8 (goal: a few times the file), and the password check-up over 20 archives of
// 1,000 entries each (goal: at most 1 s, with events let through often enough for the window to
// stay responsive). Each figure is the median of a few rounds.

#include "ArchiveFormat.h"
#include "BenchMeasure.h"
#include "CsvFormat.h"
#include "CsvTable.h"
#include "ItemStore.h"
#include "PasswordCheckup.h"
#include "PasswordEntry.h"
#include "PasswordGenerator.h"
#include "PasswordImport.h"
#include "StorageFolders.h"
#include "VaultCatalogue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextCodec>

#include <algorithm>
#include <cstdio>
#include <vector>

using BenchMeasure::median;

namespace {
const QString key = QStringLiteral("Tx4hW");
constexpr int importRecords = 10000;
constexpr int largeExportRecords = 100000;
constexpr int checkupArchives = 20;
constexpr int entriesPerArchive = 1000;
constexpr int rounds = 3;

// A comma goes in front of a field once the line already holds bytes, so a first field that came
// out empty would lose its separator. The records put the folder name first, which has text in all
// of them.
QByteArray csvLine(const QStringList &fields)
{
    QByteArray line;
    for (const QString &field : fields)
        line += (line.isEmpty() ? "" : ",") + CsvTable::quoted(field);
    return line + '\n';
}

// Bitwarden's layout, with notes over two lines and every tenth password reused, written in
// codec (UTF-8 when none).
QString writeExport(const QString &name, int records, QTextCodec *codec = nullptr)
{
    const QString path = StorageFolders::exportRoot() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(csvLine(CsvFormat::bitwardenHeader()));
    PasswordGenerator::Options options;
    for (int i = 0; i < records; ++i) {
        // Records 0, 10, 20 and so on share one password: 1,000 of the 10,000 records, or 10,000
        // of the 100,000.
        const QString password =
            i % 10 == 0 ? QStringLiteral("shared-password") : PasswordGenerator::generate(options);
        // The fields are matched to the header by position, so these eleven values must stay in
        // the order of bitwardenHeader(). The line break inside the notes makes the reader cope
        // with records that span two lines.
        const QByteArray line = csvLine(
            {QStringLiteral("文件夹 %1").arg(i % 7), QString(), QStringLiteral("login"),
             QStringLiteral("网站 %1").arg(i), QStringLiteral("第一行\n第二行 %1").arg(i),
             QString(), QStringLiteral("0"), QStringLiteral("https://site%1.example/").arg(i),
             QStringLiteral("user%1@example.com").arg(i), password, QString()});
        // The line is decoded from UTF-8 and encoded again as a whole record, so no multi-byte
        // character can be cut in two.
        file.write(codec ? codec->fromUnicode(QString::fromUtf8(line)) : line);
    }
    // The file is flushed and closed as it goes out of scope here, so callers that take its size
    // or read it see all records.
    return path;
}

// The export must hold largeExportRecords records, because that count is both checked and printed.
// A failed reading is reported and the benchmark goes on to its next figure.
void printReadingPeak(const char *encoding, const QString &csv)
{
    const double fileMiB = QFile(csv).size() / 1048576.0;
    // The entries are freed when the lambda ends, but a peak is a high-water mark, so freeing them
    // does not lower the figure.
    const BenchMeasure::Measure read = BenchMeasure::inChild([&] {
        PasswordImport import;
        return import.readFile(csv) && import.entries.size() == largeExportRecords;
    });
    if (!read.ok) {
        std::printf("reading the %s export failed\n", encoding);
        return;
    }
    // The factor is growth over file size: 60 MiB of growth for a 12 MiB file would print 5.0 x.
    std::printf("reading %d records saved in %s (%.1f MiB): peak memory growth %.0f MiB, %.1f x "
                "the file (goal: a few times), %.0f ms\n",
                largeExportRecords, encoding, fileMiB, read.peakGrowthMiB,
                read.peakGrowthMiB / fileMiB, read.seconds * 1000);
}

// Reading the file, making the archive and storing every record in it, as the command does.
double importOnce(const QString &csv, int round)
{
    // The round is part of the name, so each round creates its own archive instead of meeting the
    // one before it.
    const QString archive = StorageFolders::vaultFile(QStringLiteral("import%1.dat").arg(round));
    QElapsedTimer timer;
    timer.start();
    PasswordImport import;
    // Creating the archive is inside the timed span. Failures return -1, which cannot be mistaken
    // for an elapsed time.
    if (!import.readFile(csv) || import.entries.size() != importRecords ||
        !ArchiveFormat::create(archive, key, QStringLiteral("从 Bitwarden 导入"),
                               QStringLiteral("password")))
        return -1;
    ItemStore store(archive, key);
    const PasswordImport::Outcome outcome = import.storeInto(store);
    // The clock is read before the outcome is judged. The time counts only if all 10,000 records
    // were added, so an import that skipped some cannot pass as a fast one.
    const double ms = timer.nsecsElapsed() / 1e6;
    return outcome.stored && outcome.added == importRecords ? ms : -1;
}

bool makeCheckupVault()
{
    PasswordGenerator::Options options;
    for (int a = 0; a < checkupArchives; ++a) {
        const QString path = StorageFolders::vaultFile(QStringLiteral("checkup%1.dat").arg(a));
        if (!ArchiveFormat::create(path, key, QStringLiteral("文件夹 %1").arg(a),
                                   QStringLiteral("password")))
            return false;
        QList<ItemStore::NewText> texts;
        for (int e = 0; e < entriesPerArchive; ++e) {
            // Entries 0, 50, ... 950 get a predictable password, 20 in each archive. The same 20
            // texts return in all 20 archives, so 400 of the 20,000 entries repeat passwords
            // across archives.
            const QString password = e % 50 == 0 ? QStringLiteral("password%1").arg(e)
                                                 : PasswordGenerator::generate(options);
            texts.append({PasswordEntry::itemName(QStringLiteral("条目 %1").arg(e)),
                          PasswordEntry{password, QStringLiteral("账号：me")}.toContent()});
        }
        if (!ItemStore(path, key).addTexts(texts))
            return false;
    }
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The failure exits below leave their files behind, so leftovers of such a run are cleared
    // before anything is measured.
    QDir(StorageFolders::vaultFolder()).removeRecursively();
    QDir().mkpath(StorageFolders::vaultFolder());
    QDir().mkpath(StorageFolders::exportRoot());

    const QString csv = writeExport(QStringLiteral("export.csv"), importRecords);
    std::vector<double> imports;
    for (int round = 0; round < rounds; ++round) {
        const double ms = importOnce(csv, round);
        if (ms < 0) {
            std::fprintf(stderr, "import failed\n");
            return 1;
        }
        imports.push_back(ms);
    }
    std::printf("import of %d records (%.1f MiB) into a new archive: %.0f ms (goal <= 2000 ms)\n",
                importRecords, QFile(csv).size() / 1048576.0, median(imports));

    // The export is written while the argument is evaluated, in this process and before the fork,
    // so generating it adds nothing to the measured time.
    printReadingPeak("GB18030", writeExport(QStringLiteral("gb18030.csv"), largeExportRecords,
                                            QTextCodec::codecForName("GB18030")));
    printReadingPeak("UTF-8", writeExport(QStringLiteral("utf8.csv"), largeExportRecords));

    // The three import archives hold 30,000 entries that would otherwise join the check-up and
    // break its exact count of 20,000.
    QDir(StorageFolders::vaultFolder()).removeRecursively();
    QDir().mkpath(StorageFolders::vaultFolder());
    if (!makeCheckupVault()) {
        std::fprintf(stderr, "could not make the vault\n");
        return 1;
    }
    VaultCatalogue catalogue(StorageFolders::vaultFolder(), key);
    // The scan opens every archive and keeps its store, as the program's does at the unlock.
    catalogue.scanVault();
    std::vector<double> checkups;
    double longestStretch = 0;
    int found = 0;
    for (int round = 0; round < rounds; ++round) {
        // A new object for each round keeps results of one round out of the next.
        PasswordCheckup checkup;
        QElapsedTimer timer;
        QElapsedTimer stretch;
        timer.start();
        stretch.start();
        // Each call ends one stretch and starts the next, the first one running from the start of
        // the check-up. The maximum is kept over all rounds, since one long pause is what a user
        // would notice.
        const bool done = checkup.run(catalogue, QDateTime::currentDateTime(), [&](int, int) {
            longestStretch = std::max(longestStretch, stretch.nsecsElapsed() / 1e6);
            stretch.start();
            return true;
        });
        checkups.push_back(timer.nsecsElapsed() / 1e6);
        if (!done || checkup.checked != checkupArchives * entriesPerArchive) {
            std::fprintf(stderr, "check-up failed\n");
            return 1;
        }
        // The count printed at the end is that of the last round.
        found = checkup.findings.size();
    }
    std::printf("check-up of %d archives x %d entries: %.0f ms (goal <= 1000 ms), %d found, "
                "longest stretch without events %.0f ms\n",
                checkupArchives, entriesPerArchive, median(checkups), found, longestStretch);
    QDir(StorageFolders::vaultFolder()).removeRecursively();
    QDir(StorageFolders::exportRoot()).removeRecursively();
    return 0;
}
