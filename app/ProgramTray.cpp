/*
 * Puts an icon with a small menu in the tray and turns menu picks and icon clicks into signals, so
 * showing, locking and quitting are left to whoever is connected. An event filter on the window
 * supplies the rest: a close may become a hide, and a minimise may ask for a lock, as the settings
 * stand at that moment. The held flag is set by such a hide and cleared when the window shows
 * again.
 */
#include "ProgramTray.h"

#include "Settings.h"
#include "UserPrompt.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <QWidget>

namespace {
ProgramTray::Availability &availabilityCheck()
{
    static ProgramTray::Availability check;
    return check;
}
} // namespace

bool ProgramTray::available()
{
    return availabilityCheck() ? availabilityCheck()() : QSystemTrayIcon::isSystemTrayAvailable();
}

void ProgramTray::setAvailability(Availability check)
{
    availabilityCheck() = std::move(check);
}

// The icon does not own its menu, which has no parent either, so the unique pointer frees it;
// declared after the menu, the icon is destroyed first.
ProgramTray::ProgramTray(QWidget *window, QObject *parent)
    : QObject(parent), window(window), menu(new QMenu),
      icon(QIcon(QStringLiteral(":/image/zorvan.png")))
{
    menu->setObjectName(QStringLiteral("trayMenu"));
    addMenuAction(QStringLiteral("显示"), QStringLiteral("actionTrayShow"),
                  &ProgramTray::showRequested);
    lockAction = addMenuAction(QStringLiteral("锁定"), QStringLiteral("actionTrayLock"),
                               &ProgramTray::lockRequested);
    menu->addSeparator();
    addMenuAction(QStringLiteral("退出"), QStringLiteral("actionTrayQuit"),
                  &ProgramTray::quitRequested);
    enableLock();
    // Asked again at each opening, so the entry follows the setting as it is then.
    connect(menu.get(), &QMenu::aboutToShow, this, &ProgramTray::enableLock);
    icon.setToolTip(QStringLiteral("Brisallo"));
    icon.setContextMenu(menu.get());
    connect(&icon, &QSystemTrayIcon::activated, this, &ProgramTray::iconActivated);
    window->installEventFilter(this);
    icon.show();
}

ProgramTray::~ProgramTray()
{
    if (window)
        window->removeEventFilter(this);
}

QAction *ProgramTray::addMenuAction(const QString &text, const QString &name,
                                    void (ProgramTray::*request)())
{
    QAction *action = menu->addAction(text, this, request);
    action->setObjectName(name);
    return action;
}

// Only a master passphrase gives the vault something to lock with.
void ProgramTray::enableLock()
{
    lockAction->setEnabled(Settings::masterPassphraseSet());
}

void ProgramTray::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger)
        emit showRequested();
}

void ProgramTray::notify(const QString &title, const QString &text, bool failure)
{
    UserPrompt::notify(&icon, title, text, failure);
}

bool ProgramTray::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window)
        return false;
    switch (event->type()) {
    case QEvent::Close:
        return hideOnClose(event);
    case QEvent::Show:
        windowHeld = false;
        return false;
    case QEvent::WindowStateChange:
        lockIfMinimized();
        return false;
    default:
        return false;
    }
}

// Only the shown window goes to the tray: the program closes the window it never showed to
// end, as when the first pairing is closed.
bool ProgramTray::hideOnClose(QEvent *event)
{
    if (!window->isVisible() || !Settings::closeToTray())
        return false;
    // QWidget::close() reads the event's accepted flag even when a filter has swallowed the event;
    // left accepted, the window would count as closed.
    event->ignore();
    window->hide();
    windowHeld = true;
    return true;
}

// The lock runs its own dialog: not inside the window's change of state.
void ProgramTray::lockIfMinimized()
{
    // A restore raises the same event, hence the test. With this object as context, the pending
    // request is dropped if the tray goes first.
    if (window->isMinimized() && Settings::lockOnMinimize())
        QTimer::singleShot(0, this, &ProgramTray::lockRequested);
}
