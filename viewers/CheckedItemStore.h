#ifndef CHECKEDITEMSTORE_H
#define CHECKEDITEMSTORE_H

#include "ArchiveKey.h"

#include <QString>

// Changes to existing items that tell whether they took effect: a viewer must not close as if
// stored while the user's text exists nowhere else.
class CheckedItemStore
{
public:
    static bool updateText(const QString &path, const ArchiveKey &key, int itemId,
                           const QString &text);
    // Name, picture text and content of a password entry, all or nothing.
    static bool rewriteEntry(const QString &path, const ArchiveKey &key, int itemId,
                             const QString &name, const QString &image, const QString &content);
    static bool deleteItem(const QString &path, const ArchiveKey &key, int itemId);
};

#endif // CHECKEDITEMSTORE_H
