/*
 * Keeps a list of one-time permissions for transfers, guarded by one mutex. grant adds an entry,
 * take looks for a live match and removes it, and awaits only looks. Peers are compared by host,
 * so a second connection from another port of the same phone still matches.
 */
#include "TransferGrants.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QUrl>
#include <algorithm>

TransferGrants::TransferGrants(std::chrono::milliseconds lifetime) : lifetime(lifetime) {}

void TransferGrants::grant(const QString &fileName, SyncOperation operation,
                           const std::string &peer, quint64 run)
{
    const Grant entry{fileName, operation, peerHost(peer), run, QDeadlineTimer(lifetime)};
    QMutexLocker locker(&lock);
    grants.append(entry);
}

bool TransferGrants::take(const QString &fileName, SyncOperation operation, const std::string &peer,
                          quint64 run)
{
    const QString host = peerHost(peer);
    QMutexLocker locker(&lock);
    for (int i = 0; i < grants.size(); ++i) {
        const Grant &entry = grants.at(i);
        if (entry.fileName == fileName && entry.operation == operation &&
            isLive(entry, host, run)) {
            // Search and removal share one lock, so two simultaneous calls cannot use the same
            // grant; a file granted twice can be taken twice.
            grants.removeAt(i);
            return true;
        }
    }
    return false;
}

bool TransferGrants::awaits(SyncOperation operation, const std::string &peer, quint64 run) const
{
    const QString host = peerHost(peer);
    QMutexLocker locker(&lock);
    return std::any_of(grants.cbegin(), grants.cend(), [&](const Grant &entry) {
        return entry.operation == operation && isLive(entry, host, run);
    });
}

void TransferGrants::clear()
{
    QMutexLocker locker(&lock);
    grants.clear();
}

QList<std::pair<QString, SyncOperation>> TransferGrants::withdrawUnused(quint64 run)
{
    QMutexLocker locker(&lock);
    QList<std::pair<QString, SyncOperation>> unused;
    for (const Grant &entry : qAsConst(grants)) {
        // Entries of another run are dropped by the clear below without being reported.
        if (entry.run == run)
            unused.append({entry.fileName, entry.operation});
    }
    grants.clear();
    return unused;
}

bool TransferGrants::isLive(const Grant &entry, const QString &host, quint64 run)
{
    return entry.host == host && entry.run == run && !entry.lapse.hasExpired();
}

QString TransferGrants::peerHost(const std::string &peer)
{
    const QString text = QString::fromStdString(peer);
    const int scheme = text.indexOf(QLatin1Char(':'));
    const QString prefix = text.left(scheme);
    if (scheme < 0 || (prefix != QLatin1String("ipv4") && prefix != QLatin1String("ipv6")))
        return text;

    const QString address = QUrl::fromPercentEncoding(text.mid(scheme + 1).toUtf8());
    QString host = address.left(address.lastIndexOf(QLatin1Char(':')));
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);

    QHostAddress parsed(host);
    if (parsed.isNull())
        return text;
    bool isIpv4 = false;
    const quint32 ipv4 = parsed.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4).toString() : parsed.toString();
}
