#ifndef VAULTCATALOGUE_H
#define VAULTCATALOGUE_H

#include "ArchiveRecord.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

class SqliteWrapper;

// The desktop's archives: the records found in the vault folder under the desktop's key,
// and their comparison with a phone's list. The records are guarded by a lock held for one
// operation only, never while a file is opened or a window is shown.
class VaultCatalogue
{
public:
    // archiveKey opens and creates every archive of the desktop.
    explicit VaultCatalogue(const QString &archiveKey);

    QString key() const;

    // Lists the vault folder's archives that open with key(); with an empty key, none. Events
    // are let through while it works, so that a waiting box shown meanwhile stays alive.
    void scanVault();
    bool loadArchive(const QString &path, ArchiveRecord &record) const;
    // loadArchive with a key of the caller's.
    static bool loadArchiveWithKey(const QString &path, const QString &archiveKey,
                                   ArchiveRecord &record);

    QList<ArchiveRecordPtr> pcArchives() const;
    int indexOfArchive(const QString &fileName) const;
    void appendPcArchive(const ArchiveRecordPtr &record);

    // Every file name of either side, with how the phone's copy compares with the desktop's.
    QMap<QString, CompareResult> compareWith(const QList<ArchiveRecordPtr> &phoneArchives) const;

private:
    QList<ArchiveRecordPtr> readVaultFolder() const;
    static bool endsOnPageBoundary(SqliteWrapper *wrapper, const QString &path);

    const QString m_key;
    mutable QMutex lock;
    QList<ArchiveRecordPtr> m_pcArchives;
};

#endif // VAULTCATALOGUE_H
