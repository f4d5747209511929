#include "ImportCommands.h"

#include "ArchiveView.h"
#include "CheckupDialog.h"
#include "DurableFile.h"
#include "ImportPreviewDialog.h"
#include "ImportProgressDialog.h"
#include "ItemStore.h"
#include "PasswordExport.h"
#include "PasswordImport.h"
#include "UserPrompt.h"
#include "VaultCatalogue.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {
const QString importTitle = QStringLiteral("导入密码");
const QString exportTitle = QStringLiteral("导出密码");
const QString csvFilter = QStringLiteral("CSV 文件 (*.csv);;所有文件 (*)");

// A link is refused before a password is written anywhere: the file it names stays as it was.
bool refusedAsLink(QWidget *window, const QString &path)
{
    if (!DurableFile::isLink(path))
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
    bool intoNewArchive = true;
    if (!previewAccepted(import, selected, intoNewArchive))
        return;
    if (intoNewArchive || selected.isEmpty())
        importIntoNewArchive(import);
    else
        importIntoSelected(import);
}

// A preview closed otherwise than by "导入" (the lock too) wipes the entries; one accepted goes
// before they are stored, so that what it shows of them is not left behind meanwhile.
bool ImportCommands::previewAccepted(PasswordImport &import, const QString &selected,
                                     bool &intoNewArchive)
{
    ImportPreviewDialog preview(import, selected, window());
    if (UserPrompt::exec(&preview) != QDialog::Accepted)
        return false;
    intoNewArchive = preview.intoNewArchive();
    return true;
}

// The reading runs off the window's thread; nothing is stored meanwhile. What a reading that
// was stopped (by the lock too) read goes as it stops, not once the dialog's loop returns.
bool ImportCommands::readFile(const QString &path, PasswordImport &import)
{
    const ImportProgressDialog::Outcome outcome =
        ImportProgressDialog::run(window(), QStringLiteral("正在读取文件..."),
                                  [&](const ImportProgressDialog::Progress &progress) {
                                      const bool read = import.readFile(path, progress);
                                      if (!read)
                                          import.wipe();
                                      return read;
                                  });
    if (outcome == ImportProgressDialog::Failed && !import.error.isEmpty())
        UserPrompt::critical(window(), importTitle, import.error);
    return outcome == ImportProgressDialog::Done;
}

// The catalogue creates the new archive, as "新建文件夹" has it do, and lists it only once the
// entries are in it: an import that fails leaves no archive behind. What happened is said only
// once the archive is listed, or gone.
void ImportCommands::importIntoNewArchive(PasswordImport &import)
{
    bool created = false;
    Stored stored;
    const QString fileName =
        view.catalogue().createArchive(ImportPreviewDialog::newArchiveName(import.formatName),
                                       ArchiveKind::Password, [&](const QString &path) {
                                           created = true;
                                           stored = store(import, path);
                                           return stored.outcome.stored;
                                       });
    if (!created) {
        UserPrompt::critical(window(), importTitle,
                             QStringLiteral("无法新建文件夹，没有导入密码。"));
        return;
    }
    stored.outcome.stored = !fileName.isEmpty();
    report(stored);
    if (!fileName.isEmpty())
        view.listArchive(fileName);
}

// The entries go in through a connection of the step's own, so the catalogue adopts the
// archive's new state as it adopts any file changed beside its store.
void ImportCommands::importIntoSelected(PasswordImport &import)
{
    const QString fileName = view.selection().record->fileName();
    const Stored stored = store(import, view.selection().store->path());
    report(stored);
    if (!stored.outcome.stored)
        return;
    view.catalogue().adoptArchive(fileName);
    view.listArchive(fileName);
}

// The entries are stored off the window's thread, through a connection of the step's own, and
// wiped once stored or not. The step alone holds the key, and both go as it ends, also when the
// lock stopped it.
ImportCommands::Stored ImportCommands::store(PasswordImport &import, const QString &archivePath)
{
    Stored stored;
    const ImportProgressDialog::Outcome stepOutcome = ImportProgressDialog::run(
        window(), QStringLiteral("正在存入密码..."),
        [&, key = view.catalogue().key()](const ImportProgressDialog::Progress &progress) {
            ItemStore target(archivePath, key);
            stored.outcome = import.storeInto(target, progress);
            import.wipe();
            return stored.outcome.stored;
        });
    stored.canceled = stepOutcome == ImportProgressDialog::Canceled;
    if (stored.canceled)
        stored.outcome.stored = false;
    return stored;
}

void ImportCommands::report(const Stored &stored)
{
    if (stored.canceled)
        return;
    if (!stored.outcome.stored) {
        UserPrompt::critical(window(), importTitle,
                             QStringLiteral("密码导入失败，文件夹没有改变。"));
        return;
    }
    UserPrompt::information(window(), importTitle,
                            QStringLiteral("导入了 %1 条密码，跳过了 %2 条已有的密码。")
                                .arg(stored.outcome.added)
                                .arg(stored.outcome.skipped));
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
        UserPrompt::information(
            window(), exportTitle,
            QStringLiteral("导出了 %1 条密码到“%2”。这个文件没有加密，用完后请删除它。")
                .arg(QString::number(written), QDir::toNativeSeparators(path)));
}

void ImportCommands::checkup()
{
    CheckupDialog dialog(view, clipboardGuard, window());
    if (dialog.refresh())
        UserPrompt::exec(&dialog);
}
