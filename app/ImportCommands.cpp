#include "ImportCommands.h"

#include "ArchiveView.h"
#include "CheckupDialog.h"
#include "ImportPreviewDialog.h"
#include "ItemStore.h"
#include "PasswordExport.h"
#include "PasswordImport.h"
#include "UserPrompt.h"
#include "VaultCatalogue.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProgressDialog>

#include <memory>

const qint64 ImportCommands::quietFileSize = 1024 * 1024;

namespace {
const QString importTitle = QStringLiteral("导入密码");
const QString exportTitle = QStringLiteral("导出密码");
const QString csvFilter = QStringLiteral("CSV 文件 (*.csv);;所有文件 (*)");

// A link is refused before a password is written anywhere: the file it names stays as it was.
bool refusedAsLink(QWidget *window, const QString &path)
{
    if (!PasswordExport::isLink(path))
        return false;
    UserPrompt::critical(window, exportTitle,
                         QStringLiteral("“%1”是一个链接，密码不会导出到链接指向的文件。"
                                        "请选择别的文件名。")
                             .arg(QFileInfo(path).fileName()));
    return true;
}
} // namespace

ImportCommands::ImportCommands(ArchiveView &view, ClipboardGuard &clipboardGuard)
    : view(view), clipboardGuard(clipboardGuard)
{
}

QWidget *ImportCommands::window() const
{
    return view.window();
}

void ImportCommands::importPasswords()
{
    const QString path = UserPrompt::openFileName(window(), importTitle, csvFilter);
    if (path.isEmpty())
        return;
    PasswordImport import;
    if (!readFile(path, import))
        return;
    const QString selected = view.selection().store ? view.selection().name : QString();
    ImportPreviewDialog preview(import, selected, window());
    if (UserPrompt::exec(&preview) != QDialog::Accepted)
        return;
    if (preview.intoNewArchive() || selected.isEmpty())
        importIntoNewArchive(import);
    else
        importIntoSelected(import);
}

// The reading lets events through, so that the window stays responsive over a large file;
// nothing is stored meanwhile.
bool ImportCommands::readFile(const QString &path, PasswordImport &import)
{
    std::unique_ptr<QProgressDialog> progress;
    if (QFileInfo(path).size() > quietFileSize) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("正在读取文件..."),
                                                     QStringLiteral("取消"), 0, 100, window());
        progress->setWindowTitle(importTitle);
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
    }
    const bool read = import.readFile(path, [&](qint64 done, qint64 total) {
        if (!progress)
            return true;
        progress->setValue(int(done * 100 / qMax<qint64>(total, 1)));
        QCoreApplication::processEvents();
        return !progress->wasCanceled();
    });
    const bool canceled = progress && progress->wasCanceled();
    progress.reset();
    if (!read && !canceled && !import.error.isEmpty())
        UserPrompt::critical(window(), importTitle, import.error);
    return read && !canceled;
}

// The catalogue creates the new archive, as "新建文件夹" has it do, and lists it only once the
// entries are in it: an import that fails leaves no archive behind.
void ImportCommands::importIntoNewArchive(const PasswordImport &import)
{
    bool created = false;
    const QString fileName =
        view.catalogue().createArchive(ImportPreviewDialog::newArchiveName(import.formatName),
                                       ArchiveKind::Password, [&](ItemStore &target) {
                                           created = true;
                                           return store(import, target);
                                       });
    if (!created)
        UserPrompt::critical(window(), importTitle,
                             QStringLiteral("无法新建文件夹，没有导入密码。"));
    if (!fileName.isEmpty())
        view.listArchive(fileName);
}

// The listed entries follow the store's announcement.
void ImportCommands::importIntoSelected(const PasswordImport &import)
{
    store(import, *view.selection().store);
}

bool ImportCommands::store(const PasswordImport &import, ItemStore &target)
{
    const PasswordImport::Outcome outcome = import.storeInto(target);
    if (!outcome.stored) {
        UserPrompt::critical(window(), importTitle,
                             QStringLiteral("密码导入失败，文件夹没有改变。"));
        return false;
    }
    UserPrompt::information(window(), importTitle,
                            QStringLiteral("导入了 %1 条密码，跳过了 %2 条已有的密码。")
                                .arg(outcome.added)
                                .arg(outcome.skipped));
    return true;
}

void ImportCommands::exportArchive(const QString &fileName)
{
    const ArchiveRecordPtr record = view.archiveToActOn(fileName, exportTitle);
    if (!record)
        return;
    if (!UserPrompt::questionDefaultNo(
            window(), exportTitle,
            QStringLiteral("导出的文件没有加密，任何人都能读取。不要用电子表格程序打开它："
                           "以 =、+、-、@ 开头的内容会被当作公式执行。是否继续？")))
        return;
    const QString path = UserPrompt::saveFileName(window(), exportTitle, csvFilter,
                                                  record->name() + QStringLiteral(".csv"));
    if (path.isEmpty())
        return;
    if (refusedAsLink(window(), path))
        return;
    const int written = PasswordExport::write(*view.catalogue().store(fileName), path);
    if (written < 0)
        UserPrompt::critical(window(), exportTitle, QStringLiteral("密码导出失败，没有写入文件。"));
    else
        UserPrompt::information(window(), exportTitle,
                                QStringLiteral("导出了 %1 条密码。").arg(written));
}

void ImportCommands::checkup()
{
    CheckupDialog dialog(view, clipboardGuard, window());
    if (dialog.refresh())
        UserPrompt::exec(&dialog);
}
