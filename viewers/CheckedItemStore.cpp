#include "CheckedItemStore.h"

#include "CommonUtils.h"
#include "ItemRecord.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"

namespace {
// The item's directory row; an id of -1 when the archive gave none.
ItemRecord storedRecord(const QString &path, const QString &key, int itemId)
{
    ItemRecord record;
    CommonUtils::readItemRecord(path, key, itemId, record);
    return record;
}

// True only when the archive opens and holds neither a directory row nor a content row of the
// item: the store deletes them one after the other and reports nothing when one is refused.
bool itemGone(const QString &path, const QString &key, int itemId)
{
    SqliteDatabase database;
    if (!database.open(path, key))
        return false;
    SqliteWrapper wrapper(&database);
    const QString id = QString::number(itemId);
    return wrapper.execute(QStringLiteral("select (select count(*) from ItemLists where ItemID=") +
                           id +
                           QStringLiteral(") + (select count(*) from ItemContents where ItemID=") +
                           id + QStringLiteral(")")) &&
           wrapper.next() && wrapper.value(0).toInt() == 0;
}

bool holdsText(const QString &path, const QString &key, int itemId, const QString &text)
{
    return CommonUtils::readItemText(path, key, itemId) == text;
}
} // namespace

bool CheckedItemStore::updateText(const QString &path, const QString &key, int itemId,
                                  const QString &text)
{
    CommonUtils::updateItemText(path, key, itemId, text);
    return storedRecord(path, key, itemId).itemId() == itemId && holdsText(path, key, itemId, text);
}

bool CheckedItemStore::rewriteEntry(const QString &path, const QString &key, int itemId,
                                    const QString &name, const QString &image,
                                    const QString &content)
{
    CommonUtils::setItemName(path, key, itemId, name);
    CommonUtils::setItemImage(path, key, itemId, image);
    CommonUtils::updateItemText(path, key, itemId, content);
    const ItemRecord record = storedRecord(path, key, itemId);
    return record.itemId() == itemId && record.name() == name && record.image() == image &&
           holdsText(path, key, itemId, content);
}

bool CheckedItemStore::deleteItem(const QString &path, const QString &key, int itemId)
{
    return CommonUtils::deleteItem(path, key, itemId) && itemGone(path, key, itemId);
}
