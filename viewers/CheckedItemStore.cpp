#include "CheckedItemStore.h"

#include "CommonUtils.h"
#include "ItemRecord.h"

namespace {
// The item's directory row; an id of -1 when the archive gave none.
ItemRecord storedRecord(const QString &path, const QString &key, int itemId)
{
    ItemRecord record;
    CommonUtils::readItemRecord(path, key, itemId, record);
    return record;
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

// The deletion opened the archive a moment ago, so a directory row that can no longer be
// read means the item is gone.
bool CheckedItemStore::deleteItem(const QString &path, const QString &key, int itemId)
{
    return CommonUtils::deleteItem(path, key, itemId) &&
           storedRecord(path, key, itemId).itemId() != itemId;
}
