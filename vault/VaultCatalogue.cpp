/*
 * Keeps the records of the vault folder's archives and one shared store for each, and signals what
 * becomes of them. scanVault() drops what was kept, reads the folder on worker threads and fills
 * both; follow() then leads each store's commits back to takeCommitted(), which updates the record
 * before it signals. Records, stores and key share one mutex that is not recursive, so it is
 * released before a signal is emitted: a slot may call straight back into the catalogue. The scan
 * number and the closed flag are used without it, on the GUI thread.
 */
#include "VaultCatalogue.h"

#include "ArchiveFileName.h"
#include "ArchiveFormat.h"
#include "ArchiveScan.h"
#include "KindWords.h"
#include "StorageFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>

namespace {
// A null time (a phone time that did not parse) is older than every valid time.
bool earlier(const QDateTime &a, const QDateTime &b)
{
    // Two null times are earlier in neither direction, so compareWith() calls such a pair Same.
    if (!a.isValid() || !b.isValid())
        return !a.isValid() && b.isValid();
    return a < b;
}

int indexOf(const QList<ArchiveRecordPtr> &list, const QString &fileName)
{
    // Takes no lock itself: a caller passing m_pcArchives must hold it, while compareWith() passes
    // a copy.
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i)->fileName() == fileName)
            return i;
    }
    return -1;
}

ArchiveRecordPtr findByFileName(const QList<ArchiveRecordPtr> &list, const QString &fileName)
{
    const int index = indexOf(list, fileName);
    return index < 0 ? ArchiveRecordPtr() : list.at(index);
}
} // namespace

VaultCatalogue::VaultCatalogue(const QString &folder, const ArchiveKey &archiveKey, QObject *parent)
    : QObject(parent), m_folder(folder), m_key(archiveKey)
{
    // Queued connections copy their arguments by meta type, which itemAdded and itemChanged need
    // for their record.
    qRegisterMetaType<ItemRecord>();
}

QString VaultCatalogue::folder() const
{
    return m_folder;
}

QString VaultCatalogue::filePath(const QString &fileName) const
{
    return StorageFolders::fileIn(m_folder, fileName);
}

ArchiveKey VaultCatalogue::key() const
{
    QMutexLocker locker(&lock);
    return m_key;
}

void VaultCatalogue::setKey(const ArchiveKey &archiveKey)
{
    QMutexLocker locker(&lock);
    m_key = archiveKey;
}

void VaultCatalogue::forgetKey()
{
    // Comes before the lock is taken, since closeStores() takes it too and would deadlock. Slots
    // called directly from here still find the key set.
    closeArchives();
    QMutexLocker locker(&lock);
    m_key = ArchiveKey();
}

void VaultCatalogue::closeArchives()
{
    // Flag and number change before the first signal, so a slot that calls adoptArchive() is
    // already turned away, and a running scan stops at its next check.
    m_archivesClosed = true;
    ++m_scanNumber;
    // Emitted while the records and stores are still there; archivesCleared comes once they are
    // gone.
    emit keyForgotten();
    closeStores();
    emit archivesCleared();
}

void VaultCatalogue::withdrawArchives()
{
    // Only the lists are told: records and stores stay, which is why relist() can bring them back
    // without a scan.
    emit archivesCleared();
}

void VaultCatalogue::relist()
{
    emit archivesReset();
}

// The files may have been replaced or removed since: whoever still holds one of these stores
// opens its file again when it next uses it.
void VaultCatalogue::closeStores()
{
    // Swapped out under the lock and closed after it, so other threads reading the records do not
    // wait for files to close.
    QHash<QString, std::shared_ptr<ItemStore>> dropped;
    {
        QMutexLocker locker(&lock);
        m_pcArchives.clear();
        dropped.swap(m_stores);
    }
    for (const std::shared_ptr<ItemStore> &store : qAsConst(dropped))
        store->close();
}

void VaultCatalogue::scanVault()
{
    // Done before the key is tested, so a scan with an empty key still leaves nothing listed.
    closeStores();
    // A copy of its own, as a lock handled among the scan's events replaces m_key.
    const ArchiveKey archiveKey = key();
    if (archiveKey.isEmpty())
        return;
    m_archivesClosed = false;
    // If scan 4 is running and an event starts scan 5, the inner one finishes and lists its
    // archives; back in the outer one, 4 no longer equals 5 and it returns without adding them a
    // second time.
    const quint64 scanNumber = ++m_scanNumber;
    const QList<ArchiveScan::Found> found = readVaultFolder(archiveKey, scanNumber);
    if (scanNumber != m_scanNumber)
        return;
    {
        QMutexLocker locker(&lock);
        for (const ArchiveScan::Found &archive : found) {
            m_pcArchives.append(archive.record);
            m_stores.insert(archive.record->fileName(), archive.store);
        }
    }
    for (const ArchiveScan::Found &archive : found)
        follow(*archive.store, archive.record->fileName());
}

// Opens every entry of the vault folder without holding the lock, on worker threads; the GUI
// thread waits for them and lets events through as files are done, and at least every
// eventSliceMs. Hidden entries are not listed: files being received, the kept versions and an
// archive being restored are no archives of the vault.
QList<ArchiveScan::Found> VaultCatalogue::readVaultFolder(const ArchiveKey &archiveKey,
                                                          quint64 scanNumber) const
{
    StorageFolders::makePrivateFolder(m_folder);
    const QDir dir(m_folder);

    QStringList paths;
    const QStringList entries = dir.entryList(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        paths << filePath(entry);

    constexpr int eventSliceMs = 50;
    ArchiveScan scan(paths, archiveKey);
    // done counts the finished files, so the loop ends when it reaches the number of paths and is
    // skipped for an empty folder. The number is checked right after processEvents(), the call
    // that can let a lock or another scan in.
    for (int done = 0; done < paths.size();) {
        done = scan.waitForMore(done, eventSliceMs);
        QCoreApplication::processEvents();
        if (scanNumber != m_scanNumber)
            return {};
    }
    return scan.archives();
}

bool VaultCatalogue::loadArchive(const QString &path, ArchiveRecord &record) const
{
    return loadArchiveWithKey(path, key(), record);
}

bool VaultCatalogue::loadArchiveWithKey(const QString &path, const ArchiveKey &archiveKey,
                                        ArchiveRecord &record)
{
    // A temporary store, neither kept in m_stores nor followed, so reading a record this way
    // leaves the catalogue as it was.
    return ItemStore(path, archiveKey).readArchiveRecord(record);
}

std::shared_ptr<ItemStore> VaultCatalogue::store(const QString &fileName)
{
    {
        QMutexLocker locker(&lock);
        if (const std::shared_ptr<ItemStore> kept = m_stores.value(fileName))
            return kept;
    }
    // Made without holding the lock, hence the second look below: if a store for this name was
    // kept meanwhile, that one is returned and this one is dropped, so callers share one store per
    // file.
    auto opened = std::make_shared<ItemStore>(filePath(fileName), key());
    follow(*opened, fileName);
    QMutexLocker locker(&lock);
    std::shared_ptr<ItemStore> &kept = m_stores[fileName];
    if (!kept)
        kept = opened;
    return kept;
}

// A store may still be used after the catalogue let go of it (a viewer open over a lock): its
// changes are still announced, for the archive of that file name as listed then.
void VaultCatalogue::follow(ItemStore &store, const QString &fileName)
{
    // The store may outlive the catalogue, so the observer holds a pointer that turns null instead
    // of a bare this.
    const QPointer<VaultCatalogue> catalogue(this);
    store.setCommitObserver([catalogue, fileName](const ItemStore::Committed &committed) {
        if (!catalogue)
            return;
        // On the catalogue's thread this runs at once; from another it is queued there, which is
        // why committed is captured by copy.
        QMetaObject::invokeMethod(catalogue, [catalogue, fileName, committed] {
            if (catalogue)
                catalogue->takeCommitted(fileName, committed);
        });
    });
}

// Changes of an archive that is not listed (one being created, or after a lock) are not
// announced: no list shows it.
void VaultCatalogue::takeCommitted(const QString &fileName, const ItemStore::Committed &committed)
{
    // The record takes the new figures first, so slots of the signals below that call archive()
    // see them.
    if (!applySummary(fileName, committed.summary))
        return;
    for (const ItemRecord &added : committed.added)
        emit itemAdded(fileName, added);
    if (committed.changed)
        emit itemChanged(fileName, *committed.changed);
    if (committed.removedId)
        emit itemRemoved(fileName, *committed.removedId);
    emit archiveChanged(fileName);
}

bool VaultCatalogue::applySummary(const QString &fileName, const ItemStore::Summary &summary)
{
    QMutexLocker locker(&lock);
    const ArchiveRecordPtr record = findByFileName(m_pcArchives, fileName);
    if (!record)
        return false;
    record->setSize(summary.size);
    record->setLastTime(summary.lastTime);
    // Count and name are optional in a summary: a record with 12 items keeps 12 when the commit
    // gives no count.
    record->setItemCount(summary.itemCount.value_or(record->itemCount()));
    record->setName(summary.name.value_or(record->name()));
    return true;
}

void VaultCatalogue::releaseStore(const QString &fileName)
{
    std::shared_ptr<ItemStore> released;
    {
        QMutexLocker locker(&lock);
        released = m_stores.take(fileName);
    }
    if (released)
        released->close();
}

QList<ArchiveRecordPtr> VaultCatalogue::pcArchives() const
{
    QMutexLocker locker(&lock);
    // The list is copied but its pointers are shared: later changes to a record show through an
    // earlier copy.
    return m_pcArchives;
}

int VaultCatalogue::indexOfArchive(const QString &fileName) const
{
    QMutexLocker locker(&lock);
    return indexOf(m_pcArchives, fileName);
}

ArchiveRecordPtr VaultCatalogue::archive(const QString &fileName) const
{
    QMutexLocker locker(&lock);
    return findByFileName(m_pcArchives, fileName);
}

// The record is read from the new file, as a scan would list it.
// No store holds the key while fill runs: a lock meanwhile lets go of it.
QString VaultCatalogue::createArchive(const QString &name, ArchiveKind kind,
                                      const std::function<bool(const QString &path)> &fill)
{
    const QString fileName = ArchiveFileName::fresh();
    const QString path = filePath(fileName);
    if (!ArchiveFormat::create(path, key(), name, KindWords::wordOf(kind)))
        return QString();
    auto record = ArchiveRecordPtr::create();
    // fill comes first and a failure there skips the store. store() then asks for the key as it is
    // now, so after a lock during fill the read fails and the file is removed.
    if ((fill && !fill(path)) || !store(fileName)->readArchiveRecord(*record)) {
        releaseStore(fileName);
        ArchiveFormat::removeWithJournal(path);
        return QString();
    }
    // Records are looked up by file name, so it has to be set before the record is listed.
    record->setFileName(fileName);
    record->setSize(QFileInfo(path).size());
    appendPcArchive(record);
    return fileName;
}

void VaultCatalogue::appendPcArchive(const ArchiveRecordPtr &record)
{
    {
        QMutexLocker locker(&lock);
        // Duplicates are not checked for here; adoptArchive() looks the name up first.
        m_pcArchives.append(record);
    }
    emit archiveAdded(record);
}

void VaultCatalogue::changeArchive(const QString &fileName,
                                   const std::function<void(ArchiveRecord &)> &change)
{
    {
        QMutexLocker locker(&lock);
        const ArchiveRecordPtr record = findByFileName(m_pcArchives, fileName);
        if (!record)
            return;
        // Runs under the lock: change must not call catalogue methods that take it, such as
        // archive() or key().
        change(*record);
    }
    emit archiveChanged(fileName);
}

void VaultCatalogue::adoptArchive(const QString &fileName)
{
    auto adopted = ArchiveRecordPtr::create();
    // The flag is tested as well as the key, because closeArchives() leaves the key in place.
    if (m_archivesClosed || key().isEmpty() || !loadArchive(filePath(fileName), *adopted))
        return;
    adopted->setFileName(fileName);
    adopted->setSize(QFileInfo(filePath(fileName)).size());
    if (indexOfArchive(fileName) < 0) {
        appendPcArchive(adopted);
        return;
    }
    // Overwrites the listed record in place, so whoever holds its pointer sees the new values and
    // its position in the list stays.
    changeArchive(fileName, [&adopted](ArchiveRecord &record) { record = *adopted; });
}

void VaultCatalogue::removeArchive(const QString &fileName)
{
    // The store is let go of even when the archive is not listed; only the signal depends on that.
    releaseStore(fileName);
    {
        QMutexLocker locker(&lock);
        const int index = indexOf(m_pcArchives, fileName);
        if (index < 0)
            return;
        m_pcArchives.removeAt(index);
    }
    emit archiveRemoved(fileName);
}

QMap<QString, CompareResult>
VaultCatalogue::compareWith(const QList<ArchiveRecordPtr> &phoneArchives) const
{
    // One snapshot serves both loops, and the lock is not held while comparing.
    const QList<ArchiveRecordPtr> desktop = pcArchives();
    QMap<QString, CompareResult> compared;
    for (const ArchiveRecordPtr &phone : phoneArchives) {
        const ArchiveRecordPtr pc = findByFileName(desktop, phone->fileName());
        CompareResult result = CompareResult::PhoneOnly;
        if (pc) {
            if (earlier(pc->lastTime(), phone->lastTime()))
                result = CompareResult::PhoneNewer;
            else if (earlier(phone->lastTime(), pc->lastTime()))
                result = CompareResult::PcNewer;
            else
                result = CompareResult::Same;
        }
        compared.insert(phone->fileName(), result);
    }
    // Adds what the phone lacks: with a and b on the phone and b and c here, a is PhoneOnly, b was
    // judged by time above, and c becomes PcOnly.
    for (const ArchiveRecordPtr &pc : desktop) {
        if (!compared.contains(pc->fileName()))
            compared.insert(pc->fileName(), CompareResult::PcOnly);
    }
    return compared;
}
