/*
 * Holds the shared records in a vector and builds each text when a view asks for it, so no stored
 * text can go stale. Changes to the rows are wrapped in the begin and end calls that Qt requires,
 * which keeps the attached views in step. Changes by file name find their row with rowOfFile() and
 * do nothing when there is none.
 */
#include "ArchiveModel.h"

#include "SizeText.h"
#include "TimeText.h"

int ArchiveModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : rows.size();
}

QVariant ArchiveModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size())
        return {};
    const ArchiveRecord &record = *rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // One arg() call, so a "%2" inside the name stays text.
        return QStringLiteral("%1  (%2个文件)")
            .arg(record.name(), QString::number(record.itemCount()));
    case Qt::ToolTipRole:
        // The row elides a long name; its tool tip shows it whole.
        return record.name();
    case KindRole:
        return int(record.type());
    case FileNameRole:
        return record.fileName();
    case SizeTextRole:
        return QStringLiteral("大小：") + SizeText::of(record.size());
    case TimeTextRole:
        return QStringLiteral("修改日期：") + TimeText::of(record.lastTime());
    default:
        return {};
    }
}

ArchiveRecordPtr ArchiveModel::record(int row) const
{
    // An invalid index has row -1, so a caller may pass the row of a missing current index and
    // gets a null record.
    return row >= 0 && row < rows.size() ? rows.at(row) : ArchiveRecordPtr();
}

const QVector<ArchiveRecordPtr> &ArchiveModel::records() const
{
    return rows;
}

int ArchiveModel::rowOfFile(const QString &fileName) const
{
    for (int row = 0; row < rows.size(); ++row) {
        if (rows.at(row)->fileName() == fileName)
            return row;
    }
    return -1;
}

void ArchiveModel::reset(const QList<ArchiveRecordPtr> &records)
{
    beginResetModel();
    rows = records.toVector();
    endResetModel();
}

void ArchiveModel::clear()
{
    reset({});
}

void ArchiveModel::append(const ArchiveRecordPtr &record)
{
    // Both numbers are the size before the append: with 3 rows the new one is row 3.
    beginInsertRows(QModelIndex(), rows.size(), rows.size());
    rows.append(record);
    endInsertRows();
}

void ArchiveModel::refreshFile(const QString &fileName)
{
    // Nothing is copied here, since the record is shared: the signal makes the views read it
    // again.
    const int row = rowOfFile(fileName);
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}

void ArchiveModel::removeFile(const QString &fileName)
{
    const int row = rowOfFile(fileName);
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    rows.removeAt(row);
    endRemoveRows();
}
