#ifndef VAULTCATALOGUE_H
#define VAULTCATALOGUE_H

#include "ArchiveKey.h"
#include "ArchiveRecord.h"
#include "ArchiveScan.h"
#include "ItemStore.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// The desktop's archives: the records found in the vault folder under the desktop's key, the
// open store of each, and their comparison with a phone's list. Under the setting's key,
// SQLCipher derives each archive's key as it opens it, which is what makes opening slow, so
// each archive is opened once per run: by the scan, or by the first caller that asks for its
// store. The records and stores are guarded by a lock held for
// one operation only, never while a file is opened or a window is shown; the stores themselves
// are for the GUI thread. Every store it hands out tells it of each change committed through
// it, and the archive's record takes the change's figures. It lives on the GUI thread and
// announces there what becomes of its archives and of their items, so that the lists showing
// them follow it.
class VaultCatalogue : public QObject
{
    Q_OBJECT
public:
    // folder is the vault folder, whose archives it lists and opens. archiveKey opens and creates
    // every archive of the desktop; empty, the vault is locked.
    VaultCatalogue(const QString &folder, const ArchiveKey &archiveKey, QObject *parent = nullptr);

    QString folder() const;
    // The path of the vault's file of that name.
    QString filePath(const QString &fileName) const;

    // Empty while the vault is locked.
    ArchiveKey key() const;
    // Unlocks the vault with the key that opens its archives.
    void setKey(const ArchiveKey &archiveKey);
    // Locks the vault: the records are dropped, every kept store is closed and the catalogue
    // lets go of the key, whose memory is zeroed once no store holds it any more. Stores are
    // opened under key() from then on, and so open nothing until the vault is unlocked.
    void forgetKey();
    // What forgetKey does to the lists, the stores and a running scan, with the key kept for work
    // that still needs it (a sync run); forgetKey follows when it ends.
    void closeArchives();
    // Takes the archives out of the lists that show them while a new pairing is tried; relist()
    // or a scan shows them again.
    void withdrawArchives();

    // Lists the vault folder's archives that open with key(); with an empty key, none. Events
    // are let through while it works, so that a waiting box shown meanwhile stays alive. A
    // scan is never entered twice: one started meanwhile (as a lock's unlock does), or the key
    // being let go of, cancels the running one, which then lists nothing.
    void scanVault();
    // Shows the archives in the lists that follow the catalogue, as the last scan found them.
    // A scan alone does not: the lists stay as they are while a scan is compared with a phone.
    void relist();
    bool loadArchive(const QString &path, ArchiveRecord &record) const;
    // loadArchive with a key of the caller's.
    static bool loadArchiveWithKey(const QString &path, const ArchiveKey &archiveKey,
                                   ArchiveRecord &record);

    QList<ArchiveRecordPtr> pcArchives() const;
    int indexOfArchive(const QString &fileName) const;
    // The record of the listed archive fileName; null when none.
    ArchiveRecordPtr archive(const QString &fileName) const;
    // Creates an archive of that name and kind in the vault folder under key(). fill, when
    // given, puts its first items into the file at path, through a connection of its own, before
    // it is listed: the archive is listed and announced only once it holds them. Its file name;
    // empty when it could not be created (fill is not called) or filled, or when the key went
    // meanwhile (a lock), and then no file is left.
    QString createArchive(const QString &name, ArchiveKind kind,
                          const std::function<bool(const QString &path)> &fill = {});
    // Adds a new archive of the vault folder to the desktop's, and announces it.
    void appendPcArchive(const ArchiveRecordPtr &record);
    // Applies change to the record of the archive fileName under the lock, as the sync threads
    // read the records, and announces it; nothing for an archive the catalogue does not list.
    void changeArchive(const QString &fileName, const std::function<void(ArchiveRecord &)> &change);
    // Takes in the vault file fileName, just placed there beside its store (an upload, a restored
    // version, an import through a connection of its own): its record is read again when listed,
    // added when new; nothing while locked, while the archives are closed for a lock, or if it does
    // not open: the scan at the unlock finds it.
    void adoptArchive(const QString &fileName);
    // Takes the archive out, its store closed, once its file is gone.
    void removeArchive(const QString &fileName);

    // The store of the archive fileName of the vault folder, opened under key() unless it is
    // kept already, and kept. It follows its file when the file is replaced (ItemStore).
    std::shared_ptr<ItemStore> store(const QString &fileName);
    // Closes the archive's store, for the file to be removed; a later store() opens it again.
    void releaseStore(const QString &fileName);

    // Every file name of either side, with how the phone's copy compares with the desktop's.
    QMap<QString, CompareResult> compareWith(const QList<ArchiveRecordPtr> &phoneArchives) const;

signals:
    // The archives close, as the vault locks or before it is unlocked under a new key:
    // archivesCleared follows.
    void keyForgotten();
    // The lists are to show no archive (the vault locked, or its archives were withdrawn).
    void archivesCleared();
    // The lists are to show the catalogue's archives (relist).
    void archivesReset();
    void archiveAdded(const ArchiveRecordPtr &record);
    // The archive's record changed; after any item announcement of the same change.
    void archiveChanged(const QString &fileName);
    void archiveRemoved(const QString &fileName);
    // A change committed in the archive fileName, as stored.
    void itemAdded(const QString &fileName, const ItemRecord &record);
    void itemChanged(const QString &fileName, const ItemRecord &record);
    void itemRemoved(const QString &fileName, int itemId);

private:
    // The store's committed changes reach takeCommitted on the catalogue's thread.
    void follow(ItemStore &store, const QString &fileName);
    void takeCommitted(const QString &fileName, const ItemStore::Committed &committed);
    // Gives the record of a listed archive the summary's figures; false when it is not listed.
    bool applySummary(const QString &fileName, const ItemStore::Summary &summary);
    QList<ArchiveScan::Found> readVaultFolder(const ArchiveKey &archiveKey,
                                              quint64 scanNumber) const;
    void closeStores();

    // Set once, so read without the lock.
    const QString m_folder;
    mutable QMutex lock;
    ArchiveKey m_key;
    QList<ArchiveRecordPtr> m_pcArchives;
    // By file name.
    QHash<QString, std::shared_ptr<ItemStore>> m_stores;
    // Changes as a scan starts and as the key goes: a scan whose number changed is cancelled.
    // GUI thread only.
    quint64 m_scanNumber = 0;
    // From closeArchives (or forgetKey) to the next scan. GUI thread only.
    bool m_archivesClosed = false;
};

#endif // VAULTCATALOGUE_H
