#ifndef SMALLDISK_H
#define SMALLDISK_H

#include <QString>

// A small filesystem (tmpfs of a given size) mounted over one folder, for tests that fill the
// disk. The mount lives in a mount namespace of the test process's own, so nothing of it is
// seen outside the process or outlives it, even after a crash. Mounting needs root or user
// namespaces; where the system allows neither, unavailableReason() says why and the test
// skips.
class SmallDisk
{
public:
    // Moves the process into a mount namespace of its own. Call first in main(), before any
    // thread starts: threads started earlier would stay in the old namespace.
    static void enterPrivateMountNamespace();
    // Empty when small disks can be mounted.
    static QString unavailableReason();

    // Mounts a filesystem of about bytes over folder, which is created if missing; with
    // inodes, it holds at most that many files and folders.
    SmallDisk(const QString &folder, qint64 bytes, int inodes = 0);
    // Unmounts it; what was written there is gone.
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    // Empty when mounted, otherwise why not.
    QString error() const { return m_error; }
    qint64 freeBytes() const;
    // Takes space away with a hidden filler file until at most bytes stay free.
    bool leaveFree(qint64 bytes);
    // Takes every free inode with hidden empty files, so that no file, folder or hard link
    // can be made any more (on tmpfs a link takes an inode too). True when none is left.
    bool leaveNoInodes();

private:
    QString m_folder;
    QString m_error;
};

#endif // SMALLDISK_H
