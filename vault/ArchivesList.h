#ifndef ARCHIVESLIST_H
#define ARCHIVESLIST_H

#include "ArchiveRecord.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QStringList>

class SqliteWrapper;

// The single catalogue of desktop and phone archives, and the sync state shared with the
// sync service threads. Every member is guarded by syncLock, held for one operation only
// and never while a file is opened or a window is shown.
class ArchivesList : public QObject
{
    Q_OBJECT
public:
    static ArchivesList *instance(QObject *parent = nullptr);

    QString key() const;
    void setKey(const QString &key);
    QString token() const;
    void setToken(const QString &token);
    // Whether the phone's last archive list carried a key. That key lets pairing complete and
    // does nothing else: archives open with key() only.
    bool phoneHasKey() const;
    void setPhoneHasKey(bool hasKey);

    void scanVault();
    bool loadArchive(const QString &path, ArchiveRecord &record) const;
    // loadArchive with a key of the caller's; takes no lock.
    static bool loadArchiveWithKey(const QString &path, const QString &archiveKey,
                                   ArchiveRecord &record);

    QList<ArchiveRecordPtr> phoneArchives() const;
    QList<ArchiveRecordPtr> pcArchives() const;
    int indexOfArchive(const QString &fileName, bool phoneSide) const;
    void clearPhoneArchives();
    void appendPhoneArchive(const ArchiveRecordPtr &record);
    void appendPcArchive(const ArchiveRecordPtr &record);
    // Swaps in a whole new phone list, so that no reader sees a part of one.
    void replacePhoneArchives(const QList<ArchiveRecordPtr> &records);

    void compareArchives();
    QMap<QString, CompareResult> compareMap() const;
    QMap<QString, SyncOperation> syncMap() const;
    void setSyncOperation(const QString &fileName, SyncOperation operation);
    void removeSyncOperation(const QString &fileName);
    void clearSyncMap();
    // Removes and returns the pending operation with the smallest file name in one step;
    // false when none is pending.
    bool takeNextSyncOperation(QString &fileName, SyncOperation &operation);
    bool isSyncing() const;
    void setSyncing(bool syncing);

    void addPairingToken(const QString &token);
    bool hasPairingToken(const QString &token) const;

private:
    explicit ArchivesList(QObject *parent);
    QList<ArchiveRecordPtr> readVaultFolder(const QString &scanKey) const;
    static bool endsOnPageBoundary(SqliteWrapper *wrapper, const QString &path);

    mutable QMutex syncLock;
    QString m_key;
    QString m_token;
    bool m_phoneHasKey = false;
    QList<ArchiveRecordPtr> m_phoneArchives;
    QList<ArchiveRecordPtr> m_pcArchives;
    QMap<QString, CompareResult> m_compareMap;
    QMap<QString, SyncOperation> m_syncMap;
    bool m_syncing = false;
    QStringList m_pairingTokens;
};

#endif // ARCHIVESLIST_H
