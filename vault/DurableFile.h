#ifndef DURABLEFILE_H
#define DURABLEFILE_H

#include <QByteArray>
#include <QString>
#include <functional>

class QFile;

// Files of the vault that must survive a crash or power loss whole: written under another name,
// put on disk, and only then moved over the old file in one rename, which is made durable too.
class DurableFile
{
public:
    // Creates path as a new empty file readable by the owner only. False when it exists
    // already or cannot be made.
    static bool createPrivate(const QString &path);
    // Puts the file's (or folder's) bytes on disk; false when that fails.
    static bool sync(const QString &path);
    // Writes out what file (open for writing) buffers and puts its bytes on disk.
    static bool sync(QFile &file);
    // Has the system start putting length bytes of file from offset on disk, and returns at
    // once: a later sync then has less left to wait for. Only a sync makes them durable.
    static void startWriting(const QFile &file, qint64 offset, qint64 length);
    // Moves from over to in one rename and makes the rename durable by syncing to's folder.
    // False leaves to as it was (when the rename itself failed).
    static bool replace(const QString &from, const QString &to);
    // Writes bytes to path the safe way (a private hidden sibling, synced, renamed over path).
    // False leaves path as it was.
    static bool write(const QString &path, const QByteArray &bytes);
    // Removes path (if present) and makes the removal durable. False when it stays.
    static bool remove(const QString &path);
    // The hidden file beside path that a new version of it is written to: path's name with a
    // leading "." (if it has none) and suffix. The vault scan skips it.
    static QString hiddenSibling(const QString &path, const QString &suffix);
    // Whether path is a symbolic link, a dangling one too. A file of the user's is never written
    // through one: whoever placed it would choose which file is replaced or created.
    static bool isLink(const QString &path);

    // Told of every sync ("sync <path>") and rename ("rename <from> <to>") made here, in order,
    // on the thread that made it: tests see from it that a file reached the disk before it took
    // an archive's place. An empty function stops the reports.
    using Observer = std::function<void(const QString &event)>;
    static void setObserver(Observer observer);

private:
    static void report(const QString &event);
    static QString folderOf(const QString &path);
};

#endif // DURABLEFILE_H
