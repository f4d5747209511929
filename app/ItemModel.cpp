/*
 * Holds the listed items of one or more archives as a flat list and keeps it in step with single
 * changes. A listing reads every archive into new containers and swaps them in under one model
 * reset. Beside the rows it keeps two lookups, from file name to source and from store to listing
 * position, which later additions, changes and removals use to find the archive and the row.
 * Password entries also carry a search text made from their stored content, which is read again
 * whenever the item changes.
 */
#include "ItemModel.h"

#include "EntrySearchText.h"
#include "ItemStore.h"
#include "MemoryWipe.h"
#include "SizeText.h"
#include "TimeText.h"

#include <QFileInfo>

namespace {
// What the search finds the password entries of these ids by, by id.
QHash<int, QString> detailsOf(const ItemStore &store, const QVector<int> &itemIds)
{
    // The contents are held in a non-const local so that each can be wiped in place once its
    // search text is made; only that text is kept.
    QHash<int, QString> contents = store.textsOf(itemIds);
    QHash<int, QString> details;
    for (auto content = contents.begin(); content != contents.end(); ++content) {
        details.insert(content.key(), EntrySearchText::of(content.value()));
        MemoryWipe::wipe(content.value());
    }
    return details;
}

QVector<int> entryIds(const QList<ItemRecord> &records)
{
    // Other kinds are left out, so their details stay empty and they are found by name alone.
    QVector<int> ids;
    for (const ItemRecord &record : records) {
        if (record.type() == ItemKind::PasswordEntry)
            ids.append(record.itemId());
    }
    return ids;
}
} // namespace

int ItemModel::rowCount(const QModelIndex &parent) const
{
    // A row has no children, so a valid parent must report 0.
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
        // Anything below 1024 bytes is shown as 1024: an item of 300 bytes reads the same as one
        // of 1024.
        return QStringLiteral("大小：") + SizeText::of(qMax<qint64>(1024, record.size()));
    case TimeTextRole:
        return QStringLiteral("修改日期：") + TimeText::of(record.lastTime());
    case ThumbnailRole:
        // Empty for the other kinds, for which the delegate then draws the kind icon.
        return record.type() == ItemKind::Image ? record.image() : QString();
    case SearchTextRole:
        // The line break keeps a one-line search text from matching across the end of the name and
        // the start of the details.
        return shown.details.isEmpty() ? record.name()
                                       : record.name() + QLatin1Char('\n') + shown.details;
    default:
        return {};
    }
}

const ItemModel::Entry &ItemModel::entry(int row) const
{
    // The row must exist. The reference points into the list, so copy what is needed beyond the
    // next change to the model.
    return entries.at(row);
}

int ItemModel::rowOfItem(int itemId) const
{
    // Compares ids alone and returns the first match, which suits a model that lists a single
    // archive; rowOf also compares the store.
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
    // Filled aside, so the current rows stay whole and visible to the views until the reset.
    QVector<Entry> read;
    QHash<QString, Source> sources;
    QHash<const ItemStore *, int> positions;
    for (const Source &archive : archives) {
        // The size before the insertion is the position: the first store gets 0, the next 1.
        positions.insert(archive.store.get(), positions.size());
        const QList<ItemRecord> records = archive.store->items();
        const QHash<int, QString> details = detailsOf(*archive.store, entryIds(records));
        read.reserve(read.size() + records.size());
        for (const ItemRecord &record : records)
            read.append(
                {record, archive.store, archive.archiveName, details.value(record.itemId())});
        // Keyed by the file name without its folder, the form in which changes name their archive.
        sources.insert(QFileInfo(archive.store->path()).fileName(), archive);
    }
    // The three containers change together, since rowOf and insertionRow rely on their agreement.
    // The swapped-out rows, and their hold on the stores, go when this method returns, after the
    // views have been told of the reset.
    beginResetModel();
    entries.swap(read);
    listed.swap(sources);
    order.swap(positions);
    endResetModel();
}

void ItemModel::clear()
{
    list({});
}

void ItemModel::append(const Entry &entry)
{
    // Adds the row at the end without entering its archive in the lookups, so changeItem and
    // removeItem reach it only if that archive was listed.
    beginInsertRows(QModelIndex(), entries.size(), entries.size());
    entries.append(entry);
    endInsertRows();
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
    // Changes to archives that are not listed here are ignored.
    if (source == listed.cend())
        return;
    const int row = insertionRow(source->store);
    // Read before the insertion is announced, so nothing but the insertion itself happens between
    // begin and end.
    const QString details = detailsOf(*source->store, entryIds({record})).value(record.itemId());
    beginInsertRows(QModelIndex(), row, row);
    entries.insert(row, {record, source->store, source->archiveName, details});
    endInsertRows();
}

int ItemModel::insertionRow(const std::shared_ptr<ItemStore> &store) const
{
    // Searches from the end for the last row whose archive was listed no later than this one. With
    // A, B and C listed and rows A, A, C, a new item of B passes over C and gets row 2. Rows of a
    // store without a position count as -1, before all others; with no row to go after, the result
    // is 0.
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
    Entry &entry = entries[row];
    entry.record = record;
    // Whatever changed may have been the content.
    entry.details = detailsOf(*entry.store, entryIds({record})).value(record.itemId());
    // Naming no roles means that all may have changed, so a filter on the search text tests the
    // row again.
    emit dataChanged(index(row), index(row));
}

void ItemModel::removeItem(const QString &fileName, int itemId)
{
    const int row = rowOf(fileName, itemId);
    if (row < 0)
        return;
    // The archive stays in the lookups even when its last row goes, so an item added later still
    // finds its place.
    beginRemoveRows(QModelIndex(), row, row);
    entries.remove(row);
    endRemoveRows();
}
