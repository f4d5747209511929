/*
 * Moves files between the desktop and an open item store: an item is exported and handed to the
 * desktop's program, and a chosen file is checked for existence, then added through the same path
 * as one given by its name. Failures are told to the user here, so callers only get a number back.
 */
#include "DesktopFiles.h"

#include "ItemStore.h"
#include "UserPrompt.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

void DesktopFiles::openItemExternally(QWidget *parent, const ItemStore &store,
                                      ExportFolder &exports, int itemId, const QString &fileName)
{
    // An empty target ends the call with no further message from here.
    const QString target = store.exportToFolder(itemId, fileName, exports);
    if (!target.isEmpty() && !QDesktopServices::openUrl(QUrl::fromLocalFile(target)))
        UserPrompt::critical(parent, QStringLiteral("打开文件"),
                             QStringLiteral("没有可以打开此文件的程序。"));
}

int DesktopFiles::addFileItem(QWidget *parent, ItemStore &store, ItemKind addKind)
{
    const QString filter = addKind == ItemKind::Image
                               ? QStringLiteral("图片文件 (*.jpg *.jpeg *.png *.bmp *.gif *.tiff)")
                               : QStringLiteral("所有文件 (*)");
    // An empty name does not exist as a file either, so it also gives -2.
    const QString chosen = UserPrompt::openFileName(parent, QStringLiteral("打开文件..."), filter);
    // A file that went away after it was chosen is as good as a cancel.
    if (!QFileInfo::exists(chosen))
        return -2;
    return addFileFromDisk(parent, store, chosen, addKind == ItemKind::Image);
}

int DesktopFiles::addFileFromDisk(QWidget *parent, ItemStore &store, const QString &filePath,
                                  bool withThumbnail)
{
    const ItemStore::FileAddition addition = store.addFile(filePath, withThumbnail);
    // A refusal is looked at before the record: -2 means refused and reported, -1 neither refused
    // nor recorded, anything else is the new item's id.
    if (!addition.refusal.isEmpty()) {
        UserPrompt::critical(parent, addition.refusalTitle, addition.refusal);
        return -2;
    }
    return addition.record ? addition.record->itemId() : -1;
}
