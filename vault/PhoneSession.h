#ifndef PHONESESSION_H
#define PHONESESSION_H

#include "ArchiveRecord.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <chrono>
#include <functional>

// What the desktop knows of the paired phone: the tokens the pairing dialog showed, the
// phone's last archive list, its token, whether that list carried a key and the address it
// came from. Written from the sync service's threads; every member is guarded by a lock held
// for one operation only.
class PhoneSession
{
public:
    using Clock = std::chrono::steady_clock;
    using NowFunction = std::function<Clock::time_point()>;
    // How long a token lets a phone in after the pairing dialog showed it.
    static constexpr std::chrono::minutes pairingTokenLifetime{15};

    // now tells the time tokens are shown and checked at; tests pass a clock they move.
    explicit PhoneSession(NowFunction now = Clock::now);

    QString token() const;
    void setToken(const QString &token);
    // Whether the phone's last list carried a key: without one pairing does not complete. The
    // text itself decides nothing else (archives move under the setting's key), so it is not
    // kept.
    bool phoneHasKey() const;
    void setPhoneHasKey(bool hasKey);
    // The host address the last accepted list came from; empty before the first.
    QString phoneHost() const;
    void setPhoneHost(const QString &host);

    QList<ArchiveRecordPtr> phoneArchives() const;
    int indexOfArchive(const QString &fileName) const;
    void clearPhoneArchives();
    void appendPhoneArchive(const ArchiveRecordPtr &record);
    // Swaps in a whole new phone list, so that no reader sees a part of one.
    void replacePhoneArchives(const QList<ArchiveRecordPtr> &records);

    // Lets token in for pairingTokenLifetime from now (from its last showing, if shown again).
    void addPairingToken(const QString &token);
    // Whether token lets a phone in: one shown less than pairingTokenLifetime ago, or the token
    // of the list that completed pairing (with a key), for as long as no other list replaces
    // it. An empty token never does.
    bool hasPairingToken(const QString &token) const;

private:
    bool isFresh(Clock::time_point shownAt) const;

    const NowFunction now;
    mutable QMutex lock;
    QString m_token;
    bool m_phoneHasKey = false;
    QString m_phoneHost;
    QList<ArchiveRecordPtr> m_phoneArchives;
    // Each shown token with the time it was last shown.
    QHash<QString, Clock::time_point> m_pairingTokens;
};

#endif // PHONESESSION_H
