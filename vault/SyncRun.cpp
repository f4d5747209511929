#include "SyncRun.h"

#include <QMutexLocker>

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
    QMutexLocker locker(&lock);
    m_syncMap.clear();
    m_syncing = false;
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
    QMutexLocker locker(&lock);
    m_syncing = syncing;
}
