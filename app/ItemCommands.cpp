#include "ItemCommands.h"

#include "ArchiveView.h"
#include "DesktopFiles.h"
#include "ImageViewDialog.h"
#include "ItemListView.h"
#include "ItemStore.h"
#include "KindWords.h"
#include "PasswordEntry.h"
#include "PasswordViewDialog.h"
#include "TextViewDialog.h"
#include "UserPrompt.h"

#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QProgressDialog>

ItemCommands::ItemCommands(ArchiveView &view, ClipboardGuard &clipboardGuard, ExportFolder &exports)
    : view(view), clipboardGuard(clipboardGuard), exports(exports)
{
}

QWidget *ItemCommands::window() const
{
    return view.window();
}

// Commands on rows: a row is there only once its archive was listed, with its store.
ItemStore &ItemCommands::store() const
{
    return *view.selection().store;
}

ItemModel &ItemCommands::items() const
{
    return *view.itemList()->items();
}

const ItemRecord &ItemCommands::recordAt(int row) const
{
    return items().entry(row).record;
}

void ItemCommands::openItem(int row)
{
    if (row < 0)
        return;
    const ItemRecord &record = recordAt(row);
    switch (record.type()) {
    case ItemKind::PlainText:
        openText(row);
        break;
    case ItemKind::Image:
        openImage(row);
        break;
    case ItemKind::PasswordEntry:
        openPassword(row);
        break;
    default:
        DesktopFiles::openItemExternally(window(), store(), exports, record.itemId(),
                                         record.name());
    }
}

void ItemCommands::openText(int row)
{
    const ItemRecord record = recordAt(row);
    TextViewDialog dialog(view.selection().store, false, window());
    dialog.setDocumentText(store().text(record.itemId()));
    dialog.setItemId(record.itemId());
    dialog.setFileName(record.name());
    dialog.setWindowTitle(record.name() + QStringLiteral(" - ") + view.selection().name);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/image/text.png")));
    UserPrompt::exec(&dialog);
}

void ItemCommands::openImage(int row)
{
    const ItemRecord record = recordAt(row);
    ImageViewDialog dialog(view.selection().store, window());
    dialog.setFileName(record.name());
    dialog.setWindowTitle(record.name() + QStringLiteral(" - ") + view.selection().name);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/image/photo.png")));
    dialog.showItem(record.itemId());
    UserPrompt::exec(&dialog);
}

void ItemCommands::openPassword(int row)
{
    const ItemRecord record = recordAt(row);
    PasswordViewDialog dialog(view.selection().store, false, clipboardGuard, window());
    dialog.setEntryName(record.name());
    dialog.setContent(store().text(record.itemId()));
    dialog.setItemId(record.itemId());
    dialog.setWindowTitle(record.name() + QStringLiteral(" - ") + view.selection().name);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/image/password.png")));
    dialog.setPhoto(record.image());
    UserPrompt::exec(&dialog);
}

void ItemCommands::addNewPass()
{
    if (!view.archiveSelected(QStringLiteral("添加密码")))
        return;
    PasswordViewDialog dialog(view.selection().store, true, clipboardGuard, window());
    dialog.setEntryName(QStringLiteral("新增密码.") + PasswordEntry::suffix);
    dialog.setWindowTitle(QStringLiteral("新增密码 - ") + view.selection().name);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/image/password.png")));
    UserPrompt::exec(&dialog);
}

void ItemCommands::addNewText()
{
    if (!view.archiveSelected(QStringLiteral("添加文本")))
        return;
    TextViewDialog dialog(view.selection().store, true, window());
    dialog.setFileName(QStringLiteral("新文本文件.txt"));
    dialog.setWindowTitle(QStringLiteral("新文本文件 - ") + view.selection().name);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/image/text.png")));
    UserPrompt::exec(&dialog);
}

void ItemCommands::addFileOfKind(ItemKind kind)
{
    if (!view.archiveSelected(QStringLiteral("添加文件")) ||
        !takeAddedFile(DesktopFiles::addFileItem(window(), store(), kind)))
        return;
    UserPrompt::information(window(), QStringLiteral("添加文件"), QStringLiteral("文件添加成功！"));
}

// Files dropped on the item list go in one after another, each as "添加文件" would add it
// (kind and thumbnail by suffix); several of them under a progress box that can stop the
// rest. Whatever is not a plain file (a folder, a pipe, a link to a device or to nothing) is
// refused, each with a message saying why, and the files around it still go in.
void ItemCommands::addDroppedFiles(const QStringList &paths)
{
    if (!view.archiveSelected(QStringLiteral("添加文件")))
        return;
    std::unique_ptr<QProgressDialog> progress;
    if (paths.size() > 1)
        progress = showAddProgress(paths.size());
    int added = 0;
    for (int i = 0; i < paths.size(); ++i) {
        if (progress) {
            progress->setLabelText(QStringLiteral("正在添加文件：") +
                                   QFileInfo(paths.at(i)).fileName());
            progress->setValue(i);
            if (progress->wasCanceled())
                break;
        }
        if (addDroppedFile(paths.at(i)))
            ++added;
    }
    progress.reset();
    if (added == 0)
        return;
    UserPrompt::information(window(), QStringLiteral("添加文件"),
                            added == 1 ? QStringLiteral("文件添加成功！")
                                       : QStringLiteral("%1个文件添加成功！").arg(added));
}

bool ItemCommands::addDroppedFile(const QString &path)
{
    const bool picture = KindWords::fileKindOf(path) == ItemKind::Image;
    return takeAddedFile(DesktopFiles::addFileFromDisk(window(), store(), path, picture));
}

std::unique_ptr<QProgressDialog> ItemCommands::showAddProgress(int files)
{
    auto progress =
        std::make_unique<QProgressDialog>(QString(), QStringLiteral("取消"), 0, files, window());
    progress->setWindowTitle(QStringLiteral("添加文件"));
    // The label shows the names of dropped files: never rich text.
    auto *label = new QLabel(progress.get());
    label->setTextFormat(Qt::PlainText);
    progress->setLabel(label);
    progress->setLabelText(QStringLiteral("正在添加文件..."));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    progress->setAutoReset(false);
    return progress;
}

// Whether a file went in (its row comes with the catalogue's announcement); a storage failure
// is said here. The other refusals (too large, not a plain file, changed while read) have said
// what there is to say.
bool ItemCommands::takeAddedFile(int result)
{
    if (result > 0)
        return true;
    if (result == -1)
        UserPrompt::critical(window(), QStringLiteral("添加文件"),
                             QStringLiteral("文件添加失败！"));
    return false;
}

// A deletion the archive refused keeps its row, and says so.
void ItemCommands::deleteItem(int row)
{
    if (row < 0)
        return;
    const ItemRecord record = recordAt(row);
    if (!UserPrompt::question(window(), QStringLiteral("删除文档"),
                              QStringLiteral("是否要删除文档[") + record.name() +
                                  QStringLiteral("]？")))
        return;
    if (!store().remove(record.itemId()))
        UserPrompt::critical(window(), QStringLiteral("删除文档"),
                             QStringLiteral("文档删除失败！"));
}
