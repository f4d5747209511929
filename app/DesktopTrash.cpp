#include "DesktopTrash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

// Without a home trash, QFile::moveToTrash of Qt 5.15 files the file under "files" and "info"
// of the current folder and reports success; so the home trash is checked first, as Qt would
// find or make it: the folder "Trash" in the user's data folder.
bool DesktopTrash::isAvailable()
{
    const QFileInfo dataFolder(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    if (!dataFolder.isDir() || !dataFolder.isWritable())
        return false;
    const QFileInfo trash(QDir(dataFolder.filePath()).filePath(QStringLiteral("Trash")));
    return trash.isDir() || !trash.exists();
}

bool DesktopTrash::moveToTrash(const QString &file)
{
    if (!isAvailable())
        return false;
    return QFile::moveToTrash(file);
}
