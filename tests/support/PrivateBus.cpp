/*
 * Runs dbus-daemon as a direct child and reads the address it prints on standard output, which
 * callers need to connect.
 */
#include "PrivateBus.h"

#include <csignal>
#include <sys/prctl.h>

// Asks the daemon to end and gives it ten seconds; QProcess's own destructor then kills one that
// still runs.
PrivateBus::~PrivateBus()
{
    terminate();
    waitForFinished(10000);
}

bool PrivateBus::start(QString &error)
{
    QProcess::start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
    if (!waitForStarted()) {
        error = QStringLiteral("dbus-daemon is missing: tools/install-deps.sh installs it");
        return false;
    }
    // Output may arrive in pieces, so this waits for a whole line; the ten seconds apply to each
    // wait.
    while (!canReadLine()) {
        if (!waitForReadyRead(10000)) {
            error = QStringLiteral("dbus-daemon gave no address");
            return false;
        }
    }
    m_address = QString::fromLocal8Bit(readLine()).trimmed();
    return true;
}

// Runs in the child before the daemon's program is loaded. The kernel sends the signal when the
// thread that started the child ends, so start the bus from a thread that outlives its use.
void PrivateBus::setupChildProcess()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}
