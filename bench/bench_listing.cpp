// Listing speed of the main window: clicking an archive of 2,000 items and one of 4,000 (a
// tenth of them pictures with thumbnails) in the real window, each after an empty
// archive was clicked so the earlier rows are gone. The cost should grow linearly: the goal
// is a ratio 4,000 / 2,000 of at most 2.3. The window must keep running while the rows
// arrive, so the longest gap between two turns of its event loop is printed too.
//
// Then the search field over the 4,000 rows: the time from one character typed (or one
// removed, or the field cleared with Escape) until the list has shown the matching rows,
// relaid out and repainted. The goal is under 50 ms for every keystroke.

#include "ArchiveFormat.h"
#include "ArchivesListItem.h"
#include "CommonUtils.h"
#include "MainWindow.h"
#include "Settings.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "VaultCatalogue.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

// An archive named after its item count; every tenth item is a picture with a thumbnail.
bool makeArchive(const QString &fileName, int items)
{
    const QString path = CommonUtils::vaultFolderPath() + QLatin1Char('/') + fileName;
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
        const bool isPicture = i % 10 == 0;
        wrapper.prepare(
            QStringLiteral("insert into ItemLists values (NULL,-1,'2024-01-01 10:00:00',"
                           "'2024-01-01 10:00:00',:name,%1,:image,0,%2,'')")
                .arg(isPicture ? 3 : 2)
                .arg(1000 + i));
        wrapper.bindValue(QStringLiteral(":name"),
                          QStringLiteral("item %1.%2").arg(i).arg(isPicture ? "png" : "txt"));
        wrapper.bindValue(QStringLiteral(":image"), isPicture ? picture : QString());
        if (!wrapper.exec() || wrapper.stepFailed())
            return false;
    }
    return wrapper.commitTransaction();
}

QListWidgetItem *entryOf(QListWidget *archives, const QString &name)
{
    for (int i = 0; i < archives->count(); ++i) {
        auto *row = qobject_cast<ArchivesListItem *>(archives->itemWidget(archives->item(i)));
        if (row && row->record()->name() == name)
            return archives->item(i);
    }
    return nullptr;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Listing
{
    double ms;
    double firstTurnMs;  // from the click to the first turn: old rows go, the archive opens
    double longestGapMs; // between two turns once the rows are arriving
};

// Clicks the archive as the window's list would, with a zero timer ticking on every turn of
// the event loop meanwhile.
Listing list(MainWindow &window, QListWidget *archives, QListWidget *items, const QString &name)
{
    QListWidgetItem *entry = entryOf(archives, name);
    archives->setCurrentItem(entry);
    QElapsedTimer sinceTurn;
    qint64 firstTurn = -1;
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (firstTurn < 0)
            firstTurn = sinceTurn.nsecsElapsed();
        else if (items->count() > 0)
            longestGap = std::max(longestGap, sinceTurn.nsecsElapsed());
        sinceTurn.start();
    });
    ticker.start(0);
    QElapsedTimer timer;
    timer.start();
    sinceTurn.start();
    window.archiveListItemClicked(entry);
    const double ms = timer.nsecsElapsed() / 1e6;
    longestGap = std::max(longestGap, sinceTurn.nsecsElapsed());
    return {ms, std::max<qint64>(firstTurn, 0) / 1e6, longestGap / 1e6};
}
// The time one keystroke on the field takes, until its list is laid out and painted again.
double keystroke(QLineEdit *field, int key, const QString &text = QString())
{
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &press);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return timer.nsecsElapsed() / 1e6;
}

struct Typing
{
    std::vector<double> typed;
    std::vector<double> removed;
    double cleared;
};

// Types "item 1234" one character at a time (the matches go from all rows to one), removes
// it again with backspace, then types "xyz" (no match) and clears the field with Escape.
Typing typeSearch(QLineEdit *field)
{
    Typing typing;
    const QString query = QStringLiteral("item 1234");
    for (const QChar c : query)
        typing.typed.push_back(keystroke(field, c.unicode(), QString(c)));
    for (int i = 0; i < query.size(); ++i)
        typing.removed.push_back(keystroke(field, Qt::Key_Backspace));
    for (const char *c : {"x", "y", "z"})
        typing.typed.push_back(keystroke(field, QChar::fromLatin1(*c).unicode() - 32, c));
    typing.cleared = keystroke(field, Qt::Key_Escape);
    return typing;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The smaller size may be given as the only argument, for quick looks.
    const int kSmall = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    const int kLarge = 2 * kSmall;

    QDir(CommonUtils::vaultFolderPath()).removeRecursively();
    QDir().mkpath(CommonUtils::vaultFolderPath());
    if (!makeArchive(QStringLiteral("00000000000000000000000000000000.dat"), 0) ||
        !makeArchive(QStringLiteral("00000000000000000000000000000001.dat"), kSmall) ||
        !makeArchive(QStringLiteral("00000000000000000000000000000002.dat"), kLarge)) {
        std::fprintf(stderr, "could not make the archives\n");
        return 1;
    }

    VaultCatalogue catalogue(Settings::defaultArchiveKey());
    auto *window = new MainWindow(catalogue);
    window->show();
    window->fillArchiveList(true);
    auto *archives = window->findChild<QListWidget *>(QStringLiteral("archiveList"));
    auto *items = window->findChild<QListWidget *>(QStringLiteral("itemList"));

    std::vector<double> small, large, firstTurns, gaps;
    for (int round = 0; round <= kRounds; ++round) {
        for (int count : {kSmall, kLarge}) {
            list(*window, archives, items, QStringLiteral("0"));
            const Listing listing = list(*window, archives, items, QString::number(count));
            if (items->count() != count) {
                std::fprintf(stderr, "listed %d rows of %d\n", items->count(), count);
                return 1;
            }
            if (round == 0)
                continue; // warms the file cache, the fonts and the pictures
            (count == kSmall ? small : large).push_back(listing.ms);
            firstTurns.push_back(listing.firstTurnMs);
            gaps.push_back(listing.longestGapMs);
        }
    }

    const double smallMs = median(small);
    const double largeMs = median(large);
    std::printf("rounds: %d (medians), a tenth of the items pictures with thumbnails\n", kRounds);
    std::printf("list %5d items: %9.1f ms (%.3f ms per item)\n", kSmall, smallMs, smallMs / kSmall);
    std::printf("list %5d items: %9.1f ms (%.3f ms per item)\n", kLarge, largeMs, largeMs / kLarge);
    std::printf("ratio %d / %d:    %7.3f (goal <= 2.3)\n", kLarge, kSmall, largeMs / smallMs);
    std::printf("longest wait for the first event-loop turn: %.1f ms"
                " (old rows removed, archive opened)\n",
                *std::max_element(firstTurns.begin(), firstTurns.end()));
    std::printf("longest gap between event-loop turns while rows arrive: %.1f ms\n",
                *std::max_element(gaps.begin(), gaps.end()));

    // The search field over the large archive, listed last above.
    auto *field = window->findChild<QLineEdit *>(QStringLiteral("edSearch"));
    std::vector<double> typed, removed, cleared;
    for (int round = 0; round <= kRounds; ++round) {
        const Typing typing = typeSearch(field);
        if (items->count() != kLarge || !field->text().isEmpty()) {
            std::fprintf(stderr, "the search changed the rows or kept its text\n");
            return 1;
        }
        if (round == 0)
            continue;
        typed.insert(typed.end(), typing.typed.begin(), typing.typed.end());
        removed.insert(removed.end(), typing.removed.begin(), typing.removed.end());
        cleared.push_back(typing.cleared);
    }
    std::printf("search %d items, one character typed:   median %6.1f ms, slowest %6.1f ms"
                " (goal < 50 ms)\n",
                kLarge, median(typed), *std::max_element(typed.begin(), typed.end()));
    std::printf("search %d items, one character removed: median %6.1f ms, slowest %6.1f ms\n",
                kLarge, median(removed), *std::max_element(removed.begin(), removed.end()));
    std::printf("search %d items, cleared with Escape:    median %6.1f ms, slowest %6.1f ms\n",
                kLarge, median(cleared), *std::max_element(cleared.begin(), cleared.end()));
    delete window;
    QDir(CommonUtils::vaultFolderPath()).removeRecursively();
    return 0;
}
