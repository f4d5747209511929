/*
 * Lets SQLite read a database while its file is still being written, through a read-only VFS laid
 * over the system's. The reading thread names its file with readOnThisThread() and then opens a
 * connection with vfsName(). A read beyond what has arrived blocks in waitFor() until another
 * thread reports enough bytes with arrivedUpTo(), or calls end(). Both sides share the arrived
 * size and the ended flag under one mutex, while each open file has its own read-ahead block.
 */
#include "ArrivingFile.h"

#include <sqlite3.h>

#include <cstring>

namespace {
// SQLite passes no argument of the caller's to xOpen, so the file to open reaches vfsOpen()
// through this variable.
thread_local ArrivingFile *threadFile = nullptr;
const int readAhead = 256 * 1024;

// The system's VFS, which does the actual work.
sqlite3_vfs *systemVfs()
{
    static sqlite3_vfs *const vfs = sqlite3_vfs_find(nullptr);
    return vfs;
}

// An open file of this VFS: the system's file follows it in the same allocation.
struct WaitingFile
{
    sqlite3_file base;
    ArrivingFile *arriving;
    char *block; // read ahead: the bytes from blockStart, blockSize of them
    sqlite3_int64 blockStart;
    int blockSize;
};

sqlite3_file *realFile(sqlite3_file *file)
{
    return reinterpret_cast<sqlite3_file *>(reinterpret_cast<WaitingFile *>(file) + 1);
}

ArrivingFile *arrivingOf(sqlite3_file *file)
{
    return reinterpret_cast<WaitingFile *>(file)->arriving;
}

int fileClose(sqlite3_file *file)
{
    sqlite3_free(reinterpret_cast<WaitingFile *>(file)->block);
    sqlite3_file *real = realFile(file);
    return real->pMethods->xClose(real);
}

// Fills the block from offset with what has arrived there, up to its size; false when the
// system's read fails.
bool readBlock(WaitingFile *waiting, sqlite3_int64 offset, qint64 available)
{
    sqlite3_file *real = realFile(&waiting->base);
    const int size = int(qMin<qint64>(readAhead, available - offset));
    // Empties the block before reading: a failed read may have overwritten part of it, and the old
    // range must not be served again.
    waiting->blockSize = 0;
    if (size <= 0 || real->pMethods->xRead(real, waiting->block, size, offset) != SQLITE_OK)
        return false;
    waiting->blockStart = offset;
    waiting->blockSize = size;
    return true;
}

bool inBlock(const WaitingFile *waiting, int amount, sqlite3_int64 offset)
{
    // A block of 8192 bytes from 4096 ends at 12288: a 4096-byte read at 8192 fits, one at 8193
    // does not. An empty block holds no read of one byte or more.
    return offset >= waiting->blockStart &&
           offset + amount <= waiting->blockStart + waiting->blockSize;
}

// A read past what arrived, or one the block cannot hold, goes to the system as it is, so that
// a short file is read short there.
int fileRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    auto *waiting = reinterpret_cast<WaitingFile *>(file);
    if (!inBlock(waiting, amount, offset)) {
        // Waits only for the end of this read, then fills the block with whatever else is there.
        // With 10,000 bytes arrived, a 4096-byte read at 4096 needs 8192, so it does not wait, and
        // the block takes the 5904 bytes from 4096 on.
        const qint64 available = arrivingOf(file)->waitFor(offset + amount);
        if (offset + amount > available || !readBlock(waiting, offset, available) ||
            !inBlock(waiting, amount, offset)) {
            sqlite3_file *real = realFile(file);
            return real->pMethods->xRead(real, buffer, amount, offset);
        }
    }
    std::memcpy(buffer, waiting->block + (offset - waiting->blockStart), size_t(amount));
    return SQLITE_OK;
}

int fileWrite(sqlite3_file *, const void *, int, sqlite3_int64)
{
    return SQLITE_READONLY;
}

int fileTruncate(sqlite3_file *, sqlite3_int64)
{
    return SQLITE_READONLY;
}

int fileSync(sqlite3_file *, int)
{
    return SQLITE_OK;
}

// Gives the final size and not the current one, because SQLite compares the file size with the
// page count in the header and would take a file still growing for a damaged one.
int fileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    *size = arrivingOf(file)->announcedSize();
    return SQLITE_OK;
}

int fileLock(sqlite3_file *file, int level)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xLock(real, level);
}

int fileUnlock(sqlite3_file *file, int level)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xUnlock(real, level);
}

int fileCheckReservedLock(sqlite3_file *file, int *reserved)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xCheckReservedLock(real, reserved);
}

int fileControl(sqlite3_file *file, int op, void *argument)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xFileControl(real, op, argument);
}

int fileSectorSize(sqlite3_file *file)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xSectorSize(real);
}

int fileDeviceCharacteristics(sqlite3_file *file)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xDeviceCharacteristics(real);
}

// Version 1: no shared memory and no memory mapping, so that every page is read through here.
const sqlite3_io_methods waitingMethods = {1,
                                           fileClose,
                                           fileRead,
                                           fileWrite,
                                           fileTruncate,
                                           fileSync,
                                           fileSize,
                                           fileLock,
                                           fileUnlock,
                                           fileCheckReservedLock,
                                           fileControl,
                                           fileSectorSize,
                                           fileDeviceCharacteristics,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr};

// Only the read-only main database of a thread given a file: nothing else is ever opened here.
int vfsOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *waiting = reinterpret_cast<WaitingFile *>(file);
    // While this is null SQLite does not call xClose, so each failure below has to release by
    // itself what it has taken.
    waiting->base.pMethods = nullptr;
    waiting->arriving = threadFile;
    waiting->blockStart = 0;
    waiting->blockSize = 0;
    if (!threadFile || !(flags & SQLITE_OPEN_MAIN_DB) || !(flags & SQLITE_OPEN_READONLY))
        return SQLITE_CANTOPEN;
    waiting->block = static_cast<char *>(sqlite3_malloc(readAhead));
    if (!waiting->block)
        return SQLITE_NOMEM;
    sqlite3_file *real = realFile(file);
    const int result = systemVfs()->xOpen(systemVfs(), name, real, flags, outFlags);
    if (result == SQLITE_OK && real->pMethods) {
        waiting->base.pMethods = &waitingMethods;
        return result;
    }
    // A failed xOpen may still have set the methods, and such a file needs its xClose.
    if (real->pMethods)
        real->pMethods->xClose(real);
    sqlite3_free(waiting->block);
    return result == SQLITE_OK ? SQLITE_CANTOPEN : result;
}

// This and the calls below pass the system's VFS and not this one, because its functions may read
// their own data from that argument.
int vfsDelete(sqlite3_vfs *, const char *name, int syncDirectory)
{
    return systemVfs()->xDelete(systemVfs(), name, syncDirectory);
}

int vfsAccess(sqlite3_vfs *, const char *name, int flags, int *result)
{
    return systemVfs()->xAccess(systemVfs(), name, flags, result);
}

int vfsFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return systemVfs()->xFullPathname(systemVfs(), name, size, out);
}

int vfsRandomness(sqlite3_vfs *, int size, char *out)
{
    return systemVfs()->xRandomness(systemVfs(), size, out);
}

int vfsSleep(sqlite3_vfs *, int microseconds)
{
    return systemVfs()->xSleep(systemVfs(), microseconds);
}

int vfsCurrentTime(sqlite3_vfs *, double *now)
{
    return systemVfs()->xCurrentTime(systemVfs(), now);
}

int vfsGetLastError(sqlite3_vfs *, int size, char *out)
{
    return systemVfs()->xGetLastError(systemVfs(), size, out);
}

sqlite3_vfs madeVfs()
{
    sqlite3_vfs vfs{};
    vfs.iVersion = 1;
    // SQLite allocates this many bytes for each file, so they have to hold both structures for
    // realFile() to point inside them.
    vfs.szOsFile = int(sizeof(WaitingFile)) + systemVfs()->szOsFile;
    vfs.mxPathname = systemVfs()->mxPathname;
    vfs.zName = "brisallo-arriving";
    vfs.xOpen = vfsOpen;
    vfs.xDelete = vfsDelete;
    vfs.xAccess = vfsAccess;
    vfs.xFullPathname = vfsFullPathname;
    vfs.xRandomness = vfsRandomness;
    vfs.xSleep = vfsSleep;
    vfs.xCurrentTime = vfsCurrentTime;
    vfs.xGetLastError = vfsGetLastError;
    return vfs;
}

sqlite3_vfs *registeredVfs()
{
    static sqlite3_vfs vfs = madeVfs();
    // Registered as not the default (0), so other connections keep the system's VFS. SQLite keeps
    // the pointer, hence the static object, which is set up once even when threads meet here.
    static const bool registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    return registered ? &vfs : nullptr;
}
} // namespace

ArrivingFile::ArrivingFile(qint64 announcedSize) : announced(announcedSize) {}

// size is the total so far, not an increment, and those bytes must already be readable in the
// file, since a woken reader fetches them at once.
void ArrivingFile::arrivedUpTo(qint64 size)
{
    {
        std::lock_guard<std::mutex> locker(lock);
        arrived = size;
    }
    grown.notify_all();
}

// Needed when the transfer breaks off as well as when it completes: a reader waiting for bytes
// that never come would otherwise wait forever.
void ArrivingFile::end()
{
    {
        std::lock_guard<std::mutex> locker(lock);
        ended = true;
    }
    grown.notify_all();
}

// The result can exceed size, which readBlock() uses to read ahead; it is below size only after
// end().
qint64 ArrivingFile::waitFor(qint64 size)
{
    std::unique_lock<std::mutex> locker(lock);
    grown.wait(locker, [&] { return arrived >= size || ended; });
    return arrived;
}

// Null when registration failed. SQLite takes a null VFS name for the default one, so the caller
// has to check before opening.
const char *ArrivingFile::vfsName()
{
    const sqlite3_vfs *vfs = registeredVfs();
    return vfs ? vfs->zName : nullptr;
}

// Has to come before the open. An open connection keeps its own pointer, so the variable may be
// cleared afterwards, but the ArrivingFile must outlive the connection.
void ArrivingFile::readOnThisThread(ArrivingFile *file)
{
    threadFile = file;
}
