#ifndef VAULTLOCK_H
#define VAULTLOCK_H

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class ClipboardGuard;
class ExportFolder;
class MainWindow;
class SyncRunWatch;
class UnlockDialog;
class VaultCatalogue;
class QWidget;

// Locks and unlocks a vault that a master passphrase protects. Locking leaves nothing of the
// vault on the screen or in memory: viewers forget their item and close (an editor with changes
// keeps only those and hides, see ViewerDialog), the window's other dialogs are cancelled, every
// other window hides, menus close, the lists are emptied, a copied password leaves the clipboard,
// exported items are deleted, the stores close and the catalogue lets go of the key. Then the
// unlock dialog asks for the passphrase; the windows come back once it is given, and "退出" ends
// the program (asking first while an editor's changes wait). The screen locks at once, also during
// a synchronisation or a re-encryption; these still need the key, so the unlock dialog says that
// the lock completes at their end, and the key goes then, unless the user has unlocked first;
// the dialog then asks as usual.
class VaultLock : public QObject
{
    Q_OBJECT
public:
    VaultLock(VaultCatalogue &catalogue, ClipboardGuard &clipboardGuard, ExportFolder &exports,
              SyncRunWatch &runOwner, QObject *parent = nullptr);

    void setWindow(MainWindow *window);
    bool isLocked() const { return m_locked; }

    // Asks for the master passphrase until the user gives the right one, which unlocks the
    // catalogue (true), or quits.
    bool unlock();

    // While busy (a re-encryption runs), the key is kept, as during a synchronisation; told
    // the moment the job ends, even while the unlock dialog is up.
    void setBusy(bool busy);

public slots:
    // Does nothing while no passphrase is set or nothing is unlocked: before the first unlock,
    // or while locked already.
    void lock();

signals:
    void locked();
    void unlocked();

private:
    void forgetKeyIfFree();
    QString waitingMessage() const;
    QList<QPointer<QWidget>> closeWindows();
    bool changesWaiting() const;
    void forgetVault();
    void reopen(const QList<QPointer<QWidget>> &hidden);

    VaultCatalogue &catalogue;
    ClipboardGuard &clipboardGuard;
    ExportFolder &exports;
    SyncRunWatch &runOwner;
    QPointer<MainWindow> window;
    // While the passphrase is asked for.
    QPointer<UnlockDialog> unlockDialog;
    bool m_locked = false;
    bool busy = false;
    // Locked while a run or a re-encryption still needed the key: it goes when they end.
    bool keyKeptForWork = false;
};

#endif // VAULTLOCK_H
