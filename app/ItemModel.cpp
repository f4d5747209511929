#include "ItemModel.h"

#include "EntrySearchText.h"
#include "ItemStore.h"
#include "MemoryWipe.h"
#include "SizeText.h"
#include "TimeText.h"

#include <QFileInfo>

int ItemModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : entries.size();
}

QVariant ItemModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= entries.size())
        return {};
    const Entry &shown = entries.at(index.row());
    const ItemRecord &record = shown.record;
    switch (role) {
    case Qt::DisplayRole:
        return shown.archiveName.isEmpty()
                   ? record.name()
                   : record.name() + QStringLiteral("  [") + shown.archiveName + QLatin1Char(']');
    case NameRole:
        return record.name();
    case ItemIdRole:
        return record.itemId();
    case KindRole:
        return int(record.type());
    case SizeTextRole:
        return QStringLiteral("大小：") + SizeText::of(qMax<qint64>(1024, record.size()));
    case TimeTextRole:
        return QStringLiteral("修改日期：") + TimeText::of(record.lastTime());
    case ThumbnailRole:
        return record.type() == ItemKind::Image ? record.image() : QString();
    case SearchTextRole:
        return shown.details.isEmpty() ? record.name()
                                       : record.name() + QLatin1Char('\n') + shown.details;
    default:
        return {};
    }
}

const ItemModel::Entry &ItemModel::entry(int row) const
{
    return entries.at(row);
}

int ItemModel::rowOfItem(int itemId) const
{
    for (int row = 0; row < entries.size(); ++row) {
        if (entries.at(row).record.itemId() == itemId)
            return row;
    }
    return -1;
}

// The whole listing is read before the event loop runs again: a query left open would keep the
// archive read-locked, and every change to it meanwhile would wait for the busy timeout and
// fail.
void ItemModel::list(const QVector<Source> &archives)
{
    QVector<Entry> read;
    QHash<QString, Source> sources;
    QHash<const ItemStore *, int> positions;
    for (const Source &archive : archives) {
        positions.insert(archive.store.get(), positions.size());
        const QList<ItemRecord> records = archive.store->items();
        read.reserve(read.size() + records.size());
        for (const ItemRecord &record : records)
            read.append({record, archive.store, archive.archiveName});
        sources.insert(QFileInfo(archive.store->path()).fileName(), archive);
    }
    beginResetModel();
    entries.swap(read);
    listed.swap(sources);
    order.swap(positions);
    detailsComplete = false;
    endResetModel();
}

void ItemModel::clear()
{
    list({});
}

void ItemModel::append(const Entry &entry)
{
    beginInsertRows(QModelIndex(), entries.size(), entries.size());
    entries.append(entry);
    detailsComplete = false;
    endInsertRows();
}

namespace {
bool waitsForDetails(const ItemModel::Entry &entry)
{
    return entry.record.type() == ItemKind::PasswordEntry && !entry.detailsRead;
}
} // namespace

// No row is announced as changed: the search that asked filters the rows anew.
void ItemModel::readDetails()
{
    if (detailsComplete)
        return;
    QHash<ItemStore *, QVector<int>> waiting;
    for (int row = 0; row < entries.size(); ++row) {
        if (waitsForDetails(entries.at(row)))
            waiting[entries.at(row).store.get()].append(row);
    }
    for (auto archive = waiting.cbegin(); archive != waiting.cend(); ++archive)
        readDetailsOf(*archive.key(), archive.value());
    detailsComplete = true;
}

void ItemModel::readDetailsOf(ItemStore &store, const QVector<int> &rows)
{
    QVector<int> itemIds;
    for (const int row : rows)
        itemIds.append(entries.at(row).record.itemId());
    QHash<int, QString> contents = store.textsOf(itemIds);
    for (const int row : rows) {
        Entry &entry = entries[row];
        entry.details = EntrySearchText::of(contents.value(entry.record.itemId()));
        entry.detailsRead = true;
    }
    for (QString &content : contents)
        MemoryWipe::wipe(content);
}

// Rows of an archive are told apart from another archive's by its store.
int ItemModel::rowOf(const QString &fileName, int itemId) const
{
    const auto source = listed.constFind(fileName);
    if (source == listed.cend())
        return -1;
    for (int row = 0; row < entries.size(); ++row) {
        const Entry &each = entries.at(row);
        if (each.record.itemId() == itemId && each.store == source->store)
            return row;
    }
    return -1;
}

// The new row goes after its archive's rows, in the order the archives were listed.
void ItemModel::addItem(const QString &fileName, const ItemRecord &record)
{
    const auto source = listed.constFind(fileName);
    if (source == listed.cend())
        return;
    const int row = insertionRow(source->store);
    beginInsertRows(QModelIndex(), row, row);
    entries.insert(row, {record, source->store, source->archiveName});
    detailsComplete = false;
    endInsertRows();
}

int ItemModel::insertionRow(const std::shared_ptr<ItemStore> &store) const
{
    const int position = order.value(store.get());
    for (int row = entries.size(); row > 0; --row) {
        if (order.value(entries.at(row - 1).store.get(), -1) <= position)
            return row;
    }
    return 0;
}

void ItemModel::changeItem(const QString &fileName, const ItemRecord &record)
{
    const int row = rowOf(fileName, record.itemId());
    if (row < 0)
        return;
    entries[row].record = record;
    // Whatever changed may have been the content.
    entries[row].details.clear();
    entries[row].detailsRead = false;
    detailsComplete = false;
    emit dataChanged(index(row), index(row));
}

void ItemModel::removeItem(const QString &fileName, int itemId)
{
    const int row = rowOf(fileName, itemId);
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    entries.remove(row);
    endRemoveRows();
}
