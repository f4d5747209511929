#include "ImportCommands.h"

#include "ArchiveFileName.h"
#include "ArchiveFormat.h"
#include "ArchiveView.h"
#include "CheckupDialog.h"
#include "ImportPreviewDialog.h"
#include "ImportProgressDialog.h"
#include "ItemStore.h"
#include "KindWords.h"
#include "PasswordExport.h"
#include "PasswordImport.h"
#include "UserPrompt.h"
#include "VaultCatalogue.h"

#include <QFileInfo>

#include <memory>

namespace {
const QString importTitle = QStringLiteral("导入密码");
const QString exportTitle = QStringLiteral("导出密码");
const QString csvFilter = QStringLiteral("CSV 文件 (*.csv);;所有文件 (*)");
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

// The reading runs off the window's thread; nothing is stored meanwhile.
bool ImportCommands::readFile(const QString &path, PasswordImport &import)
{
    const ImportProgressDialog::Outcome outcome =
        ImportProgressDialog::run(window(), QStringLiteral("正在读取文件..."),
                                  [&](const ImportProgressDialog::Progress &progress) {
                                      return import.readFile(path, progress);
                                  });
    if (outcome == ImportProgressDialog::Failed && !import.error.isEmpty())
        UserPrompt::critical(window(), importTitle, import.error);
    return outcome == ImportProgressDialog::Done;
}

// The new archive is made under the catalogue's key, as "新建文件夹" makes one, and it is
// listed only once the entries are in it: an import that fails leaves no archive behind.
void ImportCommands::importIntoNewArchive(PasswordImport &import)
{
    VaultCatalogue &catalogue = view.catalogue();
    const QString fileName = ArchiveFileName::fresh();
    const QString path = catalogue.filePath(fileName);
    const QString name = ImportPreviewDialog::newArchiveName(import.formatName);
    const QString kind = KindWords::wordOf(ArchiveKind::Password);
    if (!ArchiveFormat::create(path, catalogue.key(), name, kind)) {
        UserPrompt::critical(window(), importTitle,
                             QStringLiteral("无法新建文件夹，没有导入密码。"));
        return;
    }
    auto record = ArchiveRecordPtr::create();
    if (!store(import, path, record.data())) {
        catalogue.releaseStore(fileName);
        ArchiveFormat::removeWithJournal(path);
        return;
    }
    record->setFileName(fileName);
    record->setSize(QFileInfo(path).size());
    catalogue.appendPcArchive(record);
    view.listArchive(fileName);
}

void ImportCommands::importIntoSelected(PasswordImport &import)
{
    const QString fileName = view.selection().record->fileName();
    if (!store(import, view.selection().store->path()))
        return;
    view.updateArchiveInfo();
    view.listArchive(fileName);
}

// The entries are stored off the window's thread, through a connection of the step's own, and
// wiped once stored or not. The record is read through that connection too: the window's may
// have let go of the key by then, when the program locked meanwhile.
bool ImportCommands::store(PasswordImport &import, const QString &archivePath,
                           ArchiveRecord *record)
{
    const ArchiveKey key = view.catalogue().key();
    PasswordImport::Outcome outcome;
    const ImportProgressDialog::Outcome stepOutcome = ImportProgressDialog::run(
        window(), QStringLiteral("正在存入密码..."),
        [&](const ImportProgressDialog::Progress &progress) {
            ItemStore target(archivePath, key);
            outcome = import.storeInto(target, progress);
            outcome.stored = outcome.stored && (!record || target.readArchiveRecord(*record));
            return outcome.stored;
        });
    import.wipe();
    if (stepOutcome == ImportProgressDialog::Canceled)
        return false;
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

void ImportCommands::exportCurrent()
{
    if (!view.archiveSelected(exportTitle))
        return;
    const ArchiveRecordPtr record = view.currentArchive();
    if (!record)
        return;
    if (!UserPrompt::questionDefaultNo(
            window(), exportTitle,
            QStringLiteral("导出的文件没有加密，任何人都能读取。是否继续？")))
        return;
    const QString path = UserPrompt::saveFileName(window(), exportTitle, csvFilter,
                                                  record->name() + QStringLiteral(".csv"));
    if (path.isEmpty())
        return;
    const int written = PasswordExport::write(*view.catalogue().store(record->fileName()), path);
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
