#ifndef ITEMMODEL_H
#define ITEMMODEL_H

#include "ItemRecord.h"

#include <QAbstractListModel>
#include <QVector>
#include <memory>

class ItemStore;

// The items of a list: records of one archive, or of every archive for the search of all of
// them, each naming the archive it belongs to. Rows change only through this interface, so
// the views see every change at once.
class ItemModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        NameRole = Qt::UserRole + 1,
        ItemIdRole,
        KindRole,
        SizeTextRole,
        TimeTextRole,
        // The stored thumbnail of a photo, Base64 as the archive holds it.
        ThumbnailRole,
    };

    struct Entry
    {
        ItemRecord record;
        // The open store of the item's archive.
        std::shared_ptr<ItemStore> store;
        // Set only where items of several archives are listed together.
        QString archiveName = {};
    };

    using QAbstractListModel::QAbstractListModel;

    // Every item of the archive, in id order; none when it does not open.
    static QVector<Entry> entriesOf(const std::shared_ptr<ItemStore> &store);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const Entry &entry(int row) const;
    // The row of the item with that id; -1 when none.
    int rowOfItem(int itemId) const;
    void reset(const QVector<Entry> &entries);
    void clear();
    void append(const Entry &entry);
    void setRecord(int row, const ItemRecord &record);
    void remove(int row);

private:
    QVector<Entry> entries;
};

#endif // ITEMMODEL_H
