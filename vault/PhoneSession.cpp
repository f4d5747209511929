#include "PhoneSession.h"

#include <QMutexLocker>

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
    m_pairingTokens.append(token);
}

bool PhoneSession::hasPairingToken(const QString &token) const
{
    QMutexLocker locker(&lock);
    return m_pairingTokens.contains(token);
}
