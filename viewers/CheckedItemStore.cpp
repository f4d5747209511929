#include "CheckedItemStore.h"

#include "CommonUtils.h"

bool CheckedItemStore::updateText(const QString &path, const QString &key, int itemId,
                                  const QString &text)
{
    return CommonUtils::updateItemText(path, key, itemId, text);
}

bool CheckedItemStore::rewriteEntry(const QString &path, const QString &key, int itemId,
                                    const QString &name, const QString &image,
                                    const QString &content)
{
    return CommonUtils::rewriteEntry(path, key, itemId, name, image, content);
}

bool CheckedItemStore::deleteItem(const QString &path, const QString &key, int itemId)
{
    return CommonUtils::deleteItem(path, key, itemId);
}
