#include "VaultLock.h"

#include "ClipboardGuard.h"
#include "ExportFolder.h"
#include "MainWindow.h"
#include "RekeyProgressDialog.h"
#include "Settings.h"
#include "SyncRunWatch.h"
#include "UnlockDialog.h"
#include "UserPrompt.h"
#include "VaultCatalogue.h"
#include "VaultRekey.h"
#include "VaultScanBox.h"
#include "ViewerDialog.h"

#include <QApplication>
#include <QFileInfo>
#include <algorithm>

VaultLock::VaultLock(VaultCatalogue &catalogue, ClipboardGuard &clipboardGuard,
                     ExportFolder &exports, SyncRunWatch &runOwner, QObject *parent)
    : QObject(parent), catalogue(catalogue), clipboardGuard(clipboardGuard), exports(exports),
      runOwner(runOwner)
{
    connect(&runOwner, &SyncRunWatch::runEnded, this, &VaultLock::forgetKeyIfFree);
}

void VaultLock::setWindow(MainWindow *window)
{
    this->window = window;
}

bool VaultLock::unlock()
{
    const VaultRekey check;
    UnlockDialog dialog([&check](const QString &given) { return check.unlock(given); });
    dialog.setMessage(waitingMessage());
    dialog.setChangesWaiting(changesWaiting());
    unlockDialog = &dialog;
    const bool unlocked = UserPrompt::exec(&dialog) == QDialog::Accepted;
    unlockDialog = nullptr;
    if (!unlocked)
        return false;
    keyKeptForWork = false;
    catalogue.setKey(dialog.key());
    return true;
}

void VaultLock::setBusy(bool busy)
{
    this->busy = busy;
    forgetKeyIfFree();
}

// A re-encryption holds no key in the catalogue while it runs; a lock then has nothing less to
// wait for than its end.
void VaultLock::lock()
{
    if (m_locked || !Settings::masterPassphraseSet() || (catalogue.key().isEmpty() && !busy))
        return;
    m_locked = true;
    const QList<QPointer<QWidget>> hidden = closeWindows();
    keyKeptForWork = busy || runOwner.isRunning();
    forgetVault();
    emit locked();
    if (!unlock()) {
        // Quitting ends every dialog's loop too; an editor's changes go with the program.
        QCoreApplication::quit();
        return;
    }
    m_locked = false;
    reopen(hidden);
    emit unlocked();
}

void VaultLock::forgetKeyIfFree()
{
    if (!keyKeptForWork || busy || runOwner.isRunning())
        return;
    keyKeptForWork = false;
    catalogue.forgetKey();
    if (unlockDialog)
        unlockDialog->setMessage(waitingMessage());
}

QString VaultLock::waitingMessage() const
{
    return keyKeptForWork ? QStringLiteral("同步结束后将完成锁定…") : QString();
}

// The window's dialogs end as at "取消", so that the command each belongs to stops before it
// uses a row the lock takes away; a viewer with changes waits instead (ViewerDialog). Other
// windows are hidden as widgets, not through QDialog, which would end a dialog's loop and so
// give its caller an answer the user never gave: they wait, hidden, for the unlock. So does the
// re-encryption's window, whose job runs on. Menus go.
QList<QPointer<QWidget>> VaultLock::closeWindows()
{
    if (window) {
        for (QDialog *dialog : window->findChildren<QDialog *>()) {
            if (auto *viewer = qobject_cast<ViewerDialog *>(dialog))
                viewer->closeForLock();
            else if (dialog->isVisible() && !qobject_cast<RekeyProgressDialog *>(dialog))
                dialog->done(QDialog::Rejected);
        }
    }
    QList<QPointer<QWidget>> hidden;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        if (widget->windowType() == Qt::Popup) {
            widget->close();
            continue;
        }
        hidden << widget;
        widget->QWidget::setVisible(false);
    }
    return hidden;
}

// An editor that the lock hid holds changes that quitting would lose.
bool VaultLock::changesWaiting() const
{
    if (!window)
        return false;
    const QList<ViewerDialog *> viewers = window->findChildren<ViewerDialog *>();
    return std::any_of(viewers.cbegin(), viewers.cend(),
                       [](const ViewerDialog *viewer) { return viewer->hasChanges(); });
}

// The catalogue's lists follow it: they empty as it closes its archives, or lets go of the key.
void VaultLock::forgetVault()
{
    clipboardGuard.clearIfOurs();
    exports.removeExports();
    if (keyKeptForWork)
        catalogue.closeArchives();
    else
        catalogue.forgetKey();
}

// The scan lists the vault again, with the archive listed before (ArchiveView), so that an
// editor kept open finds its item.
void VaultLock::reopen(const QList<QPointer<QWidget>> &hidden)
{
    VaultScanBox::scan(catalogue);
    catalogue.relist();
    for (const QPointer<QWidget> &widget : hidden) {
        if (widget)
            widget->show();
    }
    if (window) {
        for (ViewerDialog *viewer : window->findChildren<ViewerDialog *>()) {
            if (viewer->waitsForUnlock())
                viewer->showAfterUnlock(
                    catalogue.store(QFileInfo(viewer->archivePath()).fileName()));
        }
    }
}
