#include "VaultLock.h"

#include "ClipboardGuard.h"
#include "ExportFolder.h"
#include "MainWindow.h"
#include "Settings.h"
#include "SyncRun.h"
#include "UnlockDialog.h"
#include "VaultCatalogue.h"
#include "VaultRekey.h"
#include "ViewerDialog.h"

#include <QApplication>

VaultLock::VaultLock(VaultCatalogue &catalogue, ClipboardGuard &clipboardGuard,
                     const SyncRun &syncRun, QObject *parent)
    : QObject(parent), catalogue(catalogue), clipboardGuard(clipboardGuard), syncRun(syncRun)
{
}

void VaultLock::setWindow(MainWindow *window)
{
    this->window = window;
}

bool VaultLock::unlock()
{
    const VaultRekey check;
    QString passphrase;
    if (!UnlockDialog::ask([&check](const QString &given) { return check.verify(given); },
                           QString(), passphrase))
        return false;
    catalogue.setKey(passphrase);
    return true;
}

void VaultLock::setBusy(bool busy)
{
    this->busy = busy;
    if (!busy)
        lockIfAsked();
}

void VaultLock::lock()
{
    if (m_locked || !Settings::masterPassphraseSet())
        return;
    if (busy || syncRun.isSyncing()) {
        lockWhenFree = true;
        return;
    }
    if (!catalogue.key().isEmpty())
        lockNow();
}

void VaultLock::syncFinished()
{
    lockIfAsked();
}

void VaultLock::lockIfAsked()
{
    if (!lockWhenFree)
        return;
    lockWhenFree = false;
    lock();
}

void VaultLock::lockNow()
{
    m_locked = true;
    const QString listed = window ? window->listedArchive() : QString();
    const QList<QPointer<QWidget>> hidden = closeWindows();
    forgetVault();
    emit locked();
    if (!unlock()) {
        // Quitting ends every dialog's loop too; an editor's changes go with the program.
        QCoreApplication::quit();
        return;
    }
    m_locked = false;
    reopen(hidden, listed);
    emit unlocked();
}

// A window is hidden as a widget, not through QDialog, which would end a dialog's loop and so
// give its caller an answer the user never gave: the dialog waits, hidden, for the unlock.
QList<QPointer<QWidget>> VaultLock::closeWindows()
{
    if (window) {
        for (ViewerDialog *viewer : window->findChildren<ViewerDialog *>())
            viewer->closeForLock();
    }
    QList<QPointer<QWidget>> hidden;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        hidden << widget;
        widget->QWidget::setVisible(false);
    }
    return hidden;
}

void VaultLock::forgetVault()
{
    if (window)
        window->clearLists();
    clipboardGuard.clearIfOurs();
    ExportFolder::current().removeExports();
    catalogue.forgetKey();
}

// The archive listed before is listed again, so that an editor kept open finds its item.
void VaultLock::reopen(const QList<QPointer<QWidget>> &hidden, const QString &listed)
{
    if (window) {
        window->fillArchiveList(true);
        if (window && !listed.isEmpty())
            window->listArchive(listed);
    }
    for (const QPointer<QWidget> &widget : hidden) {
        if (widget)
            widget->show();
    }
    if (window) {
        for (ViewerDialog *viewer : window->findChildren<ViewerDialog *>())
            viewer->showAfterUnlock();
    }
}
