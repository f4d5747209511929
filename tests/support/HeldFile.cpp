#include "HeldFile.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

HeldFile::HeldFile(const QString &path)
{
    struct stat status;
    found = ::stat(QFile::encodeName(path).constData(), &status) == 0;
    device = found ? quint64(status.st_dev) : 0;
    inode = found ? quint64(status.st_ino) : 0;
}

// stat() of a descriptor's entry follows it to the open file, even one without a name.
bool HeldFile::isHeld() const
{
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &entry :
         descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat status;
        if (::stat(QFile::encodeName(descriptors.filePath(entry)).constData(), &status) == 0 &&
            quint64(status.st_dev) == device && quint64(status.st_ino) == inode)
            return found;
    }
    return false;
}
