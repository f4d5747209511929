/*
 * Reads a plain file through one descriptor and notices when its content does not match the size
 * it had at opening. open() comes first and records type and size, read() then takes the bytes in
 * as many calls as the caller likes, and finishReading() gives the verdict. Each failure leaves
 * its text for the user in m_refusal.
 */
#include "SourceFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SourceFile::SourceFile(const QString &path) : m_path(path) {}

SourceFile::~SourceFile()
{
    // The descriptor also stays open after a refusal for the wrong type, so this is where it is
    // closed in that case too.
    if (m_fd >= 0)
        ::close(m_fd);
}

QString SourceFile::name() const
{
    return QFileInfo(m_path).fileName();
}

// Without O_NONBLOCK, opening a pipe would wait for a writer; it only matters for the
// opening, as a plain file is never read in part.
bool SourceFile::open()
{
    m_fd =
        ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0) {
        m_refusal = refusalOfPath();
        return false;
    }
    // Folders and pipes can be opened for reading as well, so success above does not prove a plain
    // file. Asking the descriptor rather than the path rules out a swap in between.
    struct stat status;
    if (::fstat(m_fd, &status) != 0)
        m_refusal = QStringLiteral("无法读取“%1”").arg(name());
    else
        m_refusal = refusalOfType(status.st_mode);
    m_size = status.st_size;
    return m_refusal.isEmpty();
}

// Why the path could not be opened.
QString SourceFile::refusalOfPath() const
{
    // Saved first, as the calls below may overwrite errno.
    const int openError = errno;
    const QByteArray path = QFile::encodeName(m_path);
    struct stat status;
    if (::stat(path.constData(), &status) == 0) {
        const QString typeRefusal = refusalOfType(status.st_mode);
        if (!typeRefusal.isEmpty())
            return typeRefusal;
    } else if (::lstat(path.constData(), &status) == 0 && S_ISLNK(status.st_mode)) {
        // stat() follows the link and failed, while lstat() found the link itself.
        return QStringLiteral("“%1”是一个失效的链接，它指向的文件不存在").arg(name());
    } else if (openError == ENOENT) {
        return QStringLiteral("“%1”不存在").arg(name());
    }
    return QStringLiteral("无法读取“%1”，请检查它的读取权限").arg(name());
}

QString SourceFile::refusalOfType(unsigned mode) const
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISDIR(mode))
        return QStringLiteral("“%1”是一个目录，只能添加文件").arg(name());
    QString kind = QStringLiteral("特殊文件");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        kind = QStringLiteral("设备");
    else if (S_ISFIFO(mode))
        kind = QStringLiteral("管道");
    else if (S_ISSOCK(mode))
        kind = QStringLiteral("套接字");
    return QStringLiteral("“%1”是一个%2，不是普通文件，只能添加普通文件").arg(name(), kind);
}

bool SourceFile::read(char *buffer, qint64 length)
{
    while (length > 0) {
        const ssize_t got = ::read(m_fd, buffer, size_t(length));
        if (got < 0 && errno == EINTR)
            continue;
        // Both an early end (0) and a read error (-1) count as a change. If 100 bytes are wanted
        // from a file cut to 60, the first pass gets 60 and the next gets 0.
        if (got <= 0) {
            markChanged();
            return false;
        }
        buffer += got;
        length -= got;
    }
    return true;
}

bool SourceFile::finishReading()
{
    // Tries for one byte past the expected end: getting it means the file grew. The size check
    // then catches a file that was cut or extended after its last byte was read.
    char next;
    ssize_t got;
    do {
        got = ::read(m_fd, &next, 1);
    } while (got < 0 && errno == EINTR);
    struct stat status;
    if (got != 0 || ::fstat(m_fd, &status) != 0 || status.st_size != m_size)
        markChanged();
    // m_changed is never reset, so an earlier failed read() makes this false as well.
    return !m_changed;
}

void SourceFile::markChanged()
{
    m_changed = true;
    m_refusal =
        QStringLiteral("“%1”在读取时与它报告的大小不符（也许正在被修改），没有添加。").arg(name());
}
