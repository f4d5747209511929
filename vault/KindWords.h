#ifndef KINDWORDS_H
#define KINDWORDS_H

#include "Kinds.h"

#include <QString>

// The words for kinds: an archive's kind as its description row stores it ("photo"), and the
// kind of item a file name's suffix makes.
class KindWords
{
public:
    // An unknown word reads as ArchiveKind::Other.
    static ArchiveKind archiveKindOf(const QString &word);
    static QString wordOf(ArchiveKind kind);
    static ItemKind fileKindOf(const QString &fileName);
};

#endif // KINDWORDS_H
