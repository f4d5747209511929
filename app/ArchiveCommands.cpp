#include "ArchiveCommands.h"

#include "ArchiveView.h"
#include "ChangeNameDialog.h"
#include "DesktopTrash.h"
#include "ItemStore.h"
#include "NewArchiveDialog.h"
#include "RestoreVersionDialog.h"
#include "TimeText.h"
#include "UserPrompt.h"
#include "VaultCatalogue.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QWidget>

ArchiveCommands::ArchiveCommands(ArchiveView &view) : view(view) {}

QWidget *ArchiveCommands::window() const
{
    return view.window();
}

// The dialog has the catalogue create the archive, which lists it.
void ArchiveCommands::addNew()
{
    NewArchiveDialog dialog(view.catalogue(), window());
    UserPrompt::exec(&dialog);
}

void ArchiveCommands::rename(const QString &fileName)
{
    const QString title = QStringLiteral("重命名");
    const ArchiveRecordPtr record = view.archiveToActOn(fileName, title);
    if (!record)
        return;
    ChangeNameDialog dialog(record->name(), window());
    dialog.setWindowIcon(QIcon(QStringLiteral(":/image/folder.png")));
    if (UserPrompt::exec(&dialog) != QDialog::Accepted)
        return;
    if (!view.catalogue().store(fileName)->setArchiveName(dialog.text()))
        UserPrompt::critical(window(), title, QStringLiteral("文件夹重命名失败！"));
}

namespace {
QString removalQuestion(const QString &name)
{
    return QStringLiteral("是否要删除文件夹 [") + name +
           QStringLiteral("]？\n删除后该文件夹的所有文件都将丢失！");
}
} // namespace

// Where the desktop has a trash, the question promises it; only without one is the file
// removed for good, after the question that says so.
void ArchiveCommands::remove(const QString &fileName)
{
    const QString title = QStringLiteral("删除文件夹");
    const ArchiveRecordPtr record = view.archiveToActOn(fileName, title);
    if (!record)
        return;
    const QString name = record->name();
    const bool toTrash = DesktopTrash::isAvailable();
    const QString question = toTrash
                                 ? QStringLiteral("是否要将文件夹 [") + name +
                                       QStringLiteral("] 移到回收站？\n需要时可以从回收站中恢复。")
                                 : removalQuestion(name);
    if (!UserPrompt::question(window(), title, question))
        return;
    if (view.listedFile() == fileName)
        view.clearSelection();
    // The file is let go of first: a deleted archive must not stay open behind the user's back.
    view.catalogue().releaseStore(fileName);
    removeFile(fileName, toTrash, title, name);
}

// The row goes only with its file; a file already gone leaves the row in place. A trash that
// refuses the file leaves it alone until the user agrees to remove it for good.
void ArchiveCommands::removeFile(const QString &fileName, bool toTrash, const QString &title,
                                 const QString &name)
{
    const QString file = view.catalogue().filePath(fileName);
    if (!QFileInfo::exists(file))
        return;
    const bool trashed = toTrash && DesktopTrash::moveToTrash(file);
    if (!trashed) {
        if (toTrash && !UserPrompt::question(window(), title,
                                             QStringLiteral("无法将文件夹移到回收站。\n") +
                                                 removalQuestion(name)))
            return;
        if (!QFile::remove(file)) {
            UserPrompt::critical(window(), title, QStringLiteral("文件夹删除失败！"));
            return;
        }
    }
    view.catalogue().removeArchive(fileName);
}

// Runs on the GUI thread and blocks the window until the file is rewritten.
void ArchiveCommands::compress(const QString &fileName)
{
    const QString title = QStringLiteral("压缩文件夹");
    const ArchiveRecordPtr record = view.archiveToActOn(fileName, title);
    if (!record)
        return;
    if (!UserPrompt::question(window(), title,
                              QStringLiteral("是否要压缩文件夹 [") + record->name() +
                                  QStringLiteral("]？\n压缩该文件夹可能需要较长时间！")))
        return;
    if (!view.catalogue().store(fileName)->vacuum()) {
        UserPrompt::critical(window(), QStringLiteral("压缩"), QStringLiteral("压缩文件夹失败！"));
        return;
    }
    UserPrompt::information(window(), QStringLiteral("压缩"),
                            QStringLiteral("压缩文件夹成功完成！"));
}

// The restored archive may differ in everything the row shows, its name included, so the
// row is read again from the file and the archive listed anew, as a click would.
void ArchiveCommands::restoreVersion(const QString &fileName)
{
    const QString title = QStringLiteral("恢复旧版本");
    if (!view.archiveToActOn(fileName, title))
        return;
    const ArchiveVersions versions(view.catalogue().folder());
    if (!versions.refusal().isEmpty()) {
        UserPrompt::critical(
            window(), title,
            QStringLiteral("旧版本文件夹 %1 不能使用：%2。")
                .arg(view.catalogue().filePath(ArchiveVersions::folderName), versions.refusal()));
        return;
    }
    const QList<ArchiveVersions::Version> kept = versions.list(fileName);
    if (kept.isEmpty()) {
        UserPrompt::information(window(), title, QStringLiteral("该文件夹没有旧版本。"));
        return;
    }
    ArchiveVersions::Version chosen;
    if (!chooseVersion(kept, chosen))
        return;
    if (!versions.restore(fileName, chosen)) {
        UserPrompt::critical(window(), title, QStringLiteral("恢复旧版本失败！"));
        return;
    }
    // Put back beside the catalogue's store, as an upload is: the catalogue adopts the file.
    view.catalogue().adoptArchive(fileName);
    view.listArchive(fileName);
}

// Each version is read as the vault scan reads an archive, with the vault's key.
bool ArchiveCommands::chooseVersion(const QList<ArchiveVersions::Version> &versions,
                                    ArchiveVersions::Version &chosen) const
{
    RestoreVersionDialog dialog(window());
    for (const ArchiveVersions::Version &version : versions) {
        ArchiveRecord record;
        const bool readable =
            VaultCatalogue::loadArchiveWithKey(version.path, view.catalogue().key(), record);
        const QString count = readable ? QStringLiteral("（%1个文件）").arg(record.itemCount())
                                       : QStringLiteral("（无法读取）");
        dialog.addVersion(TimeText::of(version.time.toLocalTime()) + QStringLiteral("  ") + count,
                          readable);
    }
    if (UserPrompt::exec(&dialog) != QDialog::Accepted || dialog.chosenRow() < 0)
        return false;
    chosen = versions.at(dialog.chosenRow());
    return true;
}
