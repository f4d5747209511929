#include "VaultCatalogue.h"

#include "ArchiveScan.h"
#include "CommonUtils.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "StorageFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <memory>

VaultCatalogue::VaultCatalogue(const QString &archiveKey) : m_key(archiveKey) {}

QString VaultCatalogue::key() const
{
    return m_key;
}

void VaultCatalogue::scanVault()
{
    {
        QMutexLocker locker(&lock);
        m_pcArchives.clear();
    }
    if (m_key.isEmpty())
        return;

    const QList<ArchiveRecordPtr> found = readVaultFolder();
    {
        QMutexLocker locker(&lock);
        m_pcArchives = found;
    }
}

// Opens every entry of the vault folder without holding the lock, on worker threads; the GUI
// thread waits for them and lets events through as files are done, and at least every
// eventSliceMs. Hidden entries are not listed: files being received, the kept versions and an
// archive being restored are no archives of the vault.
QList<ArchiveRecordPtr> VaultCatalogue::readVaultFolder() const
{
    const QString folder = CommonUtils::vaultFolderPath();
    StorageFolders::makePrivateFolder(folder);
    const QDir dir(folder);

    QStringList paths;
    const QStringList entries = dir.entryList(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        paths << folder + QLatin1Char('/') + entry;

    constexpr int eventSliceMs = 50;
    ArchiveScan scan(paths, m_key);
    for (int done = 0; done < paths.size();) {
        done = scan.waitForMore(done, eventSliceMs);
        QCoreApplication::processEvents();
    }
    return scan.records();
}

bool VaultCatalogue::loadArchive(const QString &path, ArchiveRecord &record) const
{
    return loadArchiveWithKey(path, m_key, record);
}

bool VaultCatalogue::loadArchiveWithKey(const QString &path, const QString &archiveKey,
                                        ArchiveRecord &record)
{
    if (!QFileInfo::exists(path))
        return false;
    SqliteDatabase database;
    if (!database.open(path, archiveKey))
        return false;
    // The wrapper must be gone before the database closes.
    auto wrapper = std::make_unique<SqliteWrapper>(&database);
    if (!wrapper->execute(
            QStringLiteral("select archivesname,ItemImage,needSyn,LastTime from archivesInfo")) ||
        !wrapper->next())
        return false;

    record.setName(wrapper->value(0).toString());
    record.setFileName(path);
    record.setImage(wrapper->value(1).toString());
    record.setNeedSyn(wrapper->value(2).toInt());
    record.setType(CommonUtils::archiveKindCode(record.image()));
    record.setLastTime(CommonUtils::timeFromText(wrapper->value(3).toString()));

    if (wrapper->execute(QStringLiteral("select count(*) from ItemLists")) && wrapper->next())
        record.setItemCount(wrapper->value(0).toInt());
    return endsOnPageBoundary(wrapper.get(), path);
}

// SQLite writes whole pages, so a file that ends inside a page was cut off (an interrupted
// copy or transfer). Its first pages still read, but the torn one would fail on first use,
// and listing it would offer it for synchronisation as if it were whole.
bool VaultCatalogue::endsOnPageBoundary(SqliteWrapper *wrapper, const QString &path)
{
    if (!wrapper->execute(QStringLiteral("PRAGMA page_size")) || !wrapper->next())
        return false;
    const qint64 pageSize = wrapper->value(0).toLongLong();
    return pageSize > 0 && QFileInfo(path).size() % pageSize == 0;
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
