#ifndef ADDEDITEM_H
#define ADDEDITEM_H

#include "ItemRecord.h"

#include <optional>

// The id of an item an add stored, -1 when it stored nothing: tests set up and compare ids.
inline int addedItemId(const std::optional<ItemRecord> &added)
{
    return added ? added->itemId() : -1;
}

#endif // ADDEDITEM_H
