#ifndef SESSIONLOCKWATCHER_H
#define SESSIONLOCKWATCHER_H

#include <QDBusConnection>
#include <QObject>

class QDBusPendingCallWatcher;

// Tells when the desktop locks the session or starts its screen saver, as announced over
// D-Bus: the screen saver's ActiveChanged(true) on the session bus, from any sender (any
// program of the user's could send it, but all it can do is lock), and logind's Lock for this
// session on the system bus, from logind alone. A bus or a service that is not there is
// skipped without complaint.
class SessionLockWatcher : public QObject
{
    Q_OBJECT
public:
    // On the desktop's session and system buses.
    explicit SessionLockWatcher(QObject *parent = nullptr);
    SessionLockWatcher(QDBusConnection sessionBus, QDBusConnection systemBus,
                       QObject *parent = nullptr);

signals:
    void sessionLocked();

private slots:
    void screenSaverActiveChanged(bool active);

private:
    void watchScreenSaver(QDBusConnection sessionBus);
    void findLogindSession(QDBusConnection systemBus);
    void watchLogindSession(QDBusConnection systemBus, QDBusPendingCallWatcher *call);
};

#endif // SESSIONLOCKWATCHER_H
