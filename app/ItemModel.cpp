#include "ItemModel.h"

#include "ItemStore.h"
#include "TimeText.h"

// The whole listing is read before the event loop runs again: a query left open would keep the
// archive read-locked, and every change to it meanwhile would wait for the busy timeout and
// fail.
QVector<ItemModel::Entry> ItemModel::entriesOf(const std::shared_ptr<ItemStore> &store)
{
    QVector<Entry> entries;
    const QList<ItemRecord> records = store->items();
    entries.reserve(records.size());
    for (const ItemRecord &record : records)
        entries.append({record, store});
    return entries;
}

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
        return QStringLiteral("大小：%1k").arg(qMax<qint64>(1, record.size() / 1024));
    case TimeTextRole:
        return QStringLiteral("修改日期：") + TimeText::of(record.lastTime());
    case ThumbnailRole:
        return record.type() == ItemKind::Image ? record.image() : QString();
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

void ItemModel::reset(const QVector<Entry> &newEntries)
{
    beginResetModel();
    entries = newEntries;
    endResetModel();
}

void ItemModel::clear()
{
    reset({});
}

void ItemModel::append(const Entry &entry)
{
    beginInsertRows(QModelIndex(), entries.size(), entries.size());
    entries.append(entry);
    endInsertRows();
}

void ItemModel::setRecord(int row, const ItemRecord &record)
{
    entries[row].record = record;
    emit dataChanged(index(row), index(row));
}

void ItemModel::remove(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    entries.remove(row);
    endRemoveRows();
}
