#include "IncomingArchive.h"

#include "ArchiveFormat.h"
#include "ArchiveRekey.h"
#include "ArchiveVersions.h"
#include "ChunkText.h"
#include "DurableFile.h"
#include "VaultLeftovers.h"

#include <QDebug>
#include <QFileInfo>
#include <QUuid>

IncomingArchive::IncomingArchive(const QString &vaultFolder)
    : vaultFolder(vaultFolder), file(vaultFolder + QLatin1Char('/') + newReceiveName())
{
}

// The file that replaced the archive is no longer under its hidden name: what is left there
// is what did not. Closed first: on a full disk the close fails to write, and QFile::remove
// refuses a file whose own close failed.
IncomingArchive::~IncomingArchive()
{
    file.close();
    file.remove();
    if (!rekeyedPath.isEmpty())
        QFile::remove(rekeyedPath);
}

bool IncomingArchive::create()
{
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

bool IncomingArchive::append(const std::string &base64)
{
    return ChunkText::decode(base64, decoded) && file.write(decoded) == decoded.size();
}

bool IncomingArchive::check(const ArchiveKey &phoneKey, const ArchiveKey &desktopKey)
{
    // The description row and SQLite's own check of every page: a file cut off or made of
    // other bytes fails one of them, whatever the phone claimed.
    if (!storeDurably() || !ArchiveFormat::isWholeArchive(file.fileName(), phoneKey))
        return false;
    checkedPath = underDesktopKey(phoneKey, desktopKey);
    return !checkedPath.isEmpty();
}

bool IncomingArchive::place(const QString &fileName)
{
    if (checkedPath.isEmpty())
        return false;
    const QString targetPath = vaultFolder + QLatin1Char('/') + fileName;
    // The archive it replaces stays as a version; without that the upload does not replace it.
    if (!ArchiveFormat::removeStaleJournal(targetPath) ||
        !ArchiveVersions(vaultFolder).keep(fileName))
        return false;
    // One rename replaces the old archive, so the vault never lacks it.
    const bool replaced = DurableFile::replace(checkedPath, targetPath);
    if (!replaced)
        qDebug() << "cannot delete" << targetPath;
    return replaced;
}

QString IncomingArchive::newReceiveName()
{
    return QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces) +
           VaultLeftovers::receiveSuffix;
}

// The file that takes the archive's place: the received one when the phone's key is the
// desktop's, else a copy re-encrypted with the desktop's key beside it (private and on disk),
// which must pass the same checks under that key. Empty when the copy fails them.
QString IncomingArchive::underDesktopKey(const ArchiveKey &phoneKey, const ArchiveKey &desktopKey)
{
    if (phoneKey == desktopKey)
        return file.fileName();
    rekeyedPath = ArchiveRekey::exportPath(file.fileName());
    if (ArchiveRekey::exportCopy(file.fileName(), phoneKey, rekeyedPath, desktopKey) &&
        ArchiveFormat::isWholeArchive(rekeyedPath, desktopKey))
        return rekeyedPath;
    return QString();
}

// On disk before the rename, so that a crash right after it cannot leave the archive's name
// on a file whose bytes were never written.
bool IncomingArchive::storeDurably()
{
    const bool stored = DurableFile::sync(file);
    file.close();
    return stored;
}
