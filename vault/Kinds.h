#ifndef KINDS_H
#define KINDS_H

#include <QMetaType>

// The kinds that archive files, the sync wire and the catalogue share. Each enumerator
// carries the number under which the kind is stored or sent; the numbers are part of the
// archive format and of the phone's protocol and never change.

// The kind of an item, stored in the ItemType column.
enum class ItemKind
{
    PasswordEntry = 1,
    PlainText = 2,
    Image = 3,
    WordDocument = 4,
    Spreadsheet = 5,
    OtherFile = 6
};

// The kind of an archive, sent as the phone's ArchiveType.
enum class ArchiveKind
{
    Password = 0,
    Document = 1,
    Photo = 2,
    Sound = 3,
    Other = 4
};

// The comparison of the phone's and the desktop's archive of one file name.
enum class CompareResult
{
    Same = 0,
    PhoneOnly = 1,
    PcOnly = 2,
    PhoneNewer = 3,
    PcNewer = 4
};

// The direction of one pending transfer.
enum class SyncOperation
{
    None = 0,
    PhoneToPc = 1,
    PcToPhone = 2
};

Q_DECLARE_METATYPE(SyncOperation)

// The stored or sent number of a kind.
template <typename Kind> constexpr int kindNumber(Kind kind)
{
    return static_cast<int>(kind);
}

// A stored item kind; a number of no known kind is read as "any other file", which is how
// such an item is shown and opened.
constexpr ItemKind itemKindFromNumber(int number)
{
    return number >= kindNumber(ItemKind::PasswordEntry) &&
                   number <= kindNumber(ItemKind::OtherFile)
               ? static_cast<ItemKind>(number)
               : ItemKind::OtherFile;
}

// A received archive kind; a number of no known kind is read as "other", which is how such an
// archive is shown.
constexpr ArchiveKind archiveKindFromNumber(int number)
{
    return number >= kindNumber(ArchiveKind::Password) && number <= kindNumber(ArchiveKind::Other)
               ? static_cast<ArchiveKind>(number)
               : ArchiveKind::Other;
}

// A sent or stored direction; a number of no known direction is read as no transfer.
constexpr SyncOperation syncOperationFromNumber(int number)
{
    return number == kindNumber(SyncOperation::PhoneToPc) ||
                   number == kindNumber(SyncOperation::PcToPhone)
               ? static_cast<SyncOperation>(number)
               : SyncOperation::None;
}

#endif // KINDS_H
