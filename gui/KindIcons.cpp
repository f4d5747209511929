/*
 * Maps archive and item kinds to the resource paths of their icons.
 */
#include "KindIcons.h"

#include "KindWords.h"

QString KindIcons::archiveKindIcon(ArchiveKind kind, bool active)
{
    // A kind with the word "x" gives ":/image/x.png" when active and ":/image/x_0.png" otherwise,
    // so each kind needs both pictures.
    return QStringLiteral(":/image/") + KindWords::wordOf(kind) +
           (active ? QStringLiteral(".png") : QStringLiteral("_0.png"));
}

QString KindIcons::fileKindIcon(ItemKind kind)
{
    switch (kind) {
    case ItemKind::PasswordEntry:
        return QStringLiteral(":/image/lock.png");
    case ItemKind::PlainText:
        return QStringLiteral(":/image/text.png");
    case ItemKind::Image:
        return QStringLiteral(":/image/image.png");
    case ItemKind::WordDocument:
        return QStringLiteral(":/image/word.png");
    case ItemKind::Spreadsheet:
        return QStringLiteral(":/image/excel.png");
    // Shares the generic icon below with any value not listed here.
    case ItemKind::OtherFile:
        break;
    }
    return QStringLiteral(":/image/file.png");
}
