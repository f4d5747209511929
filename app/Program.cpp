#include "Program.h"

#include "ClipboardGuard.h"
#include "IdleWatcher.h"
#include "MainWindow.h"
#include "PairingFlow.h"
#include "PassphraseCommands.h"
#include "ProcessProtection.h"
#include "ProgramTray.h"
#include "SessionLockWatcher.h"
#include "Settings.h"
#include "StorageFolders.h"
#include "SyncReport.h"
#include "TerminationSignals.h"
#include "UserPrompt.h"
#include "VaultInstance.h"
#include "VaultLeftovers.h"
#include "VaultLock.h"
#include "VaultRekey.h"

#include <QApplication>
#include <QPointer>

#include <sys/stat.h>

int Program::run()
{
    // Before anything is unlocked: no core file and no debugger may read the key out of memory.
    ProcessProtection::keepMemoryPrivate();
    // Archives, received files and exports hold the user's secrets: whatever the program
    // makes is its user's alone.
    ::umask(S_IRWXG | S_IRWXO);
    // Qt's own rule would end the program as soon as the pairing dialog closes, while the
    // main window is still hidden; the program ends with its main window instead.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!checkFolders())
        return 1;
    // Before anything reads or cleans the vault: a copy running on it already keeps it alone.
    VaultInstance instance(StorageFolders::vaultFolder());
    if (!instance.claim())
        return leaveToRunningCopy(instance);
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, qApp,
                     &QCoreApplication::quit);
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, &QCoreApplication::quit);
    Program program;
    QObject::connect(&instance, &VaultInstance::frontRequested, &instance,
                     [&program] { program.comeToFront(); });
    if (!program.unlockVault())
        return 0;
    QObject::connect(program.window(), &QObject::destroyed, qApp, &QCoreApplication::quit);
    program.start();
    return QApplication::exec();
}

int Program::leaveToRunningCopy(const VaultInstance &instance)
{
    if (!instance.askHolderToFront())
        UserPrompt::information(nullptr, QStringLiteral("Brisallo"),
                                QStringLiteral("Brisallo 已在运行"));
    return 0;
}

// The catalogue starts locked: unlockVault gives it its key.
Program::Program()
    : m_catalogue(StorageFolders::vaultFolder(), ArchiveKey()), m_syncWatch(m_syncRun),
      m_server(m_catalogue, m_phone, m_syncRun), m_clipboardGuard(new ClipboardGuard),
      m_exports(StorageFolders::exportRoot()),
      m_window(new MainWindow(m_catalogue, *m_clipboardGuard, m_exports)),
      m_pairing(new PairingFlow(m_server, m_catalogue, m_phone, m_syncWatch, m_window)),
      m_lock(new VaultLock(m_catalogue, *m_clipboardGuard, m_exports, m_syncWatch)),
      m_passphrase(new PassphraseCommands(m_catalogue, m_window)),
      m_idle(new IdleWatcher(Settings::lockAfterIdleSeconds())),
      m_sessionLock(new SessionLockWatcher)
{
    QObject::connect(m_clipboardGuard.get(), &ClipboardGuard::notice, m_window,
                     &MainWindow::showNotice);
    QObject::connect(m_window, &MainWindow::setPassphraseRequested, m_window,
                     [this] { m_passphrase->setPassphrase(); });
    QObject::connect(m_window, &MainWindow::changePassphraseRequested, m_window,
                     [this] { m_passphrase->changePassphrase(); });
    QObject::connect(m_window, &MainWindow::removePassphraseRequested, m_window,
                     [this] { m_passphrase->removePassphrase(); });
    connectSync();
    connectLock();
    if (ProgramTray::available())
        connectTray();
}

// The run is seen to its end in the window, whether or not its comparison is open; what an
// upload placed in the vault reaches the lists through the catalogue.
void Program::connectSync()
{
    m_syncWatch.follow(m_server);
    QObject::connect(&m_server, &ServerService::archivePlaced, &m_catalogue,
                     &VaultCatalogue::adoptArchive);
    QObject::connect(&m_syncWatch, &SyncRunWatch::transfersDone, m_window,
                     &MainWindow::showSyncProgress);
    QObject::connect(&m_syncWatch, &SyncRunWatch::runEnded, m_window,
                     &MainWindow::hideSyncProgress);
    QObject::connect(&m_syncWatch, &SyncRunWatch::runReported, m_window,
                     [this](const QStringList &failed, bool phoneSilent) {
                         reportSyncEnd(failed, phoneSilent);
                     });
}

// While locked, nothing of the vault goes to the desktop, where the lock does not reach.
void Program::reportSyncEnd(const QStringList &failed, bool phoneSilent)
{
    const bool outOfSight = !m_window->isVisible() || m_window->isMinimized();
    if (m_tray && outOfSight && !m_lock->isLocked())
        m_tray->notify(SyncReport::title, SyncReport::text(failed, phoneSilent), !failed.isEmpty());
    else
        SyncReport::show(m_window, failed, phoneSilent);
}

void Program::connectTray()
{
    m_tray = std::make_unique<ProgramTray>(m_window);
    m_window->showTraySettings();
    QObject::connect(m_tray.get(), &ProgramTray::showRequested, m_window,
                     [this] { comeToFront(); });
    QObject::connect(m_tray.get(), &ProgramTray::lockRequested, m_lock.get(), &VaultLock::lock);
    QObject::connect(m_tray.get(), &ProgramTray::quitRequested, qApp, &QCoreApplication::quit);
}

void Program::connectLock()
{
    m_lock->setWindow(m_window);
    // The vault's files are not left half-way through their re-encryption: a lock lets go of
    // the key only once the job has ended.
    m_passphrase->watchJobs([this](bool running) { m_lock->setBusy(running); });
    QObject::connect(m_window, &MainWindow::lockRequested, m_lock.get(), &VaultLock::lock);
    QObject::connect(m_idle.get(), &IdleWatcher::idle, m_lock.get(), &VaultLock::lock);
    QObject::connect(m_sessionLock.get(), &SessionLockWatcher::sessionLocked, m_lock.get(),
                     &VaultLock::lock);
    // Idle time counts only while there is something to lock.
    QObject::connect(m_lock.get(), &VaultLock::locked, m_idle.get(),
                     [this] { m_idle->setEnabled(false); });
    QObject::connect(m_lock.get(), &VaultLock::unlocked, m_idle.get(),
                     [this] { m_idle->setEnabled(true); });
}

bool Program::unlockVault()
{
    // What a killed run left is stale, and may be under the public key: it goes before the
    // unlock, and so before a re-encryption could pass it by.
    VaultLeftovers::clear();
    bool unlocked = true;
    switch (m_passphrase->finishPendingJob()) {
    case PassphraseCommands::Pending::Quit:
        unlocked = false;
        break;
    case PassphraseCommands::Pending::Resumed:
        break;
    case PassphraseCommands::Pending::NotResumed:
        unlocked = unlockWithoutJob();
        break;
    }
    if (m_window)
        m_window->showPassphraseActions(Settings::masterPassphraseSet());
    return unlocked;
}

bool Program::unlockWithoutJob()
{
    if (Settings::masterPassphraseSet() && VaultRekey().usesLegacyKey())
        return m_passphrase->unlockLegacyVault();
    if (Settings::masterPassphraseSet())
        return m_lock->unlock();
    m_catalogue.setKey(Settings::defaultArchiveKey());
    return true;
}

// Quitting ends nested loops (a modal dialog's) too, so nothing of the window is running
// when it goes here.
Program::~Program()
{
    delete m_window;
}

void Program::start()
{
    m_pairing->start();
}

// A modal dialog takes the input: the pairing dialog, the unlock dialog while locked, or one
// over the window (a box on top of either). Otherwise the main window, once shown, also from
// the tray.
void Program::comeToFront()
{
    QWidget *front = QApplication::activeModalWidget();
    if (!front && m_window && (m_window->isVisible() || (m_tray && m_tray->holdsWindow())))
        front = m_window;
    if (!front)
        return;
    if (front->isMinimized() || front->isHidden())
        front->showNormal();
    front->raise();
    front->activateWindow();
}

MainWindow *Program::window() const
{
    return m_window;
}

ServerService &Program::server()
{
    return m_server;
}

VaultCatalogue &Program::catalogue()
{
    return m_catalogue;
}

SyncRun &Program::syncRun()
{
    return m_syncRun;
}

bool Program::checkFolders()
{
    const QString notice = StorageFolders::notice();
    if (!notice.isEmpty())
        UserPrompt::information(nullptr, QStringLiteral("Brisallo"), notice);
    const QString vault = StorageFolders::vaultFolder();
    const QString vaultRefusal = StorageFolders::refusalOf(vault);
    if (!vaultRefusal.isEmpty()) {
        UserPrompt::critical(nullptr, QStringLiteral("Brisallo"),
                             QStringLiteral("保险箱文件夹 %1 不能使用：%2。为保护其中的文件，"
                                            "程序不使用它，现在退出。")
                                 .arg(vault, vaultRefusal));
        return false;
    }
    const QString exportRoot = StorageFolders::exportRoot();
    const QString exportRefusal = StorageFolders::refusalOf(exportRoot);
    if (!exportRefusal.isEmpty())
        UserPrompt::critical(nullptr, QStringLiteral("Brisallo"),
                             QStringLiteral("临时文件夹 %1 不能使用：%2。程序不使用它，"
                                            "文件无法交给其他程序打开。")
                                 .arg(exportRoot, exportRefusal));
    return true;
}
