#include "StorageFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

const QString StorageFolders::vaultFolderName = QStringLiteral("data");
const QString StorageFolders::tempFolderName = QStringLiteral("temp");

namespace {
const mode_t kWrittenByOthers = S_IWGRP | S_IWOTH;

bool isWritableFolder(const QFileInfo &info)
{
    return info.isDir() && info.isWritable() && info.isExecutable();
}

// A folder can be kept at path when it is a writable folder there, or when nothing is there
// yet and the folder around it lets one be created. A link stays where it is: it is refused
// when the folder is used, instead of quietly moving to another vault.
bool canKeepFolderAt(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return true;
    if (info.exists())
        return isWritableFolder(info);
    return isWritableFolder(QFileInfo(info.absolutePath()));
}

// Looked at without following a link: a link would let whoever may change it redirect the
// folder.
QString ownRefusalOf(const QString &folder)
{
    struct stat status;
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0)
        return QString();
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("它是一个符号链接");
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("它不是文件夹");
    if (status.st_uid != ::geteuid())
        return QStringLiteral("它不属于当前用户");
    if (status.st_mode & kWrittenByOthers)
        return QStringLiteral("其他用户可以写入它");
    return QString();
}

// path itself or the first folder above it that users other than its owner may write to,
// without the sticky bit (as on /tmp) that keeps them to their own entries; empty when none.
QString firstOpenFolder(const QString &path)
{
    for (QFileInfo info(path);; info.setFile(info.absolutePath())) {
        struct stat status;
        if (::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &status) == 0 &&
            (status.st_mode & kWrittenByOthers) && !(status.st_mode & S_ISVTX))
            return info.absoluteFilePath();
        if (info.isRoot())
            return QString();
    }
}

// Whoever may write to a folder above can rename what is in it, and so put a folder of their
// own in the vault's place. Both ways to it count: as written, and with links resolved.
QString openFolderAbove(const QString &folder)
{
    QFileInfo above(QFileInfo(QDir::current().absoluteFilePath(folder)).absolutePath());
    const QString open = firstOpenFolder(above.absoluteFilePath());
    if (!open.isEmpty())
        return open;
    while (!above.exists() && !above.isRoot())
        above.setFile(above.absolutePath());
    const QString resolved = above.canonicalFilePath();
    return resolved.isEmpty() ? QString() : firstOpenFolder(resolved);
}

bool isUsableRuntimeFolder(const QString &folder)
{
    return QDir::isAbsolutePath(folder) && QFileInfo(folder).isDir() &&
           StorageFolders::refusalOf(folder).isEmpty();
}
} // namespace

QString StorageFolders::baseFor(const QString &programFolder)
{
    const QString prefix = programFolder + QLatin1Char('/');
    return canKeepFolderAt(prefix + vaultFolderName) && canKeepFolderAt(prefix + tempFolderName)
               ? programFolder
               : fallbackBase();
}

QString StorageFolders::fallbackBase()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Brisallo");
}

QString StorageFolders::exportRootFor(const QString &programFolder)
{
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (isUsableRuntimeFolder(runtime))
        return runtime + QStringLiteral("/brisallo-") + QString::number(::geteuid());
    return baseFor(programFolder) + QLatin1Char('/') + tempFolderName;
}

QString StorageFolders::noticeFor(const QString &programFolder)
{
    const QString folder = baseFor(programFolder);
    if (folder == programFolder)
        return QString();
    return QStringLiteral("程序所在的文件夹 %1 不可写入，保险箱文件保存在 %2，临时文件保存在 %3")
        .arg(programFolder, folder + QLatin1Char('/') + vaultFolderName,
             exportRootFor(programFolder));
}

QString StorageFolders::base()
{
    return baseFor(QCoreApplication::applicationDirPath());
}

QString StorageFolders::exportRoot()
{
    return exportRootFor(QCoreApplication::applicationDirPath());
}

QString StorageFolders::notice()
{
    return noticeFor(QCoreApplication::applicationDirPath());
}

QString StorageFolders::vaultFolder()
{
    return base() + QLatin1Char('/') + vaultFolderName;
}

QString StorageFolders::vaultFile(const QString &fileName)
{
    return fileIn(vaultFolder(), fileName);
}

QString StorageFolders::fileIn(const QString &folder, const QString &fileName)
{
    return folder + QLatin1Char('/') + fileName;
}

QString StorageFolders::refusalOf(const QString &folder)
{
    const QString own = ownRefusalOf(folder);
    if (!own.isEmpty())
        return own;
    const QString openFolder = openFolderAbove(folder);
    return openFolder.isEmpty()
               ? QString()
               : QStringLiteral("它所在的文件夹 %1 其他用户可以写入").arg(openFolder);
}

// Levels that are there already are left as they are.
bool StorageFolders::makePrivateFolder(const QString &folder)
{
    const QFileInfo info(QDir::cleanPath(QDir::current().absoluteFilePath(folder)));
    if (!info.exists() && !info.isSymLink() && !info.isRoot() &&
        makePrivateFolder(info.absolutePath()))
        ::mkdir(QFile::encodeName(info.filePath()).constData(), S_IRWXU);
    return QFileInfo(info.filePath()).isDir();
}
