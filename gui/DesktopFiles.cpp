#include "DesktopFiles.h"

#include "ItemStore.h"
#include "UserPrompt.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

void DesktopFiles::openItemExternally(const QString &path, const ArchiveKey &key, int itemId,
                                      const QString &fileName)
{
    const QString target = ItemStore(path, key).exportToFolder(itemId, fileName);
    if (!target.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}

int DesktopFiles::addFileItem(QWidget *parent, const QString &path, const ArchiveKey &key,
                              ItemKind addKind)
{
    if (!QFileInfo::exists(path)) {
        UserPrompt::critical(parent, QStringLiteral("添加文件"),
                             QStringLiteral("请首先选择一个文件夹"));
        return -2;
    }
    const QString filter = addKind == ItemKind::Image
                               ? QStringLiteral("图片文件 (*.jpg *.jpeg *.png *.bmp *.gif *.tiff)")
                               : QStringLiteral("所有文件 (*)");
    const QString chosen = UserPrompt::openFileName(parent, QStringLiteral("打开文件..."), filter);
    // A file that went away after it was chosen is as good as a cancel.
    if (!QFileInfo::exists(chosen))
        return -2;
    return addFileFromDisk(parent, path, key, chosen, addKind == ItemKind::Image);
}

int DesktopFiles::addFileFromDisk(QWidget *parent, const QString &path, const ArchiveKey &key,
                                  const QString &filePath, bool withThumbnail)
{
    const ItemStore::FileAddition addition = ItemStore(path, key).addFile(filePath, withThumbnail);
    if (!addition.refusal.isEmpty()) {
        UserPrompt::critical(parent, addition.refusalTitle, addition.refusal);
        return -2;
    }
    return addition.record ? addition.record->itemId() : -1;
}
