#ifndef ARCHIVEREKEY_H
#define ARCHIVEREKEY_H

#include "ArchiveKey.h"

#include <QString>

class SqliteWrapper;

// Re-encrypting an archive under another key. The archive is never rewritten where it lies:
// SQLCipher exports it into a new file under the new key, and only a new file that opens and
// passes SQLite's check takes the old one's place, in one rename. Until then the old file is
// left as it was, byte for byte, whatever fails (a full disk, a crash, a kill).
class ArchiveRekey
{
public:
    // Writes the archive at sourcePath (opened with key) into the new file targetPath under
    // newKey, readable by the owner only and on disk when this returns. The header fields that
    // SQLCipher's export leaves out (user version, application id) are carried over. False when
    // a key is empty, targetPath exists, any step fails or the copy came out in clear;
    // targetPath is then not left behind.
    static bool exportCopy(const QString &sourcePath, const ArchiveKey &key,
                           const QString &targetPath, const ArchiveKey &newKey);
    // Re-encrypts the archive at path from key to newKey through a hidden sibling
    // (exportPath). False leaves the archive at path as it was.
    static bool reencrypt(const QString &path, const ArchiveKey &key, const ArchiveKey &newKey);

    // The hidden sibling an archive is exported into: "." + file name + exportSuffix. The vault
    // scan skips it; one left by a killed run is stale.
    static QString exportPath(const QString &path);
    static const QString exportSuffix;

private:
    static bool exportInto(const QString &sourcePath, const ArchiveKey &key,
                           const QString &targetPath, const ArchiveKey &newKey);
    static bool copyHeaderFields(SqliteWrapper &wrapper);
};

#endif // ARCHIVEREKEY_H
