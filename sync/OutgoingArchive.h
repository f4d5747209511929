#ifndef OUTGOINGARCHIVE_H
#define OUTGOINGARCHIVE_H

#include "ArchiveKey.h"

#include <QString>

// An archive file on its way to the phone. The phone keeps its archives under the setting's key:
// when that is not the desktop's, the phone is sent a copy re-encrypted with it, made in a
// private folder and removed again when the download ends, however it ends.
class OutgoingArchive
{
public:
    explicit OutgoingArchive(const QString &vaultPath);
    // Removes the copy, if one was made.
    ~OutgoingArchive();
    OutgoingArchive(const OutgoingArchive &) = delete;
    OutgoingArchive &operator=(const OutgoingArchive &) = delete;

    // Makes the copy under phoneKey, from the archive under desktopKey, in copyFolder (readable
    // by the owner only). False when that fails; no copy is then left.
    bool copyForPhone(const ArchiveKey &desktopKey, const ArchiveKey &phoneKey,
                      const QString &copyFolder);
    // The file to send: the copy once made, the vault file otherwise.
    QString path() const;

private:
    const QString vaultPath;
    QString copyPath;
};

#endif // OUTGOINGARCHIVE_H
