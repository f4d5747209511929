#include "ItemFinder.h"

#include "ArchiveListView.h"
#include "ArchiveModel.h"
#include "ArchiveView.h"
#include "ItemListView.h"
#include "ItemModel.h"
#include "ItemStore.h"
#include "VaultCatalogue.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QSignalBlocker>

ItemFinder::ItemFinder(ArchiveView &view)
    : QObject(&view), view(view), field(view.searchField()), everywhere(view.everywhereBox()),
      results(view.addItemView(QStringLiteral("resultList")))
{
    connect(field, &QLineEdit::textChanged, this, &ItemFinder::filter);
    connect(everywhere, &QCheckBox::toggled, this, &ItemFinder::searchEverywhere);
    field->installEventFilter(this);
    auto *find = new QShortcut(QKeySequence::Find, &view);
    connect(find, &QShortcut::activated, this, &ItemFinder::focusField);
    // A click on an archive lists that archive, even when it has no rows to add.
    connect(&view, &ArchiveView::archiveClicked, this, &ItemFinder::showArchiveItems);
    // Results of archives that left the list (deleted, or a new pairing) are stale.
    connect(view.archiveList()->model(), &QAbstractItemModel::rowsRemoved, this,
            &ItemFinder::showArchiveItems);
    connect(view.archiveList()->model(), &QAbstractItemModel::modelReset, this,
            &ItemFinder::showArchiveItems);
    // A listing replaces all rows at once; rows come and go one by one as the catalogue
    // announces the items, in both lists.
    ItemModel *items = view.itemList()->items();
    connect(items, &QAbstractItemModel::rowsRemoved, this, &ItemFinder::itemRowsChanged);
    connect(items, &QAbstractItemModel::modelReset, this, &ItemFinder::itemRowsChanged);
    connect(items, &QAbstractItemModel::rowsInserted, this, &ItemFinder::refilter);
    connect(items, &QAbstractItemModel::dataChanged, this, &ItemFinder::refilter);
    connect(results->items(), &QAbstractItemModel::rowsInserted, this, &ItemFinder::refilter);
    connect(results->items(), &QAbstractItemModel::rowsRemoved, this, &ItemFinder::refilter);
    connect(results->items(), &QAbstractItemModel::dataChanged, this, &ItemFinder::refilter);
}

bool ItemFinder::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::KeyPress ||
        static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
        return false;
    field->clear();
    return true;
}

void ItemFinder::focusField()
{
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
}

void ItemFinder::filter()
{
    ItemListView *shown = showsResults() ? results : view.itemList();
    reportMatches(shown->filterByText(field->text()));
}

void ItemFinder::itemRowsChanged()
{
    if (showsResults())
        showArchiveItems();
    else
        refilter();
}

// Rows added or removed under a search text, or among the results of every archive: the
// shown rows are filtered again, so that the count of matches holds.
void ItemFinder::refilter()
{
    if (showsResults() || !field->text().isEmpty())
        filter();
}

void ItemFinder::reportMatches(int shown)
{
    const QString text = field->text();
    QString message;
    if (text.isEmpty())
        message =
            showsResults() ? QStringLiteral("所有文件夹中共有文件%1个").arg(shown) : QString();
    else if (shown == 0)
        message = QStringLiteral("没有找到包含“%1”的文件").arg(text);
    else if (showsResults())
        message = QStringLiteral("在所有文件夹中找到%1个包含“%2”的文件").arg(shown).arg(text);
    else
        message = QStringLiteral("找到%1个包含“%2”的文件").arg(shown).arg(text);
    emit matchesReported(message);
}

void ItemFinder::searchEverywhere(bool on)
{
    if (!on) {
        showArchiveItems();
        return;
    }
    listEverywhere();
    view.itemList()->hide();
    results->show();
    filter();
}

// The results' rows stay until the next search of every archive: one of them may be the row
// whose signal led here.
void ItemFinder::showArchiveItems()
{
    const QSignalBlocker blocker(everywhere);
    everywhere->setChecked(false);
    // Hidden results keep no rows: they would hold their archives open.
    results->hide();
    results->items()->clear();
    view.itemList()->show();
    filter();
}

bool ItemFinder::showsResults() const
{
    return everywhere->isChecked();
}

void ItemFinder::listEverywhere()
{
    QVector<ItemModel::Source> archives;
    for (const ArchiveRecordPtr &record : view.archiveList()->archives()->records())
        archives.append({view.catalogue().store(record->fileName()), record->name()});
    results->items()->list(archives);
}

int ItemFinder::rowInArchive(const ItemListView *list, int row)
{
    if (list != results || row < 0)
        return row;
    const ItemModel::Entry found = results->items()->entry(row);
    const QString fileName = QFileInfo(found.store->path()).fileName();
    if (view.archiveList()->archives()->rowOfFile(fileName) < 0)
        return -1;
    showArchiveItems();
    view.listArchive(fileName);
    return view.itemList()->items()->rowOfItem(found.record.itemId());
}

ItemListView *ItemFinder::resultList() const
{
    return results;
}
