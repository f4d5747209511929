// Listing speed of the main window, on one run over real archives in the real
// window (a tenth of the items pictures with thumbnails, a tenth password entries with a user
// name, an address and notes, which the listing reads for the search):
// - the click on an archive of 4,000 items until its first rows are painted (goal <= 100 ms);
// - the whole listing of those 4,000 against the bare read of the same rows through SQLCipher
//   (the query, and decoding the thumbnails of the rows in view), as a ratio (goal <= 3);
// - the listing of 4,000 items against that of 2,000 (goal <= 2.1: linear);
// - the slowest keystroke in the search field over the 4,000 rows, until the list is painted
//   again (goal <= 16 ms);
// - the search of every archive over 20 archives of 1,000 items each (goal <= 1 s);
// - the growth of resident memory when the 4,000 items are first listed (goal <= 20 MiB);
// - the archive list showing 500 scanned archives, until it is painted (goal <= 100 ms).
// Each timing is the median of a few rounds after one that warms the caches up.

#include "ArchiveFormat.h"
#include "ArchiveListView.h"
#include "ArchiveModel.h"
#include "ArchiveView.h"
#include "BenchMeasure.h"
#include "BoundedImage.h"
#include "ClipboardGuard.h"
#include "ExportFolder.h"
#include "ItemListView.h"
#include "ItemModel.h"
#include "ItemStore.h"
#include "MainWindow.h"
#include "PasswordEntry.h"
#include "Settings.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "StorageFolders.h"
#include "VaultCatalogue.h"
#include "VaultScanBox.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

using BenchMeasure::median;

namespace {
constexpr int kRounds = 3;

QString thumbnail()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 64);
    return QString::fromLatin1(png.toBase64());
}

const QString entryInsert = QStringLiteral("insert into ItemContents (ItemID,ItemIndex,Item,Remark)"
                                           " values (last_insert_rowid(),1,:item,'')");

QString entryContent(int i)
{
    const QString description = QStringLiteral("账号：owner%1@example.org\n"
                                               "网址：https://example.org/login/%1\n"
                                               "备注：the login of item %1")
                                    .arg(i);
    return PasswordEntry{QStringLiteral("Secret-%1-Word").arg(i), description}.toContent();
}

ItemKind kindOf(int i)
{
    if (i % 10 == 0)
        return ItemKind::Image;
    return i % 10 == 5 ? ItemKind::PasswordEntry : ItemKind::PlainText;
}

QString suffixOf(ItemKind kind)
{
    if (kind == ItemKind::Image)
        return QStringLiteral("png");
    return kind == ItemKind::PasswordEntry ? PasswordEntry::suffix : QStringLiteral("txt");
}

// An archive named after its item count; every tenth item is a picture with a thumbnail, and
// every tenth a password entry with its content.
bool makeArchive(const QString &fileName, int items)
{
    const QString path = StorageFolders::vaultFile(fileName);
    const QString key = Settings::defaultArchiveKey();
    if (!ArchiveFormat::create(path, key, QString::number(items), QStringLiteral("document")))
        return false;
    SqliteDatabase database;
    if (!database.open(path, key))
        return false;
    SqliteWrapper wrapper(&database);
    const QString picture = thumbnail();
    wrapper.beginTransaction();
    for (int i = 1; i <= items; ++i) {
        const ItemKind kind = kindOf(i);
        wrapper.prepare(
            QStringLiteral("insert into ItemLists values (NULL,-1,'2024-01-01 10:00:00',"
                           "'2024-01-01 10:00:00',:name,%1,:image,0,%2,'')")
                .arg(int(kind))
                .arg(1000 + i));
        wrapper.bindValue(QStringLiteral(":name"),
                          QStringLiteral("item %1.%2").arg(i).arg(suffixOf(kind)));
        wrapper.bindValue(QStringLiteral(":image"), kind == ItemKind::Image ? picture : QString());
        if (!wrapper.exec() || wrapper.stepFailed())
            return false;
        if (kind != ItemKind::PasswordEntry)
            continue;
        wrapper.prepare(entryInsert);
        wrapper.bindValue(QStringLiteral(":item"), entryContent(i));
        if (!wrapper.exec() || wrapper.stepFailed())
            return false;
    }
    return wrapper.commitTransaction();
}

QModelIndex entryOf(const ArchiveListView *archives, const QString &name)
{
    const ArchiveModel *model = archives->archives();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->record(row)->name() == name)
            return model->index(row);
    }
    return {};
}

double slowest(const std::vector<double> &values)
{
    return *std::max_element(values.begin(), values.end());
}

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

QString archiveFile(int number)
{
    return QStringLiteral("%1.dat").arg(number, 32, 10, QLatin1Char('0'));
}

// Clicks the archive as the window's list would; the time until its rows are painted.
double list(MainWindow &window, ArchiveListView *archives, ItemListView *items, const QString &name)
{
    const QModelIndex entry = entryOf(archives, name);
    QElapsedTimer timer;
    timer.start();
    window.findChild<ArchiveView *>()->archiveListItemClicked(entry);
    items->viewport()->repaint();
    return timer.nsecsElapsed() / 1e6;
}

// What the listing cannot do without: the archive's rows read through SQLCipher and the
// thumbnails of the rows in view decoded. The store is open with its key derived, as the
// listing finds the archive's store once the vault was scanned.
double bareRead(const ItemStore &store, int rowsInView)
{
    QElapsedTimer timer;
    timer.start();
    const QList<ItemRecord> records = store.items();
    const QSize box(BoundedImage::rowThumbnailSide, BoundedImage::rowThumbnailSide);
    for (int row = 0; row < rowsInView && row < records.size(); ++row) {
        if (records[row].type() == ItemKind::Image)
            BoundedImage::fromData(QByteArray::fromBase64(records[row].image().toLatin1()), box);
    }
    return timer.nsecsElapsed() / 1e6;
}

// The time one keystroke on the field takes, until its list is painted again.
double keystroke(QLineEdit *field, ItemListView *items, int key, const QString &text = QString())
{
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &press);
    QCoreApplication::sendPostedEvents();
    items->viewport()->repaint();
    return timer.nsecsElapsed() / 1e6;
}

// Types "item 1234" one character at a time (the matches go from all rows to one), removes
// it again with backspace, then types "xyz" (no match) and clears the field with Escape.
std::vector<double> typeSearch(QLineEdit *field, ItemListView *items)
{
    std::vector<double> times;
    const QString query = QStringLiteral("item 1234");
    for (const QChar c : query)
        times.push_back(keystroke(field, items, c.unicode(), QString(c)));
    for (int i = 0; i < query.size(); ++i)
        times.push_back(keystroke(field, items, Qt::Key_Backspace));
    for (const char *c : {"x", "y", "z"})
        times.push_back(keystroke(field, items, QChar::fromLatin1(*c).unicode() - 32, c));
    times.push_back(keystroke(field, items, Qt::Key_Escape));
    return times;
}

// The window over the vault as the program shows it once paired.
MainWindow *shownWindow(VaultCatalogue &catalogue, ExportFolder &exports)
{
    // Nothing is copied here: the guard may go with the window.
    auto *clipboardGuard = new ClipboardGuard;
    auto *window = new MainWindow(catalogue, *clipboardGuard, exports);
    clipboardGuard->setParent(window);
    window->show();
    VaultScanBox::scan(catalogue);
    catalogue.relist();
    return window;
}

struct Figures
{
    double firstRowsMs = 0;
    double ratioToBareRead = 0;
    double ratioLargeToSmall = 0;
    double slowestKeystrokeMs = 0;
    double growthMiB = 0;
};

bool measureOneArchive(int small, int large, ExportFolder &exports, Figures &figures)
{
    QDir(StorageFolders::vaultFolder()).removeRecursively();
    QDir().mkpath(StorageFolders::vaultFolder());
    if (!makeArchive(archiveFile(0), 0) || !makeArchive(archiveFile(1), small) ||
        !makeArchive(archiveFile(2), large))
        return false;
    VaultCatalogue catalogue(StorageFolders::vaultFolder(), Settings::defaultArchiveKey());
    MainWindow *window = shownWindow(catalogue, exports);
    auto *archives = window->findChild<ArchiveListView *>(QStringLiteral("archiveList"));
    auto *items = window->findChild<ItemListView *>(QStringLiteral("itemList"));

    list(*window, archives, items, QStringLiteral("0"));
    const double before = residentMiB();
    list(*window, archives, items, QString::number(large));
    figures.growthMiB = residentMiB() - before;

    std::vector<double> smallMs, largeMs, bareMs;
    const int rowsInView = items->viewport()->height() / 70 + 1;
    const ItemStore bareStore(StorageFolders::vaultFile(archiveFile(2)),
                              Settings::defaultArchiveKey());
    if (!bareStore.summary())
        return false;
    for (int round = 0; round <= kRounds; ++round) {
        for (int count : {small, large}) {
            list(*window, archives, items, QStringLiteral("0"));
            const double ms = list(*window, archives, items, QString::number(count));
            if (items->items()->rowCount() != count)
                return false;
            if (round == 0)
                continue; // warms the file cache, the fonts and the pictures
            (count == small ? smallMs : largeMs).push_back(ms);
            if (count == large)
                bareMs.push_back(bareRead(bareStore, rowsInView));
        }
    }
    figures.firstRowsMs = median(largeMs);
    figures.ratioToBareRead = median(largeMs) / median(bareMs);
    figures.ratioLargeToSmall = median(largeMs) / median(smallMs);

    auto *field = window->findChild<QLineEdit *>(QStringLiteral("edSearch"));
    std::vector<double> keystrokes;
    for (int round = 0; round <= kRounds; ++round) {
        const std::vector<double> times = typeSearch(field, items);
        if (items->items()->rowCount() != large || !field->text().isEmpty())
            return false;
        if (round > 0)
            keystrokes.insert(keystrokes.end(), times.begin(), times.end());
    }
    figures.slowestKeystrokeMs = slowest(keystrokes);
    delete window;
    return true;
}

// The search of every archive switched on, until its results are painted.
bool measureEverywhere(int archiveCount, int itemsEach, ExportFolder &exports, double &ms)
{
    QDir(StorageFolders::vaultFolder()).removeRecursively();
    QDir().mkpath(StorageFolders::vaultFolder());
    for (int i = 0; i < archiveCount; ++i) {
        if (!makeArchive(archiveFile(i), itemsEach))
            return false;
    }
    VaultCatalogue catalogue(StorageFolders::vaultFolder(), Settings::defaultArchiveKey());
    MainWindow *window = shownWindow(catalogue, exports);
    auto *everywhere = window->findChild<QCheckBox *>(QStringLiteral("cbAllArchives"));
    auto *results = window->findChild<ItemListView *>(QStringLiteral("resultList"));
    std::vector<double> times;
    for (int round = 0; round <= kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        everywhere->click();
        results->viewport()->repaint();
        if (round > 0)
            times.push_back(timer.nsecsElapsed() / 1e6);
        if (results->items()->rowCount() != archiveCount * itemsEach)
            return false;
        everywhere->click();
    }
    ms = median(times);
    delete window;
    return true;
}
// The catalogue's archives shown again, as after a scan or an unlock, until the list is painted.
bool measureArchiveList(int archiveCount, ExportFolder &exports, double &ms)
{
    QDir(StorageFolders::vaultFolder()).removeRecursively();
    QDir().mkpath(StorageFolders::vaultFolder());
    for (int i = 0; i < archiveCount; ++i) {
        if (!makeArchive(archiveFile(i), 0))
            return false;
    }
    VaultCatalogue catalogue(StorageFolders::vaultFolder(), Settings::defaultArchiveKey());
    MainWindow *window = shownWindow(catalogue, exports);
    auto *archives = window->findChild<ArchiveListView *>(QStringLiteral("archiveList"));
    std::vector<double> times;
    for (int round = 0; round <= kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        catalogue.relist();
        // The view lays its rows out later, at the next turn of the event loop: here, now.
        archives->doItemsLayout();
        archives->viewport()->repaint();
        if (round > 0)
            times.push_back(timer.nsecsElapsed() / 1e6);
        if (archives->model()->rowCount() != archiveCount)
            return false;
    }
    ms = median(times);
    delete window;
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The smaller size may be given as the only argument, for quick looks.
    const int small = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    const int large = 2 * small;
    const int archivesEverywhere = 20;
    const int itemsEach = 1000;
    const int listedArchives = 500;

    Figures figures;
    double everywhereMs = 0;
    double archiveListMs = 0;
    // Nothing is exported while the benchmark runs.
    ExportFolder exports(StorageFolders::exportRoot());
    const bool measured = measureOneArchive(small, large, exports, figures) &&
                          measureEverywhere(archivesEverywhere, itemsEach, exports, everywhereMs) &&
                          measureArchiveList(listedArchives, exports, archiveListMs);
    QDir(StorageFolders::vaultFolder()).removeRecursively();
    if (!measured) {
        std::fprintf(stderr, "could not make the archives or list them\n");
        return 1;
    }

    std::printf("rounds: %d (medians), a tenth of the items pictures with thumbnails, a tenth"
                " password entries\n",
                kRounds);
    std::printf("click until the first rows of %d items are shown: %8.1f ms   (goal <= 100 ms)\n",
                large, figures.firstRowsMs);
    std::printf("listing %d items / bare read of their rows:    %8.2f      (goal <= 3)\n", large,
                figures.ratioToBareRead);
    std::printf("listing %d items / listing %d items:        %8.2f      (goal <= 2.1)\n", large,
                small, figures.ratioLargeToSmall);
    std::printf("slowest search keystroke over %d items:       %8.1f ms   (goal <= 16 ms)\n", large,
                figures.slowestKeystrokeMs);
    std::printf("search of every archive, %d x %d items:      %8.1f ms   (goal <= 1000 ms)\n",
                archivesEverywhere, itemsEach, everywhereMs);
    std::printf("resident memory growth listing %d items:      %8.1f MiB  (goal <= 20 MiB)\n",
                large, figures.growthMiB);
    std::printf("archive list showing %d scanned archives:     %8.1f ms   (goal <= 100 ms)\n",
                listedArchives, archiveListMs);
    return 0;
}
