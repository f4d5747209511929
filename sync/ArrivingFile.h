#ifndef ARRIVINGFILE_H
#define ARRIVINGFILE_H

#include <QtGlobal>

#include <condition_variable>
#include <mutex>

// A file still being written while SQLite reads it on another thread, so that an upload can be
// checked as it arrives, in no more memory than SQLite's page cache. A connection opened through
// vfsName() on a thread given the file (readOnThisThread) waits at each read until the bytes it
// asks for have arrived, and is told the file has the size announced for it. Only a file that
// ends up with exactly that size has been read as it is. Reads are served from a block read ahead,
// since SQLite reads one small page at a time and the system call per page would cost more than
// the check itself.
class ArrivingFile
{
public:
    explicit ArrivingFile(qint64 announcedSize);

    // The bytes before size are in the file (written through to the system).
    void arrivedUpTo(qint64 size);
    // No more bytes will come: waiting reads go on with what there is.
    void end();

    // Waits until the bytes before size have arrived or the file has ended; returns how many
    // bytes have arrived then.
    qint64 waitFor(qint64 size);
    qint64 announcedSize() const { return announced; }

    // The SQLite VFS that reads this way; the system's VFS for every file it was not given.
    static const char *vfsName();
    // The main database file that connections of vfsName() open on this thread, until given
    // nullptr.
    static void readOnThisThread(ArrivingFile *file);

private:
    const qint64 announced;
    std::mutex lock;
    std::condition_variable grown;
    qint64 arrived = 0;
    bool ended = false;
};

#endif // ARRIVINGFILE_H
