#include "StorageFolders.h"

#include "CommonUtils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
bool isWritableFolder(const QFileInfo &info)
{
    return info.isDir() && info.isWritable() && info.isExecutable();
}

// A folder can be kept at path when it is a writable folder there, or when nothing is there
// yet and the folder around it lets one be created. A dangling link counts as something.
bool canKeepFolderAt(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        return isWritableFolder(info);
    return isWritableFolder(QFileInfo(info.absolutePath()));
}
} // namespace

QString StorageFolders::baseFor(const QString &programFolder)
{
    const QString prefix = programFolder + QLatin1Char('/');
    return canKeepFolderAt(prefix + CommonUtils::vaultFolderName) &&
                   canKeepFolderAt(prefix + CommonUtils::tempFolderName)
               ? programFolder
               : fallbackBase();
}

QString StorageFolders::fallbackBase()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Brisallo");
}

QString StorageFolders::noticeFor(const QString &programFolder)
{
    const QString folder = baseFor(programFolder);
    if (folder == programFolder)
        return QString();
    return QStringLiteral("程序所在的文件夹 %1 不可写入，保险箱文件保存在 %2，临时文件保存在 %3")
        .arg(programFolder, folder + QLatin1Char('/') + CommonUtils::vaultFolderName,
             folder + QLatin1Char('/') + CommonUtils::tempFolderName);
}

QString StorageFolders::base()
{
    return baseFor(QCoreApplication::applicationDirPath());
}

QString StorageFolders::notice()
{
    return noticeFor(QCoreApplication::applicationDirPath());
}
