#ifndef PROGRAM_H
#define PROGRAM_H

#include "ExportFolder.h"
#include "PhoneSession.h"
#include "ServerService.h"
#include "SyncRun.h"
#include "SyncRunWatch.h"
#include "VaultCatalogue.h"

#include <QPointer>
#include <memory>

class ClipboardGuard;
class IdleWatcher;
class MainWindow;
class PairingFlow;
class PassphraseCommands;
class ProgramTray;
class SessionLockWatcher;
class VaultInstance;
class VaultLock;

// The program's life: the vault's catalogue, the phone's session and the sync run, the sync
// server that serves them, the clipboard guard, the lock and the master passphrase's commands,
// one main window, hidden until the vault is unlocked and a phone has paired (or the user goes
// on without one), and its tray icon where the desktop has a tray. The event loop
// ends when that window has been destroyed, or when the program is told to end (a termination
// signal, the end of the desktop session); the window is then destroyed after the loop, so that its
// clean-up runs either way, and the server stops after it.
class Program
{
public:
    Program();
    ~Program();

    // Checks the folders, claims the vault (see VaultInstance), builds the program and runs the
    // event loop; returns the loop's result, 1 when the vault folder may not be used, or 0 when
    // another copy runs on it.
    static int run();

    // Gives the catalogue the key the vault opens with: the setting's, or the one derived from
    // the master passphrase, which the user is asked for (a re-encryption left unfinished is
    // finished first unless the user declines it or its marker does not verify, and a vault
    // whose passphrase is itself the key moves to a derived key). What a stopped run left in
    // the vault goes first. False when the user chose to quit instead.
    bool unlockVault();
    // Starts the sync server and, shortly after, the first pairing.
    void start();
    // Raises and activates the window the user works in; a later start on the vault asks so.
    void comeToFront();

    // Null once the window has been destroyed.
    MainWindow *window() const;
    ServerService &server();
    VaultCatalogue &catalogue();
    SyncRun &syncRun();

private:
    // Tells the user where the folders are when they are not beside the program, and what is
    // wrong with a folder it may not use. False when that folder is the vault.
    static bool checkFolders();
    // A second start on a vault in use: the running copy is asked to the front, or the user told
    // it runs. Returns the exit code.
    static int leaveToRunningCopy(const VaultInstance &instance);
    void connectSync();
    void connectLock();
    void connectTray();
    // Tells how a sync run ended: on the desktop while the window is out of sight, otherwise in
    // a box.
    void reportSyncEnd(const QStringList &failed, bool phoneSilent);
    // The unlock when no pending job was resumed.
    bool unlockWithoutJob();

    VaultCatalogue m_catalogue;
    PhoneSession m_phone;
    SyncRun m_syncRun;
    // The run's one owner.
    SyncRunWatch m_syncWatch;
    // After the three it serves, so that it stops before they go.
    ServerService m_server;
    // Cleared when the program ends, so that no password copied from it stays behind.
    std::unique_ptr<ClipboardGuard> m_clipboardGuard;
    // Where this run hands items to outside programs; the window empties it as it goes.
    ExportFolder m_exports;
    QPointer<MainWindow> m_window;
    std::unique_ptr<PairingFlow> m_pairing;
    std::unique_ptr<VaultLock> m_lock;
    std::unique_ptr<PassphraseCommands> m_passphrase;
    std::unique_ptr<IdleWatcher> m_idle;
    std::unique_ptr<SessionLockWatcher> m_sessionLock;
    // Null where the desktop has no tray.
    std::unique_ptr<ProgramTray> m_tray;
};

#endif // PROGRAM_H
