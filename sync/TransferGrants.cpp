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
    dropLapsed();
    grants.append(entry);
}

bool TransferGrants::take(const QString &fileName, SyncOperation operation, const std::string &peer,
                          quint64 run)
{
    const QString host = peerHost(peer);
    QMutexLocker locker(&lock);
    dropLapsed();
    for (int i = 0; i < grants.size(); ++i) {
        const Grant &entry = grants.at(i);
        if (entry.fileName == fileName && entry.operation == operation && entry.host == host &&
            entry.run == run) {
            grants.removeAt(i);
            return true;
        }
    }
    return false;
}

void TransferGrants::clear()
{
    QMutexLocker locker(&lock);
    grants.clear();
}

void TransferGrants::dropLapsed()
{
    grants.erase(std::remove_if(grants.begin(), grants.end(),
                                [](const Grant &entry) { return entry.lapse.hasExpired(); }),
                 grants.end());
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
