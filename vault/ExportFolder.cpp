#include "ExportFolder.h"

#include "StorageFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char runPrefix[] = "run-";
const int kLongestName = NAME_MAX;

int openFolder(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool isOwnFolder(int parent, const char *name)
{
    struct stat status;
    return ::fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid();
}

// Unlinks every entry of the folder that is not a folder itself (a link goes, never what it
// points to), then the folder; a folder that something else keeps full stays.
void removeFolderFiles(int parent, const char *name, int folder)
{
    DIR *entries = ::fdopendir(::dup(folder));
    if (!entries)
        return;
    while (const dirent *entry = ::readdir(entries)) {
        struct stat status;
        if (::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISDIR(status.st_mode))
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(entries);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

// A run folder whose lock can be taken belongs to a run that has ended.
void removeIfEnded(int root, const char *name)
{
    if (::strncmp(name, runPrefix, sizeof runPrefix - 1) != 0 || !isOwnFolder(root, name))
        return;
    const int folder = ::openat(root, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    if (::flock(folder, LOCK_EX | LOCK_NB) == 0)
        removeFolderFiles(root, name, folder);
    ::close(folder);
}
} // namespace

ExportFolder::ExportFolder(const QString &root) : m_root(root) {}

ExportFolder::~ExportFolder()
{
    removeExports();
}

QString ExportFolder::refusal() const
{
    return StorageFolders::refusalOf(m_root);
}

QString ExportFolder::path()
{
    if (!m_path.isEmpty() && QFileInfo(m_path).isDir())
        return m_path;
    releaseRunFolder();
    if (!withRootLocked([this](int) { return makeRunFolder(); }))
        releaseRunFolder();
    return m_path;
}

// The path remembered is the one the system was given, read back: what is deleted later is
// the file made, whatever the name held.
QString ExportFolder::createFile(QFile &file, const QString &name)
{
    const QString folder = path();
    if (folder.isEmpty())
        return QString();
    const QByteArray created = QFile::encodeName(folder + QLatin1Char('/') + safeFileName(name));
    const QString target = QFile::decodeName(created);
    QFile::remove(target);
    const int fd = ::open(created.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        return QString();
    if (!m_exported.contains(target))
        m_exported.append(target);
    if (file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        return target;
    ::close(fd);
    return QString();
}

void ExportFolder::removeExports()
{
    for (const QString &file : qAsConst(m_exported))
        QFile::remove(file);
    m_exported.clear();
    if (!m_path.isEmpty())
        ::rmdir(QFile::encodeName(m_path).constData());
    releaseRunFolder();
}

void ExportFolder::removeLeftovers()
{
    withRootLocked([](int root) {
        DIR *entries = ::fdopendir(::dup(root));
        if (!entries)
            return false;
        while (const dirent *entry = ::readdir(entries))
            removeIfEnded(root, entry->d_name);
        ::closedir(entries);
        return true;
    });
}

// A NUL would cut the name short at the system and other control characters make names that
// programs and people misread; a slash or a name of dots only would lead out of the file's
// own name. The suffix, which chooses the program that opens the file, is kept.
QString ExportFolder::safeFileName(const QString &name)
{
    QString safe = name;
    for (QChar &character : safe) {
        if (character.category() == QChar::Other_Control || character == QLatin1Char('/'))
            character = QLatin1Char('_');
    }
    if (safe.count(QLatin1Char('.')) == safe.size())
        safe.prepend(QLatin1Char('_'));
    const int suffixStart = safe.lastIndexOf(QLatin1Char('.'));
    const QString suffix = suffixStart > 0 ? safe.mid(suffixStart) : QString();
    while (QFile::encodeName(safe).size() > kLongestName) {
        const int beforeSuffix = safe.size() - suffix.size() - 1;
        safe.remove(beforeSuffix >= 0 ? beforeSuffix : safe.size() - 1, 1);
    }
    return safe;
}

// mkdtemp makes the folder readable by the owner only, under a name no other run has.
bool ExportFolder::makeRunFolder()
{
    QByteArray name =
        QFile::encodeName(m_root + QLatin1Char('/') + QLatin1String(runPrefix)) + "XXXXXX";
    if (!::mkdtemp(name.data()))
        return false;
    m_path = QFile::decodeName(name);
    m_lock = openFolder(m_path);
    if (m_lock >= 0 && ::flock(m_lock, LOCK_EX | LOCK_NB) == 0)
        return true;
    ::rmdir(name.constData());
    return false;
}

void ExportFolder::releaseRunFolder()
{
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
    m_path.clear();
}

template <typename Action> bool ExportFolder::withRootLocked(Action action)
{
    if (!StorageFolders::makePrivateFolder(m_root) || !refusal().isEmpty())
        return false;
    const int root = openFolder(m_root);
    if (root < 0)
        return false;
    const bool done = ::flock(root, LOCK_EX) == 0 && action(root);
    ::close(root);
    return done;
}
