#ifndef SYNCRUN_H
#define SYNCRUN_H

#include "Kinds.h"

#include <QMap>
#include <QMutex>
#include <QString>
#include <atomic>

// One synchronisation with the phone: the pending operations by archive file name, whether they
// are being handed out, the phone they are handed out to and when that phone was last heard
// of. The comparison window fills it, the sync service's threads empty it; every member is
// guarded by a lock held for one operation only.
class SyncRun
{
public:
    QMap<QString, SyncOperation> syncMap() const;
    void setSyncOperation(const QString &fileName, SyncOperation operation);
    void removeSyncOperation(const QString &fileName);
    // Ends the run: drops every pending operation, stops handing them out and forgets its
    // phone. What was handed out in it is no longer valid (number()).
    void clearSyncMap();
    // Removes and returns the pending operation with the smallest file name in one step;
    // false when none is pending.
    bool takeNextSyncOperation(QString &fileName, SyncOperation &operation);
    bool isSyncing() const;
    void setSyncing(bool syncing);

    // Starts handing out the pending operations, to the phone at phoneHost alone.
    void start(const QString &phoneHost);
    // The host the running run belongs to; empty when none was named.
    QString phoneHost() const;
    // Changes each time a run ends, so that what was handed out in one run is not taken for
    // part of the next.
    quint64 number() const;

    // The phone polled or moved a chunk: it is still there. Cheap enough for every chunk.
    void noteActivity();
    // Milliseconds since the run started or its phone was last heard of.
    qint64 silentMs() const;

private:
    static qint64 nowMs();

    mutable QMutex lock;
    QMap<QString, SyncOperation> m_syncMap;
    bool m_syncing = false;
    QString m_phoneHost;
    quint64 m_number = 0;
    std::atomic<qint64> lastActivityMs{0};
};

#endif // SYNCRUN_H
