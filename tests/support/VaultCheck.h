#ifndef VAULTCHECK_H
#define VAULTCHECK_H

#include "ArchiveKey.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// How a fault test shows that nothing was lost. Made before the test breaks something, it
// records every sound archive of the vault folder (each file that opens with the key and
// passes "PRAGMA integrity_check") with its tables and rows, and every file of the program folder
// outside the vault and temporary folders. Asked afterwards, it reports what no longer holds.
class VaultCheck
{
public:
    explicit VaultCheck(const ArchiveKey &key);

    // One line per fault: an archive that was there and no longer opens or fails
    // "PRAGMA integrity_check", or a file that appeared outside the vault and temporary
    // folders. Empty when there is none.
    QStringList faults() const;
    // The archives whose tables or rows are no longer the ones recorded.
    QStringList changedArchives() const;
    // The file names of the archives recorded.
    QStringList archives() const { return recorded.keys(); }

    // A digest of an archive's schema and of every row of its tables; empty when the file
    // does not open with key or a table cannot be read.
    static QByteArray contentDigest(const QString &path, const ArchiveKey &key);
    // The bytes of every file under folder, hidden ones too, by path relative to it.
    static QMap<QString, QByteArray> fileBytes(const QString &folder);
    // "ok", or what "PRAGMA integrity_check" (or opening the file) reported.
    static QString integrityOf(const QString &path, const ArchiveKey &key);

private:
    static QStringList filesOutsideVault();

    const ArchiveKey key;
    QMap<QString, QByteArray> recorded; // vault file name -> content digest
    QStringList outsideFiles;
};

#endif // VAULTCHECK_H
