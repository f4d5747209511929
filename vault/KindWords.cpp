/*
 * Translates archive kinds to words and back through one ordered list, and sorts file names into
 * item kinds by their suffix.
 */
#include "KindWords.h"

#include "PasswordEntry.h"

#include <QFileInfo>
#include <QStringList>

namespace {
const QStringList &archiveKindWords()
{
    // A word's index is its ArchiveKind number: "photo" stands at 2, which is ArchiveKind::Photo.
    // Both directions rely on this, so a new word must go where its enumerator's number puts it.
    static const QStringList words = {QStringLiteral("password"), QStringLiteral("document"),
                                      QStringLiteral("photo"), QStringLiteral("sound"),
                                      QStringLiteral("other")};
    return words;
}
} // namespace

ArchiveKind KindWords::archiveKindOf(const QString &word)
{
    // An unknown word has no index, which reads as "other".
    return archiveKindFromNumber(archiveKindWords().indexOf(word));
}

QString KindWords::wordOf(ArchiveKind kind)
{
    return archiveKindWords().value(kindNumber(kind), QStringLiteral("other"));
}

ItemKind KindWords::fileKindOf(const QString &fileName)
{
    // Takes what follows the last dot, so "trip.old.PNG" gives "png". A name without a dot gives
    // an empty suffix, matches nothing below and ends as OtherFile.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    static const QStringList text = {"txt", "ini", "xml"};
    static const QStringList word = {"doc", "docx"};
    static const QStringList sheet = {"xls", "xlsx"};
    static const QStringList image = {"jpg", "jpeg", "png", "gif", "bmp", "tiff"};
    if (text.contains(suffix))
        return ItemKind::PlainText;
    if (suffix == PasswordEntry::suffix)
        return ItemKind::PasswordEntry;
    if (word.contains(suffix))
        return ItemKind::WordDocument;
    if (sheet.contains(suffix))
        return ItemKind::Spreadsheet;
    if (image.contains(suffix))
        return ItemKind::Image;
    return ItemKind::OtherFile;
}
