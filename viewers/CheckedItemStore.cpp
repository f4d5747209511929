#include "CheckedItemStore.h"

#include "CommonUtils.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"

namespace {
// What the archive holds of one item, read in one opening of the file.
struct StoredItem
{
    bool opened = false;
    bool listed = false;
    bool hasContent = false;
    QString name;
    QString image;
    QString content;

    bool holds(const QString &text) const { return listed && hasContent && content == text; }
};

StoredItem readBack(const QString &path, const QString &key, int itemId)
{
    StoredItem item;
    SqliteDatabase database;
    if (!database.open(path, key))
        return item;
    item.opened = true;
    SqliteWrapper wrapper(&database);
    const QString where = QStringLiteral(" where ItemID=") + QString::number(itemId);
    if (wrapper.execute(QStringLiteral("select ItemName,ItemImage from ItemLists") + where) &&
        wrapper.next()) {
        item.listed = true;
        item.name = wrapper.value(0).toString();
        item.image = wrapper.value(1).toString();
    }
    if (wrapper.execute(QStringLiteral("select Item from ItemContents") + where) &&
        wrapper.next()) {
        item.hasContent = true;
        const QVariant value = wrapper.value(0);
        // The same reading as the item store's: bytes are taken as UTF-8.
        item.content = value.type() == QVariant::ByteArray ? QString::fromUtf8(value.toByteArray())
                                                           : value.toString();
    }
    return item;
}
} // namespace

bool CheckedItemStore::updateText(const QString &path, const QString &key, int itemId,
                                  const QString &text)
{
    CommonUtils::updateItemText(path, key, itemId, text);
    return readBack(path, key, itemId).holds(text);
}

bool CheckedItemStore::rewriteEntry(const QString &path, const QString &key, int itemId,
                                    const QString &name, const QString &image,
                                    const QString &content)
{
    CommonUtils::setItemName(path, key, itemId, name);
    CommonUtils::setItemImage(path, key, itemId, image);
    CommonUtils::updateItemText(path, key, itemId, content);
    const StoredItem stored = readBack(path, key, itemId);
    return stored.holds(content) && stored.name == name && stored.image == image;
}

// Both rows must be gone: the store deletes them one after the other.
bool CheckedItemStore::deleteItem(const QString &path, const QString &key, int itemId)
{
    if (!CommonUtils::deleteItem(path, key, itemId))
        return false;
    const StoredItem stored = readBack(path, key, itemId);
    return stored.opened && !stored.listed && !stored.hasContent;
}
