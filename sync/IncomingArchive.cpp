#include "IncomingArchive.h"

#include "ArchiveFormat.h"
#include "ArchiveVersions.h"
#include "DurableFile.h"

#include <QDebug>
#include <QFileInfo>
#include <QUuid>
#include <unistd.h>

IncomingArchive::IncomingArchive(const QString &vaultFolder)
    : folder(vaultFolder), file(vaultFolder + QLatin1Char('/') + newReceiveName())
{
}

IncomingArchive::~IncomingArchive()
{
    file.close();
    if (!replaced)
        file.remove();
}

bool IncomingArchive::create()
{
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

bool IncomingArchive::append(const std::string &base64)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(QByteArray::fromRawData(base64.data(), int(base64.size())),
                                       QByteArray::AbortOnBase64DecodingErrors);
    return decoded && file.write(decoded.decoded) == decoded.decoded.size();
}

bool IncomingArchive::replace(const QString &fileName, const QString &key)
{
    // The description row and SQLite's own check of every page: a file cut off or made of
    // other bytes fails one of them, whatever the phone claimed.
    if (!storeDurably() || !ArchiveFormat::isWholeArchive(file.fileName(), key))
        return false;
    const QString targetPath = folder + QLatin1Char('/') + fileName;
    // The archive it replaces stays as a version; without that the upload does not replace it.
    if (!ArchiveFormat::removeStaleJournal(targetPath) || !ArchiveVersions(folder).keep(fileName))
        return false;
    // One rename replaces the old archive, so the vault never lacks it.
    replaced = DurableFile::replace(file.fileName(), targetPath);
    if (!replaced)
        qDebug() << "cannot delete" << targetPath;
    return replaced;
}

QString IncomingArchive::newReceiveName()
{
    return QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces) +
           QStringLiteral(".part");
}

// On disk before the rename, so that a crash right after it cannot leave the archive's name
// on a file whose bytes were never written.
bool IncomingArchive::storeDurably()
{
    const bool stored = file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    return stored;
}
