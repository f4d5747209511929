/*
 * Holds the state of a synchronisation run that several threads share. Operations are queued by
 * file name, start() names the phone and opens the run, takeNextSyncOperation() drains the queue,
 * and clearSyncMap() ends the run. The mutex is not recursive, so no method calls another locking
 * one while holding it; the activity time is atomic and needs no lock.
 */
#include "SyncRun.h"

#include <QMutexLocker>
#include <chrono>

QMap<QString, SyncOperation> SyncRun::syncMap() const
{
    QMutexLocker locker(&lock);
    return m_syncMap;
}

void SyncRun::setSyncOperation(const QString &fileName, SyncOperation operation)
{
    QMutexLocker locker(&lock);
    m_syncMap.insert(fileName, operation);
}

void SyncRun::removeSyncOperation(const QString &fileName)
{
    QMutexLocker locker(&lock);
    m_syncMap.remove(fileName);
}

void SyncRun::clearSyncMap()
{
    // All four change under one lock, so no thread can see the new number together with leftovers
    // of the old run.
    QMutexLocker locker(&lock);
    m_syncMap.clear();
    m_syncing = false;
    m_phoneHost.clear();
    ++m_number;
}

bool SyncRun::takeNextSyncOperation(QString &fileName, SyncOperation &operation)
{
    QMutexLocker locker(&lock);
    if (m_syncMap.isEmpty())
        return false;
    auto first = m_syncMap.begin();
    fileName = first.key();
    operation = first.value();
    m_syncMap.erase(first);
    return true;
}

bool SyncRun::isSyncing() const
{
    QMutexLocker locker(&lock);
    return m_syncing;
}

void SyncRun::setSyncing(bool syncing)
{
    noteActivity();
    QMutexLocker locker(&lock);
    m_syncing = syncing;
}

void SyncRun::start(const QString &phoneHost)
{
    // Noted before m_syncing turns true; otherwise another thread could see a running run whose
    // silence is still counted from an earlier one.
    noteActivity();
    QMutexLocker locker(&lock);
    m_phoneHost = phoneHost;
    m_syncing = true;
}

QString SyncRun::phoneHost() const
{
    QMutexLocker locker(&lock);
    return m_phoneHost;
}

quint64 SyncRun::number() const
{
    QMutexLocker locker(&lock);
    return m_number;
}

void SyncRun::noteActivity()
{
    lastActivityMs = nowMs();
}

qint64 SyncRun::silentMs() const
{
    return nowMs() - lastActivityMs;
}

qint64 SyncRun::nowMs()
{
    // The steady clock keeps silentMs() right when the system time is changed.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
