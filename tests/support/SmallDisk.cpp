/*
 * Mounts size-limited tmpfs filesystems for tests and uses up their space or inodes on demand. The
 * process must first enter its own mount namespace; the outcome is kept in one process-wide error
 * text, which every later disk copies before it tries to mount. Each disk then keeps its own
 * error, and an empty one means that it is mounted and must be unmounted by the destructor.
 */
#include "SmallDisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
// Starts out as an error, so that a program which forgot the set-up call gets a reason instead of
// a mount in the system's namespace.
QString &namespaceError()
{
    static QString error =
        QStringLiteral("the test program did not call SmallDisk::enterPrivateMountNamespace()");
    return error;
}

// Reads errno, so call it right after the failing call.
QString systemError(const QString &what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool writeProcessFile(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The text goes out in a single write because the kernel does not accept an id map in pieces.
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return written;
}

// Without the right to mount, a user namespace in which the process is root grants it for
// mounts of its own.
bool enterUserAndMountNamespace()
{
    // Read before unshare(): in a new user namespace without a map, the ids show as the overflow
    // id.
    const QByteArray uid = QByteArray::number(geteuid());
    const QByteArray gid = QByteArray::number(getegid());
    // Group changes must be denied before an unprivileged process may write its gid map. A map of
    // "0 1000 1" makes outside id 1000 appear as 0 inside, for one id.
    return unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
           writeProcessFile("/proc/self/setgroups", "deny") &&
           writeProcessFile("/proc/self/uid_map", "0 " + uid + " 1") &&
           writeProcessFile("/proc/self/gid_map", "0 " + gid + " 1");
}
} // namespace

void SmallDisk::enterPrivateMountNamespace()
{
    if (unshare(CLONE_NEWNS) != 0) {
        // Taken now, since the second attempt overwrites errno; if both fail, the message gives
        // both reasons.
        const QString asRoot = systemError(QStringLiteral("unshare(CLONE_NEWNS)"));
        if (!enterUserAndMountNamespace()) {
            namespaceError() = asRoot + QStringLiteral("; ") +
                               systemError(QStringLiteral("entering a user namespace"));
            return;
        }
    }
    // Mounts are shared with the parent namespace until this: without it a small disk would
    // show up, and stay, outside the test.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        namespaceError() = systemError(QStringLiteral("making the mounts private"));
        return;
    }
    // Only here, after every step has succeeded, do small disks become available.
    namespaceError().clear();
}

QString SmallDisk::unavailableReason()
{
    return namespaceError();
}

SmallDisk::SmallDisk(const QString &folder, qint64 bytes, int inodes) : m_folder(folder)
{
    m_error = unavailableReason();
    if (!m_error.isEmpty())
        return;
    QDir().mkpath(folder);
    // 1048576 bytes and 50 inodes give "size=1048576,mode=0755,nr_inodes=50"; zero inodes leaves
    // that option out.
    QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (inodes > 0)
        options += ",nr_inodes=" + QByteArray::number(inodes);
    if (mount("brisallo-small-disk", QFile::encodeName(folder).constData(), "tmpfs",
              MS_NOSUID | MS_NODEV, options.constData()) != 0)
        m_error = systemError(QStringLiteral("mounting a small disk on ") + folder);
}

SmallDisk::~SmallDisk()
{
    // After a failed mount there is nothing of this object's to unmount. Detaching works even
    // while a file on the disk is still open; the folder itself stays.
    if (m_error.isEmpty())
        umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

qint64 SmallDisk::freeBytes() const
{
    struct statvfs info;
    if (statvfs(QFile::encodeName(m_folder).constData(), &info) != 0)
        return -1;
    // Counts the blocks open to unprivileged users, in units of the fragment size.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

bool SmallDisk::leaveFree(qint64 bytes)
{
    // Appending lets a later call take more space with the same file, and unbuffered writes make
    // the next freeBytes() see them.
    QFile filler(m_folder + QStringLiteral("/.filler"));
    if (!m_error.isEmpty() || !filler.open(QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const QByteArray block(64 * 1024, '\0');
    qint64 excess = 0;
    while ((excess = freeBytes() - bytes) > 0) {
        // With 100 KiB free and 20 KiB to leave, this writes 64 KiB and then 16 KiB.
        if (filler.write(block.constData(), qMin(excess, qint64(block.size()))) <= 0)
            break;
    }
    // Measured again, so a failed write does not decide the result; a disk that already had less
    // free passes without writing.
    return freeBytes() <= bytes;
}

bool SmallDisk::leaveNoInodes()
{
    if (!m_error.isEmpty())
        return false;
    // A disk mounted without an inode limit has far more than a test should fill.
    const int mostFillers = 10000;
    for (int index = 0; index < mostFillers; ++index) {
        const QByteArray path = QFile::encodeName(m_folder + QStringLiteral("/.inode-filler-") +
                                                  QString::number(index));
        // O_EXCL makes sure that each success used up a new inode. The descriptor is closed at
        // once, so the process's own limit on open files is not reached first.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno == ENOSPC;
        ::close(fd);
    }
    return false;
}
