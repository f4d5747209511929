/*
 * Builds a fresh ItemStore from path and key for each call and reduces its result to success or
 * failure.
 */
#include "CheckedItemStore.h"

#include "ItemStore.h"

bool CheckedItemStore::updateText(const QString &path, const ArchiveKey &key, int itemId,
                                  const QString &text)
{
    // Only the presence of a result counts; the value inside it is dropped.
    return ItemStore(path, key).updateText(itemId, text).has_value();
}

bool CheckedItemStore::rewriteEntry(const QString &path, const ArchiveKey &key, int itemId,
                                    const QString &name, const QString &image,
                                    const QString &content)
{
    return ItemStore(path, key).rewriteEntry(itemId, name, image, content).has_value();
}

bool CheckedItemStore::deleteItem(const QString &path, const ArchiveKey &key, int itemId)
{
    return ItemStore(path, key).remove(itemId);
}
