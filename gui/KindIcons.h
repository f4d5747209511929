#ifndef KINDICONS_H
#define KINDICONS_H

#include "Kinds.h"

#include <QString>

// The resource paths of the icons that stand for archive and item kinds.
class KindIcons
{
public:
    // active false gives the dimmed variant.
    static QString archiveKindIcon(ArchiveKind kind, bool active);
    static QString fileKindIcon(ItemKind kind);
};

#endif // KINDICONS_H
