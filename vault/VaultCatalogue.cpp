#include "VaultCatalogue.h"

#include "ArchiveScan.h"
#include "ItemStore.h"
#include "StorageFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

VaultCatalogue::VaultCatalogue(const QString &folder, const ArchiveKey &archiveKey, QObject *parent)
    : QObject(parent), m_folder(folder), m_key(archiveKey)
{
}

QString VaultCatalogue::folder() const
{
    return m_folder;
}

QString VaultCatalogue::filePath(const QString &fileName) const
{
    return m_folder + QLatin1Char('/') + fileName;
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
    emit locked();
    closeStores();
    emit archivesCleared();
    QMutexLocker locker(&lock);
    m_key = ArchiveKey();
}

void VaultCatalogue::withdrawArchives()
{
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
    closeStores();
    const ArchiveKey archiveKey = key();
    const QList<ArchiveScan::Found> found =
        archiveKey.isEmpty() ? QList<ArchiveScan::Found>() : readVaultFolder(archiveKey);
    {
        QMutexLocker locker(&lock);
        for (const ArchiveScan::Found &archive : found) {
            m_pcArchives.append(archive.record);
            m_stores.insert(archive.record->fileName(), archive.store);
        }
    }
}

// Opens every entry of the vault folder without holding the lock, on worker threads; the GUI
// thread waits for them and lets events through as files are done, and at least every
// eventSliceMs. Hidden entries are not listed: files being received, the kept versions and an
// archive being restored are no archives of the vault.
QList<ArchiveScan::Found> VaultCatalogue::readVaultFolder(const ArchiveKey &archiveKey) const
{
    StorageFolders::makePrivateFolder(m_folder);
    const QDir dir(m_folder);

    QStringList paths;
    const QStringList entries = dir.entryList(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        paths << filePath(entry);

    constexpr int eventSliceMs = 50;
    ArchiveScan scan(paths, archiveKey);
    for (int done = 0; done < paths.size();) {
        done = scan.waitForMore(done, eventSliceMs);
        QCoreApplication::processEvents();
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
    return ItemStore(path, archiveKey).readArchiveRecord(record);
}

std::shared_ptr<ItemStore> VaultCatalogue::store(const QString &fileName)
{
    {
        QMutexLocker locker(&lock);
        if (const std::shared_ptr<ItemStore> kept = m_stores.value(fileName))
            return kept;
    }
    auto opened = std::make_shared<ItemStore>(filePath(fileName), key());
    QMutexLocker locker(&lock);
    std::shared_ptr<ItemStore> &kept = m_stores[fileName];
    if (!kept)
        kept = opened;
    return kept;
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
    return m_pcArchives;
}

int VaultCatalogue::indexOfArchive(const QString &fileName) const
{
    QMutexLocker locker(&lock);
    for (int i = 0; i < m_pcArchives.size(); ++i) {
        if (m_pcArchives.at(i)->fileName() == fileName)
            return i;
    }
    return -1;
}

void VaultCatalogue::appendPcArchive(const ArchiveRecordPtr &record)
{
    QMutexLocker locker(&lock);
    m_pcArchives.append(record);
}

namespace {
// A null time (a phone time that did not parse) is older than every valid time.
bool earlier(const QDateTime &a, const QDateTime &b)
{
    if (!a.isValid() || !b.isValid())
        return !a.isValid() && b.isValid();
    return a < b;
}

const ArchiveRecordPtr findByFileName(const QList<ArchiveRecordPtr> &list, const QString &name)
{
    for (const ArchiveRecordPtr &record : list) {
        if (record->fileName() == name)
            return record;
    }
    return ArchiveRecordPtr();
}
} // namespace

QMap<QString, CompareResult>
VaultCatalogue::compareWith(const QList<ArchiveRecordPtr> &phoneArchives) const
{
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
    for (const ArchiveRecordPtr &pc : desktop) {
        if (!compared.contains(pc->fileName()))
            compared.insert(pc->fileName(), CompareResult::PcOnly);
    }
    return compared;
}
