#include "ArchiveView.h"
#include "ui_ArchiveView.h"

#include "ArchivesListItem.h"
#include "ItemListView.h"
#include "ItemModel.h"
#include "ItemStore.h"
#include "ListRows.h"
#include "RowWidgetDelegate.h"
#include "UserPrompt.h"
#include "VaultCatalogue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QListWidget>
#include <QPointer>
#include <QStyle>
#include <utility>

namespace {
const int archiveRowHeight = 90;
// Archive rows added between two looks at the events while the list fills: a visible list lays
// out all its rows at each insertion, so one at a time would cost time in the square of them.
const int rowsPerStep = 50;
const char *const listStyle =
    "QListWidget::Item:hover{background:lightblue; }"
    "QListWidget::item:selected{background:skyblue; color:red; }"
    "QListWidget::item:selected:!active{border-width:0px; background:lightgray; }";
} // namespace

ArchiveView::ArchiveView(QWidget *parent)
    : QWidget(parent), ui(new Ui::ArchiveView), archives(new QListWidget), items(nullptr)
{
    ui->setupUi(this);
    ui->splitter->setSizes({200, 500});
    archives->setObjectName(QStringLiteral("archiveList"));
    ui->layArchives->addWidget(archives);
    archives->setStyleSheet(QLatin1String(listStyle));
    archives->setItemDelegate(new RowWidgetDelegate(archives));
    keepRoomForWholeRows();
    connect(archives, &QListWidget::itemClicked, this, &ArchiveView::archiveClicked);
    connect(archives->model(), &QAbstractItemModel::rowsInserted, this, &ArchiveView::changed);
    connect(archives->model(), &QAbstractItemModel::rowsRemoved, this, &ArchiveView::changed);
    connect(archives->model(), &QAbstractItemModel::modelReset, this, &ArchiveView::changed);
    items = createItemView(QStringLiteral("itemList"));
    ItemModel *model = items->items();
    connect(model, &QAbstractItemModel::rowsInserted, this, &ArchiveView::changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ArchiveView::changed);
    connect(model, &QAbstractItemModel::modelReset, this, &ArchiveView::changed);
}

// A row's time is its widest line. The list keeps room for it beside the scroll bar that a long
// list shows, rather than cutting off its last digits.
void ArchiveView::keepRoomForWholeRows()
{
    ArchivesListItem widestRow;
    auto record = ArchiveRecordPtr::create();
    record->setLastTime(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)));
    widestRow.setRecord(record);
    archives->setMinimumWidth(widestRow.minimumSizeHint().width() +
                              archives->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                              2 * archives->frameWidth());
}

ArchiveView::~ArchiveView()
{
    // The lists empty their models as they are destroyed, after this view has stopped being
    // one: it must no longer hear of it.
    disconnect(archives->model(), nullptr, this, nullptr);
    disconnect(items->items(), nullptr, this, nullptr);
    delete ui;
}

ItemListView *ArchiveView::createItemView(const QString &name)
{
    auto *view = new ItemListView(ui->frameItems);
    view->setObjectName(name);
    ui->layItems->addWidget(view);
    connect(view, &ItemListView::itemRenamed, this, &ArchiveView::refreshArchiveRow);
    return view;
}

ItemListView *ArchiveView::addItemView(const QString &name)
{
    ItemListView *view = createItemView(name);
    view->hide();
    return view;
}

QListWidget *ArchiveView::archiveList() const
{
    return archives;
}

ItemListView *ArchiveView::itemList() const
{
    return items;
}

QLineEdit *ArchiveView::searchField() const
{
    return ui->edSearch;
}

QCheckBox *ArchiveView::everywhereBox() const
{
    return ui->cbAllArchives;
}

void ArchiveView::setCatalogue(VaultCatalogue &catalogue)
{
    vaultCatalogue = &catalogue;
    connect(&catalogue, &VaultCatalogue::locked, this, &ArchiveView::rememberListedArchive);
    connect(&catalogue, &VaultCatalogue::archivesCleared, this, &ArchiveView::clear);
    connect(&catalogue, &VaultCatalogue::archivesReset, this, &ArchiveView::showArchives);
}

void ArchiveView::rememberListedArchive()
{
    listedBeforeLock = current.record ? current.file : QString();
}

void ArchiveView::showArchives()
{
    const QPointer<ArchiveView> alive(this);
    const int fill = ++fillCount;
    clearArchiveRows();
    const QList<ArchiveRecordPtr> records = vaultCatalogue->pcArchives();
    for (int first = 0; first < records.size(); first += rowsPerStep) {
        if (!alive || fill != fillCount)
            return;
        QList<QWidget *> rows;
        for (const ArchiveRecordPtr &record : records.mid(first, rowsPerStep))
            rows << newArchiveRow(record);
        ListRows::appendRows(archives, rows, archiveRowHeight);
        // Lets a long list grow visibly instead of freezing the window.
        QCoreApplication::processEvents();
    }
    if (!alive || fill != fillCount)
        return;
    const QString listed = std::exchange(listedBeforeLock, QString());
    if (QListWidgetItem *entry = listed.isEmpty() ? nullptr : archiveEntryOf(listed)) {
        archives->setCurrentItem(entry);
        emit archiveClicked(entry);
    }
}

VaultCatalogue &ArchiveView::catalogue() const
{
    return *vaultCatalogue;
}

const ArchiveView::Selection &ArchiveView::selection() const
{
    return current;
}

void ArchiveView::setSelection(const Selection &selection)
{
    items->items()->clear();
    current = selection;
    emit changed();
}

void ArchiveView::clearSelection()
{
    setSelection({});
}

bool ArchiveView::archiveSelected(const QString &title)
{
    if (QFileInfo::exists(current.file))
        return true;
    UserPrompt::critical(window(), title, QStringLiteral("请首先选择一个文件夹"));
    return false;
}

void ArchiveView::clear()
{
    clearSelection();
    clearArchiveRows();
}

void ArchiveView::clearArchiveRows()
{
    archives->clear();
}

void ArchiveView::appendArchiveRow(const ArchiveRecordPtr &record)
{
    ListRows::appendRows(archives, {newArchiveRow(record)}, archiveRowHeight);
}

ArchivesListItem *ArchiveView::newArchiveRow(const ArchiveRecordPtr &record)
{
    auto *row = new ArchivesListItem(archives);
    row->setRecord(record);
    connect(row, &ArchivesListItem::renameItem, this, &ArchiveView::renameArchiveRequested);
    connect(row, &ArchivesListItem::deleteItem, this, &ArchiveView::deleteArchiveRequested);
    connect(row, &ArchivesListItem::compressItem, this, &ArchiveView::compressArchiveRequested);
    connect(row, &ArchivesListItem::restoreItem, this, &ArchiveView::restoreArchiveRequested);
    connect(row, &ArchivesListItem::exportItem, this, &ArchiveView::exportArchiveRequested);
    return row;
}

ArchivesListItem *ArchiveView::archiveRow(QListWidgetItem *entry) const
{
    return ListRows::rowOf<ArchivesListItem>(archives, entry);
}

ArchivesListItem *ArchiveView::currentArchiveRow() const
{
    return archiveRow(archives->currentItem());
}

void ArchiveView::removeCurrentArchiveRow()
{
    ListRows::removeEntry(archives, archives->currentItem());
}

QListWidgetItem *ArchiveView::archiveEntryOf(const QString &path) const
{
    for (int i = 0; i < archives->count(); ++i) {
        const ArchivesListItem *row = archiveRow(archives->item(i));
        if (row && catalogue().filePath(row->record()->fileName()) == path)
            return archives->item(i);
    }
    return nullptr;
}

void ArchiveView::refreshArchiveRow(const QString &path)
{
    ArchivesListItem *row = archiveRow(archiveEntryOf(path));
    if (!row)
        return;
    const ArchiveRecordPtr record = row->record();
    if (const std::optional<ItemStore::Summary> summary =
            vaultCatalogue->store(record->fileName())->summary()) {
        record->setSize(summary->size);
        record->setLastTime(summary->lastTime);
        record->setItemCount(summary->itemCount.value_or(record->itemCount()));
    }
    row->refresh();
}

void ArchiveView::refreshListedArchive()
{
    refreshArchiveRow(current.file);
}

void ArchiveView::appendItemById(int itemId)
{
    const std::optional<ItemRecord> record =
        current.store ? current.store->record(itemId) : std::nullopt;
    items->items()->append({record.value_or(ItemRecord()), current.store});
    refreshListedArchive();
}
