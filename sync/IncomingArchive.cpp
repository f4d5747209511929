#include "IncomingArchive.h"

#include "ArchiveVersions.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"

#include <QDebug>
#include <QFileInfo>
#include <QUuid>
#include <cstdio>
#include <fcntl.h>
#include <memory>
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
    if (!storeDurably() || !isWholeArchive(key))
        return false;
    const QString targetPath = folder + QLatin1Char('/') + fileName;
    // The archive it replaces stays as a version; without that the upload does not replace it.
    if (!removeStaleJournal(targetPath) || !ArchiveVersions(folder).keep(fileName))
        return false;
    // One rename replaces the old archive, so the vault never lacks it.
    if (std::rename(QFile::encodeName(file.fileName()).constData(),
                    QFile::encodeName(targetPath).constData()) != 0) {
        qDebug() << "cannot delete" << targetPath;
        return false;
    }
    replaced = true;
    return syncFolder();
}

QString IncomingArchive::newReceiveName()
{
    return QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces) +
           QStringLiteral(".part");
}

// The description row and SQLite's own check of every page: a file cut off or made of
// other bytes fails one of them, whatever the phone claimed.
bool IncomingArchive::isWholeArchive(const QString &key) const
{
    SqliteDatabase database;
    if (!database.open(file.fileName(), key, QString(), false,
                       QStringLiteral("QSQLITE_OPEN_READONLY")))
        return false;
    // The wrapper must be gone before the database closes.
    auto wrapper = std::make_unique<SqliteWrapper>(&database);
    return wrapper->execute(QStringLiteral("select archivesname from archivesInfo")) &&
           wrapper->next() && wrapper->execute(QStringLiteral("PRAGMA quick_check")) &&
           wrapper->next() && wrapper->value(0).toString() == QLatin1String("ok");
}

// On disk before the rename, so that a crash right after it cannot leave the archive's name
// on a file whose bytes were never written.
bool IncomingArchive::storeDurably()
{
    const bool stored = file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    return stored;
}

// SQLite would take a journal left beside the old archive for one of the new file and roll
// its pages back into it.
bool IncomingArchive::removeStaleJournal(const QString &targetPath) const
{
    const QString journal = targetPath + QStringLiteral("-journal");
    return !QFileInfo::exists(journal) || QFile::remove(journal);
}

// Makes the rename itself last.
bool IncomingArchive::syncFolder() const
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return synced;
}
