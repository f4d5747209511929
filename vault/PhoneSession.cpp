/*
 * Holds the paired phone's state in memory and decides whether a token lets a phone in. Getters
 * and setters take one mutex for their whole body, and getters return copies, so callers keep no
 * reference to a guarded member. Two calls together are not atomic: an index from indexOfArchive
 * may be stale once the list changes.
 */
#include "PhoneSession.h"

#include <QMutexLocker>

// Before C++17 this definition is needed to link, because the comparison in isFresh binds the
// constant to a reference.
constexpr std::chrono::minutes PhoneSession::pairingTokenLifetime;

PhoneSession::PhoneSession(NowFunction now) : now(std::move(now)) {}

QString PhoneSession::token() const
{
    QMutexLocker locker(&lock);
    return m_token;
}

void PhoneSession::setToken(const QString &token)
{
    QMutexLocker locker(&lock);
    m_token = token;
}

bool PhoneSession::phoneHasKey() const
{
    QMutexLocker locker(&lock);
    return m_phoneHasKey;
}

void PhoneSession::setPhoneHasKey(bool hasKey)
{
    QMutexLocker locker(&lock);
    m_phoneHasKey = hasKey;
}

QString PhoneSession::phoneHost() const
{
    QMutexLocker locker(&lock);
    return m_phoneHost;
}

void PhoneSession::setPhoneHost(const QString &host)
{
    QMutexLocker locker(&lock);
    m_phoneHost = host;
}

QList<ArchiveRecordPtr> PhoneSession::phoneArchives() const
{
    QMutexLocker locker(&lock);
    return m_phoneArchives;
}

int PhoneSession::indexOfArchive(const QString &fileName) const
{
    QMutexLocker locker(&lock);
    for (int i = 0; i < m_phoneArchives.size(); ++i) {
        if (m_phoneArchives.at(i)->fileName() == fileName)
            return i;
    }
    return -1;
}

void PhoneSession::clearPhoneArchives()
{
    QMutexLocker locker(&lock);
    m_phoneArchives.clear();
}

void PhoneSession::appendPhoneArchive(const ArchiveRecordPtr &record)
{
    QMutexLocker locker(&lock);
    m_phoneArchives.append(record);
}

void PhoneSession::replacePhoneArchives(const QList<ArchiveRecordPtr> &records)
{
    QMutexLocker locker(&lock);
    m_phoneArchives = records;
}

void PhoneSession::addPairingToken(const QString &token)
{
    QMutexLocker locker(&lock);
    // Expired tokens are dropped here, so that a dialog left open for days keeps a short list.
    for (auto shown = m_pairingTokens.begin(); shown != m_pairingTokens.end();)
        shown = isFresh(shown.value()) ? std::next(shown) : m_pairingTokens.erase(shown);
    m_pairingTokens.insert(token, now());
}

bool PhoneSession::hasPairingToken(const QString &token) const
{
    QMutexLocker locker(&lock);
    if (token.isEmpty())
        return false;
    // This token has no age limit, but counts only while m_phoneHasKey is true.
    if (m_phoneHasKey && token == m_token)
        return true;
    const auto shown = m_pairingTokens.constFind(token);
    return shown != m_pairingTokens.constEnd() && isFresh(shown.value());
}

// Callers already hold the lock, which is not recursive, so locking here would deadlock. The
// comparison is strict: a token shown at 10:00:00 passes at 10:14:59 and fails at 10:15:00.
bool PhoneSession::isFresh(Clock::time_point shownAt) const
{
    return now() - shownAt < pairingTokenLifetime;
}
