#ifndef SYNCRUN_H
#define SYNCRUN_H

#include "Kinds.h"

#include <QMap>
#include <QMutex>
#include <QString>

// One synchronisation with the phone: the pending operations by archive file name and
// whether they are being handed out. The comparison window fills it, the sync service's
// threads empty it; every member is guarded by a lock held for one operation only.
class SyncRun
{
public:
    QMap<QString, SyncOperation> syncMap() const;
    void setSyncOperation(const QString &fileName, SyncOperation operation);
    void removeSyncOperation(const QString &fileName);
    // Drops every pending operation and stops handing them out.
    void clearSyncMap();
    // Removes and returns the pending operation with the smallest file name in one step;
    // false when none is pending.
    bool takeNextSyncOperation(QString &fileName, SyncOperation &operation);
    bool isSyncing() const;
    void setSyncing(bool syncing);

private:
    mutable QMutex lock;
    QMap<QString, SyncOperation> m_syncMap;
    bool m_syncing = false;
};

#endif // SYNCRUN_H
