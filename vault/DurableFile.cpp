/*
 * Makes file changes outlast a crash through POSIX calls. write fills a hidden temporary made by
 * createPrivate, syncs it and hands it to replace, which renames it into place. replace and remove
 * finish by syncing the parent folder, because a name is an entry of the folder and not of the
 * file. Successful syncs and renames pass through report to one process-wide observer.
 */
#include "DurableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool DurableFile::createPrivate(const QString &path)
{
    // O_EXCL makes the call fail on whatever already has the name, a dangling link included.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

namespace {
QMutex observerLock;
DurableFile::Observer observer;
} // namespace

bool DurableFile::sync(const QString &path)
{
    // Read access is enough for fsync, and a folder cannot be opened for writing.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (synced)
        report(QStringLiteral("sync ") + path);
    return synced;
}

bool DurableFile::sync(QFile &file)
{
    // fsync covers only what the kernel holds, so Qt's own buffer has to be flushed first.
    const bool synced = file.flush() && ::fsync(file.handle()) == 0;
    if (synced)
        report(QStringLiteral("sync ") + file.fileName());
    return synced;
}

void DurableFile::startWriting(const QFile &file, qint64 offset, qint64 length)
{
    // Length 0 would mean the rest of the file.
    if (length > 0)
        ::sync_file_range(file.handle(), offset, length, SYNC_FILE_RANGE_WRITE);
}

bool DurableFile::replace(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    report(QStringLiteral("rename %1 %2").arg(from, to));
    return sync(folderOf(to));
}

void DurableFile::setObserver(Observer newObserver)
{
    QMutexLocker locker(&observerLock);
    observer = std::move(newObserver);
}

void DurableFile::report(const QString &event)
{
    // The lock is held while the observer runs and is not recursive: an observer that syncs,
    // replaces or calls setObserver would deadlock.
    QMutexLocker locker(&observerLock);
    if (observer)
        observer(event);
}

bool DurableFile::write(const QString &path, const QByteArray &bytes)
{
    // The same folder keeps both names on one file system, which rename needs.
    const QString temporary =
        folderOf(path) + QStringLiteral("/.") + QFileInfo(path).fileName() + QStringLiteral(".tmp");
    // A temporary left by an interrupted write would make createPrivate fail.
    QFile::remove(temporary);
    if (!createPrivate(temporary))
        return false;
    QFile file(temporary);
    const bool written =
        file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && sync(file);
    file.close();
    if (written && replace(temporary, path))
        return true;
    QFile::remove(temporary);
    return false;
}

bool DurableFile::remove(const QString &path)
{
    if (!QFileInfo::exists(path))
        return true;
    return QFile::remove(path) && sync(folderOf(path));
}

QString DurableFile::hiddenSibling(const QString &path, const QString &suffix)
{
    const QString name = QFileInfo(path).fileName();
    // With suffix ".new", both "a.db" and ".a.db" give ".a.db.new".
    const QString hidden = name.startsWith(QLatin1Char('.')) ? name : QLatin1Char('.') + name;
    return folderOf(path) + QLatin1Char('/') + hidden + suffix;
}

bool DurableFile::isLink(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

QString DurableFile::folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}
