/*
 * Chooses which file a download reads: the vault file itself, or a temporary re-encrypted copy
 * that lives as long as this object, so sending must end before it is destroyed.
 */
#include "OutgoingArchive.h"

#include "ArchiveRekey.h"

#include <QFile>
#include <QUuid>

OutgoingArchive::OutgoingArchive(const QString &vaultPath) : vaultPath(vaultPath) {}

OutgoingArchive::~OutgoingArchive()
{
    if (!copyPath.isEmpty())
        QFile::remove(copyPath);
}

bool OutgoingArchive::copyForPhone(const ArchiveKey &desktopKey, const ArchiveKey &phoneKey,
                                   const QString &copyFolder)
{
    if (copyFolder.isEmpty())
        return false;
    // A name of its own, so that downloads of one archive running at once do not meet.
    const QString target = copyFolder + QLatin1Char('/') +
                           QUuid::createUuid().toString(QUuid::WithoutBraces) +
                           QStringLiteral(".dat");
    if (!ArchiveRekey::exportCopy(vaultPath, desktopKey, target, phoneKey))
        return false;
    // Recorded only after the export succeeded; until then path() names the vault file and the
    // destructor removes nothing.
    copyPath = target;
    return true;
}

QString OutgoingArchive::path() const
{
    return copyPath.isEmpty() ? vaultPath : copyPath;
}
