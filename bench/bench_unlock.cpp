// What a master passphrase costs: one guess at it, that is one Argon2id derivation at the
// program's cost (its time, and its memory as the peak growth of a child process that runs it),
// against what a guess cost in earlier versions, where the passphrase was the SQLCipher key of
// every file (opening one archive: 64,000 rounds of PBKDF2); and the scan of a 40-archive vault
// under the passphrase's raw key, against the same scan under the setting's key, in the same
// run. Goals: a guess of at least 0.5 s and 256 MiB; a scan ratio of at most 0.2, since no
// archive under a passphrase derives a key of its own any more.

#include "ArchiveFileName.h"
#include "ArchiveFormat.h"
#include "ArchiveRekey.h"
#include "BenchMeasure.h"
#include "ItemStore.h"
#include "KeyDerivation.h"
#include "StorageFolders.h"
#include "VaultCatalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using BenchMeasure::median;

namespace {
const QString kSettingKey = QStringLiteral("Tx4hW");
const QString kPassphrase = QStringLiteral("correct horse battery staple");
constexpr int kArchives = 40;
constexpr int kItemsPerArchive = 5;
constexpr int kGuessRounds = 3;
constexpr int kOpenRounds = 10;
constexpr int kScanRounds = 5;

QStringList makeVault()
{
    const QString folder = StorageFolders::vaultFolder();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < kArchives; ++i) {
        const QString path = folder + QLatin1Char('/') + ArchiveFileName::fresh();
        if (!ArchiveFormat::create(path, kSettingKey, QStringLiteral("archive %1").arg(i),
                                   QStringLiteral("document")))
            return {};
        ItemStore store(path, kSettingKey);
        for (int item = 0; item < kItemsPerArchive; ++item) {
            if (!store.addText(QStringLiteral("note"), QStringLiteral("a.txt"), QString()))
                return {};
        }
        paths << path;
    }
    return paths;
}

// Milliseconds, the median of rounds runs of work; negative when a run fails.
double medianMs(int rounds, const std::function<bool()> &work)
{
    std::vector<double> times;
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        timer.start();
        if (!work())
            return -1;
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return median(times);
}

bool scanFinds(const ArchiveKey &key)
{
    VaultCatalogue catalogue(StorageFolders::vaultFolder(), key);
    catalogue.scanVault();
    return catalogue.pcArchives().size() == kArchives;
}

bool reencryptAll(const QStringList &paths, const ArchiveKey &newKey)
{
    return std::all_of(paths.begin(), paths.end(), [&newKey](const QString &path) {
        return ArchiveRekey::reencrypt(path, kSettingKey, newKey);
    });
}

int fail(const char *what)
{
    std::fprintf(stderr, "bench_unlock: %s\n", what);
    return 1;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const KeyDerivation::Cost cost = KeyDerivation::programCost();

    std::vector<double> guessSeconds;
    std::vector<double> guessMiB;
    for (int round = 0; round < kGuessRounds; ++round) {
        const BenchMeasure::Measure guess = BenchMeasure::inChild(
            [&cost] { return !KeyDerivation::withNewSalt(cost).derive(kPassphrase).isEmpty(); });
        if (!guess.ok)
            return fail("the derivation failed");
        guessSeconds.push_back(guess.seconds);
        guessMiB.push_back(guess.peakGrowthMiB);
    }

    const QStringList paths = makeVault();
    if (paths.size() != kArchives)
        return fail("the vault could not be made");
    // Earlier versions: a guess is one open of one archive with the passphrase as its key.
    const QString first = paths.first();
    const double earlierGuessMs =
        medianMs(kOpenRounds, [&first] { return ArchiveFormat::opensWith(first, kSettingKey); });

    scanFinds(kSettingKey); // warm the file cache
    const double settingScanMs = medianMs(kScanRounds, [] { return scanFinds(kSettingKey); });

    ArchiveKey passphraseKey;
    const double unlockMs = medianMs(1, [&] {
        passphraseKey = KeyDerivation::withNewSalt(cost).derive(kPassphrase);
        return !passphraseKey.isEmpty();
    });
    if (!reencryptAll(paths, passphraseKey))
        return fail("the vault could not be re-encrypted");
    scanFinds(passphraseKey);
    const double passphraseScanMs =
        medianMs(kScanRounds, [&passphraseKey] { return scanFinds(passphraseKey); });
    if (earlierGuessMs < 0 || settingScanMs < 0 || passphraseScanMs < 0)
        return fail("a scan or an open failed");

    const double guess = median(guessSeconds);
    std::printf("Argon2id cost: %llu passes over %llu MiB; cores: %d; medians of %d guesses, "
                "%d opens, %d scans\n",
                static_cast<unsigned long long>(cost.passes),
                static_cast<unsigned long long>(cost.memoryBytes >> 20),
                QThread::idealThreadCount(), kGuessRounds, kOpenRounds, kScanRounds);
    std::printf("one passphrase guess:              %8.3f s   (goal >= 0.5 s)\n", guess);
    std::printf("its peak memory growth:            %8.1f MiB (goal >= 256 MiB)\n",
                median(guessMiB));
    std::printf("a guess in earlier versions:       %8.1f ms  (one PBKDF2 open)\n", earlierGuessMs);
    std::printf("guess cost now / earlier:          %8.1f x\n", guess * 1e3 / earlierGuessMs);
    std::printf("scan of %d archives, setting key:  %8.1f ms\n", kArchives, settingScanMs);
    std::printf("scan of %d archives, passphrase:   %8.1f ms\n", kArchives, passphraseScanMs);
    std::printf("ratio passphrase/setting scan:     %8.3f   (goal <= 0.2)\n",
                passphraseScanMs / settingScanMs);
    std::printf("unlock (one derivation) + scan:    %8.1f ms\n", unlockMs + passphraseScanMs);
    QDir(StorageFolders::vaultFolder()).removeRecursively();
    return 0;
}
