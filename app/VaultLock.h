#ifndef VAULTLOCK_H
#define VAULTLOCK_H

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class ClipboardGuard;
class ExportFolder;
class MainWindow;
class SyncRun;
class VaultCatalogue;
class QWidget;

// Locks and unlocks a vault that a master passphrase protects. Locking leaves nothing of the
// vault on the screen or in memory: viewers forget their item and close (an editor with changes
// keeps only those and hides, see ViewerDialog), the window's other dialogs are cancelled, every
// other window hides, menus close, the lists are emptied, a copied password leaves the clipboard,
// exported items are deleted, the stores close and the catalogue lets go of the key. Then the
// unlock dialog asks for the passphrase; the windows come back once it is given, and "退出" ends
// the program (asking first while an editor's changes wait). A lock asked for during a
// synchronisation or a re-encryption waits for its end, so that no transfer or archive is cut off.
class VaultLock : public QObject
{
    Q_OBJECT
public:
    VaultLock(VaultCatalogue &catalogue, ClipboardGuard &clipboardGuard, ExportFolder &exports,
              const SyncRun &syncRun, QObject *parent = nullptr);

    void setWindow(MainWindow *window);
    bool isLocked() const { return m_locked; }

    // Asks for the master passphrase until the user gives the right one, which unlocks the
    // catalogue (true), or quits.
    bool unlock();

    // While busy (re-encrypting the vault), a lock waits, as during a synchronisation.
    void setBusy(bool busy);

public slots:
    // Does nothing while no passphrase is set or nothing is unlocked: before the first unlock,
    // or while locked already.
    void lock();
    // The end of a synchronisation: a lock asked for meanwhile happens now.
    void syncFinished();

signals:
    void locked();
    void unlocked();

private:
    void lockIfAsked();
    void lockNow();
    QList<QPointer<QWidget>> closeWindows();
    bool changesWaiting() const;
    void forgetVault();
    void reopen(const QList<QPointer<QWidget>> &hidden);

    VaultCatalogue &catalogue;
    ClipboardGuard &clipboardGuard;
    ExportFolder &exports;
    const SyncRun &syncRun;
    QPointer<MainWindow> window;
    bool m_locked = false;
    bool busy = false;
    bool lockWhenFree = false;
};

#endif // VAULTLOCK_H
