#include "SessionLockWatcher.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>

namespace {
const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString screenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
} // namespace

SessionLockWatcher::SessionLockWatcher(QObject *parent)
    : SessionLockWatcher(QDBusConnection::sessionBus(), QDBusConnection::systemBus(), parent)
{
}

SessionLockWatcher::SessionLockWatcher(QDBusConnection sessionBus, QDBusConnection systemBus,
                                       QObject *parent)
    : QObject(parent)
{
    watchScreenSaver(sessionBus);
    findLogindSession(systemBus);
}

// Desktops announce their screen saver under either path.
void SessionLockWatcher::watchScreenSaver(QDBusConnection sessionBus)
{
    if (!sessionBus.isConnected()) {
        qDebug() << "No session bus: the screen saver will not lock the program";
        return;
    }
    for (const QString &path :
         {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")})
        sessionBus.connect(QString(), path, screenSaverInterface, QStringLiteral("ActiveChanged"),
                           this, SLOT(screenSaverActiveChanged(bool)));
}

// Asked without waiting: the answer may take a while on a busy system bus. Where the program
// does not run inside a session itself, "auto" stands for the user's graphical session.
void SessionLockWatcher::findLogindSession(QDBusConnection systemBus)
{
    if (!systemBus.isConnected()) {
        qDebug() << "No system bus: a session lock will not lock the program";
        return;
    }
    const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    QDBusMessage question = QDBusMessage::createMethodCall(
        logindService, QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSession"));
    question << (sessionId.isEmpty() ? QStringLiteral("auto") : sessionId);
    auto *call = new QDBusPendingCallWatcher(systemBus.asyncCall(question), this);
    connect(
        call, &QDBusPendingCallWatcher::finished, this,
        [this, systemBus](QDBusPendingCallWatcher *call) { watchLogindSession(systemBus, call); });
}

// The sender is part of the subscription: only the owner of logind's name on the system bus,
// which only logind may take, gets through.
void SessionLockWatcher::watchLogindSession(QDBusConnection systemBus,
                                            QDBusPendingCallWatcher *call)
{
    call->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> session = *call;
    if (session.isError()) {
        qDebug() << "No logind session: a session lock will not lock the program:"
                 << session.error().message();
        return;
    }
    systemBus.connect(logindService, session.value().path(),
                      QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"),
                      this, SIGNAL(sessionLocked()));
}

void SessionLockWatcher::screenSaverActiveChanged(bool active)
{
    if (active)
        emit sessionLocked();
}
