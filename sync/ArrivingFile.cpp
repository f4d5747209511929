#include "ArrivingFile.h"

#include <sqlite3.h>


namespace {
thread_local ArrivingFile *threadFile = nullptr;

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
    sqlite3_file *real = realFile(file);
    return real->pMethods->xClose(real);
}

int fileRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    arrivingOf(file)->waitFor(offset + amount);
    sqlite3_file *real = realFile(file);
    return real->pMethods->xRead(real, buffer, amount, offset);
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
    waiting->base.pMethods = nullptr;
    waiting->arriving = threadFile;
    if (!threadFile || !(flags & SQLITE_OPEN_MAIN_DB) || !(flags & SQLITE_OPEN_READONLY))
        return SQLITE_CANTOPEN;
    sqlite3_file *real = realFile(file);
    const int result = systemVfs()->xOpen(systemVfs(), name, real, flags, outFlags);
    if (result == SQLITE_OK && real->pMethods)
        waiting->base.pMethods = &waitingMethods;
    else if (real->pMethods)
        real->pMethods->xClose(real);
    return result;
}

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
    static const bool registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    return registered ? &vfs : nullptr;
}
} // namespace

ArrivingFile::ArrivingFile(qint64 announcedSize) : announced(announcedSize) {}

void ArrivingFile::arrivedUpTo(qint64 size)
{
    {
        std::lock_guard<std::mutex> locker(lock);
        arrived = size;
    }
    grown.notify_all();
}

void ArrivingFile::end()
{
    {
        std::lock_guard<std::mutex> locker(lock);
        ended = true;
    }
    grown.notify_all();
}

bool ArrivingFile::waitFor(qint64 size)
{
    std::unique_lock<std::mutex> locker(lock);
    grown.wait(locker, [&] { return arrived >= size || ended; });
    return arrived >= size;
}

const char *ArrivingFile::vfsName()
{
    const sqlite3_vfs *vfs = registeredVfs();
    return vfs ? vfs->zName : nullptr;
}

void ArrivingFile::readOnThisThread(ArrivingFile *file)
{
    threadFile = file;
}
