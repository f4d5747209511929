// Editing one text item in an archive that also holds 500 MiB of files, against the same
// edit in an archive that holds only that item, measured in the same run. An edit should
// cost the same however large the archive is; the goal is a ratio of at most 1.2.
//
// Two figures: the item store's save alone (updateItemText) and the whole edit as the program
// runs it (load the text, save and read it back, refresh the item and archive rows). Each save
// and each edit opens its archive once, which derives the key (64,000 PBKDF2 rounds).

#include "ArchiveFileName.h"
#include "ArchiveFormat.h"
#include "BenchMeasure.h"
#include "DesktopFiles.h"
#include "ItemStore.h"
#include "UserPrompt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

using BenchMeasure::median;

namespace {
const QString kKey = QStringLiteral("Tx4hW");
constexpr int kFiles = 5; // of the largest size an item may have: 500 MiB in all
constexpr int kFilesBeforeText = 2;
constexpr int kRounds = 31;

struct Archive
{
    const char *name;
    QString path;
    int textItem = -1;
    std::vector<double> saveSeconds{};
    std::vector<double> editSeconds{};
    bool editFailed = false;
};

bool writeSource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    quint32 state = 2463534242u;
    for (qint64 written = 0; written < ItemStore::maxFileSize; written += chunk.size()) {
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

// A note of a few kilobytes that differs from round to round.
QString noteText(int round)
{
    return QStringLiteral("第%1版：").arg(round) +
           QStringLiteral("用户名 alice，密码 correct horse battery staple。").repeated(60 + round);
}

bool addFile(const QString &archive, const QString &source)
{
    UserPrompt::setResponder([source](const UserPrompt::Request &) { return source; });
    ItemStore target(archive, kKey);
    const bool added = DesktopFiles::addFileItem(nullptr, target, ItemKind::OtherFile) > 0;
    UserPrompt::setResponder(nullptr);
    return added;
}

// The note's id, -1 when it was not stored.
int addNote(const QString &path)
{
    return ItemStore(path, kKey)
        .addText(noteText(0), QStringLiteral("note.txt"), QString())
        .value_or(ItemRecord())
        .itemId();
}

// The text item sits between the files, as a note added in the middle of an archive's life.
bool build(Archive &archive, const QString &source, int files)
{
    if (!ArchiveFormat::create(archive.path, kKey, QString::fromLatin1(archive.name),
                               QStringLiteral("other")))
        return false;
    for (int i = 0; i < files; ++i) {
        if (i == kFilesBeforeText)
            archive.textItem = addNote(archive.path);
        if (!addFile(archive.path, source))
            return false;
    }
    if (archive.textItem < 0)
        archive.textItem = addNote(archive.path);
    return archive.textItem > 0;
}

// The archives were just written: their pages go to the disk before the first measured
// commit, which would otherwise wait for the whole freshly written large file.
bool flushToDisk(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && ::fsync(file.handle()) == 0;
}

double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

void save(const Archive &archive, int round)
{
    ItemStore(archive.path, kKey).updateText(archive.textItem, noteText(round));
}

// The edit as the program runs it, through the archive's store: the text viewer loads the
// text, saves it and reads it back, and the main window refreshes the item row and the archive
// row.
bool edit(const Archive &archive, int round)
{
    ItemStore store(archive.path, kKey);
    store.text(archive.textItem);
    const bool stored = store.updateText(archive.textItem, noteText(round)).has_value();
    store.record(archive.textItem);
    store.summary();
    return stored;
}

void measureRound(Archive &archive, int round)
{
    archive.saveSeconds.push_back(seconds([&] { save(archive, 2 * round + 1); }));
    archive.editSeconds.push_back(
        seconds([&] { archive.editFailed |= !edit(archive, 2 * round + 2); }));
}

bool holdsLastText(const Archive &archive)
{
    return ItemStore(archive.path, kKey).text(archive.textItem) == noteText(2 * kRounds);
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
    Archive large{"large", folder.filePath(ArchiveFileName::fresh())};
    Archive small{"small", folder.filePath(ArchiveFileName::fresh())};
    if (!build(large, source, kFiles) || !build(small, source, 0)) {
        std::fprintf(stderr, "cannot build the archives\n");
        return 1;
    }
    QFile::remove(source);
    if (!flushToDisk(large.path) || !flushToDisk(small.path)) {
        std::fprintf(stderr, "cannot flush the archives\n");
        return 1;
    }
    // One unmeasured edit each, so that both start with their first pages read.
    if (!edit(large, 0) || !edit(small, 0)) {
        std::fprintf(stderr, "an edit was not stored\n");
        return 1;
    }

    for (int round = 0; round < kRounds; ++round) {
        // Alternate the order so that neither side always follows the other's disk writes.
        Archive &first = round % 2 == 0 ? large : small;
        Archive &second = round % 2 == 0 ? small : large;
        measureRound(first, round);
        measureRound(second, round);
    }
    if (!holdsLastText(large) || !holdsLastText(small)) {
        std::fprintf(stderr, "an edit was not stored\n");
        return 1;
    }

    std::printf("archive sizes: large %lld bytes (%d files of %lld bytes and the note), "
                "small %lld bytes; %d rounds, median\n",
                static_cast<long long>(QFileInfo(large.path).size()), kFiles,
                static_cast<long long>(ItemStore::maxFileSize),
                static_cast<long long>(QFileInfo(small.path).size()), kRounds);
    for (const Archive *archive : {&large, &small})
        std::printf("%-6s save %8.2f ms   whole edit %8.2f ms\n", archive->name,
                    median(archive->saveSeconds) * 1e3, median(archive->editSeconds) * 1e3);
    std::printf("ratio large/small: save %.2f, whole edit %.2f (goal: at most 1.2)\n",
                median(large.saveSeconds) / median(small.saveSeconds),
                median(large.editSeconds) / median(small.editSeconds));
    return 0;
}
