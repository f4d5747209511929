#include "IncomingArchive.h"

#include "ArchiveFormat.h"
#include "ArchiveRekey.h"
#include "ArchiveVersions.h"
#include "ArrivingFile.h"
#include "ChunkText.h"
#include "DurableFile.h"
#include "VaultLeftovers.h"

#include <QDebug>
#include <QFileInfo>
#include <QUuid>

namespace {
// How much arrives between two writes, and so between two hand-overs to the early check: few
// system calls, and the check never far behind.
const int writeBlock = 256 * 1024;
// The check keeps a bit for each page of the size it is told: a size past any archive's is not
// taken, so that a phone's claim costs at most a few MiB.
const qint64 largestAnnouncedSize = qint64(16) << 30;
} // namespace

IncomingArchive::IncomingArchive(const QString &vaultFolder)
    : vaultFolder(vaultFolder), file(vaultFolder + QLatin1Char('/') + newReceiveName())
{
}

// The file that replaced the archive is no longer under its hidden name: what is left there
// is what did not. Closed first: on a full disk the close fails to write, and QFile::remove
// refuses a file whose own close failed.
IncomingArchive::~IncomingArchive()
{
    finishEarlyCheck();
    file.close();
    file.remove();
    if (!rekeyedPath.isEmpty())
        QFile::remove(rekeyedPath);
}

// Unbuffered: the blocks are written as they are, without another copy.
bool IncomingArchive::create()
{
    pending.reserve(writeBlock);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered);
}

void IncomingArchive::checkWhileArriving(const ArchiveKey &phoneKey, qint64 announcedSize)
{
    if (announcedSize <= 0 || announcedSize > largestAnnouncedSize || !ArrivingFile::vfsName() ||
        earlyCheck.joinable())
        return;
    arriving = std::make_unique<ArrivingFile>(announcedSize);
    const QString path = file.fileName();
    earlyCheck = std::thread([this, path, phoneKey] {
        ArrivingFile::readOnThisThread(arriving.get());
        earlyVerdict = ArchiveFormat::isWholeArchive(path, phoneKey, ArrivingFile::vfsName());
        ArrivingFile::readOnThisThread(nullptr);
    });
}

bool IncomingArchive::append(const std::string &base64)
{
    if (!ChunkText::append(base64, pending))
        return false;
    if (pending.size() < writeBlock)
        return true;
    if (!writePending())
        return false;
    if (arriving)
        publish(false);
    return true;
}

// The system starts putting each block on disk as soon as it is written, so that little is
// left for the sync after the last chunk.
bool IncomingArchive::writePending()
{
    const qint64 start = file.pos();
    if (file.write(pending) != pending.size())
        return false;
    pending.resize(0); // keeps its room: it was reserved
    DurableFile::startWriting(file, start, file.pos() - start);
    return true;
}

// What has been written reaches the early check; once ended, its reads no longer wait.
void IncomingArchive::publish(bool ended)
{
    arriving->arrivedUpTo(file.pos());
    if (ended)
        arriving->end();
}

void IncomingArchive::finishEarlyCheck()
{
    if (!earlyCheck.joinable())
        return;
    arriving->end();
    earlyCheck.join();
}

bool IncomingArchive::check(const ArchiveKey &phoneKey, const ArchiveKey &desktopKey)
{
    if (!storeDurably() || !isWhole(phoneKey))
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
    // The versions are pruned once the phone has its answer.
    if (!ArchiveFormat::removeStaleJournal(targetPath) ||
        !ArchiveVersions(vaultFolder).keepUnpruned(fileName))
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

// The description row and SQLite's own check of every page: a file cut off or made of other
// bytes fails one of them, whatever the phone claimed. The early check read the file as it is
// only when the file has the size it was told; a failure there is checked again, so that only the
// ordinary check ever refuses a file.
bool IncomingArchive::isWhole(const ArchiveKey &phoneKey)
{
    finishEarlyCheck();
    const bool readAsItIs =
        arriving && QFileInfo(file.fileName()).size() == arriving->announcedSize();
    return (readAsItIs && earlyVerdict) || ArchiveFormat::isWholeArchive(file.fileName(), phoneKey);
}

// On disk before the rename, so that a crash right after it cannot leave the archive's name
// on a file whose bytes were never written. The early check reads the end of the file while it
// is put on disk.
bool IncomingArchive::storeDurably()
{
    const bool flushed = writePending();
    if (flushed && arriving)
        publish(true);
    const bool stored = flushed && DurableFile::sync(file);
    file.close();
    return stored;
}
