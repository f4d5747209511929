#ifndef ITEMMODEL_H
#define ITEMMODEL_H

#include "ItemRecord.h"

#include <QAbstractListModel>
#include <QHash>
#include <QVector>
#include <memory>

class ItemStore;

// The items of a list: records of one archive, or of every archive for the search of all of
// them, each naming the archive it belongs to. What the search finds a password entry by
// beside its name (EntrySearchText) is read with the entry, so that typing reads nothing. Once
// listed, the rows follow the catalogue's announcements of the listed archives' items
// (VaultCatalogue), so they stay what the archives hold. Rows change only through this interface,
// so the views see every change at once.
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
        // The name, and for a password entry its details.
        SearchTextRole,
    };

    struct Entry
    {
        ItemRecord record;
        // The open store of the item's archive.
        std::shared_ptr<ItemStore> store;
        // Set only where items of several archives are listed together.
        QString archiveName = {};
        // A password entry's user name, address and notes.
        QString details = {};
    };

    // An archive to list: its open store and, where items of several archives are listed
    // together, its name.
    struct Source
    {
        std::shared_ptr<ItemStore> store;
        QString archiveName = {};
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const Entry &entry(int row) const;
    // The row of the item with that id; -1 when none.
    int rowOfItem(int itemId) const;
    // Lists every item of each archive, in order, each archive's in id order; an archive that
    // does not open lists none. The rows follow these archives from then on.
    void list(const QVector<Source> &archives);
    void clear();
    void append(const Entry &entry);

public slots:
    // The catalogue's announcements; an archive that is not listed here is no concern.
    void addItem(const QString &fileName, const ItemRecord &record);
    void changeItem(const QString &fileName, const ItemRecord &record);
    void removeItem(const QString &fileName, int itemId);

private:
    // The row of the item of that archive; -1 when none.
    int rowOf(const QString &fileName, int itemId) const;
    // Where a new item of the archive of that store goes.
    int insertionRow(const std::shared_ptr<ItemStore> &store) const;

    QVector<Entry> entries;
    // The listed archives by file name, and the order they were listed in by store.
    QHash<QString, Source> listed;
    QHash<const ItemStore *, int> order;
};

#endif // ITEMMODEL_H
