#include "ArchivesList.h"

#include "ArchiveScan.h"
#include "CommonUtils.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "StorageFolders.h"
#include "WaitingDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <memory>

ArchivesList::ArchivesList(QObject *parent) : QObject(parent) {}

ArchivesList *ArchivesList::instance(QObject *parent)
{
    static QMutex creationLock;
    static QPointer<ArchivesList> theInstance;
    QMutexLocker locker(&creationLock);
    if (!theInstance)
        theInstance = new ArchivesList(parent);
    return theInstance;
}

QString ArchivesList::key() const
{
    QMutexLocker locker(&syncLock);
    return m_key;
}

void ArchivesList::setKey(const QString &key)
{
    QMutexLocker locker(&syncLock);
    m_key = key;
}

QString ArchivesList::token() const
{
    QMutexLocker locker(&syncLock);
    return m_token;
}

void ArchivesList::setToken(const QString &token)
{
    QMutexLocker locker(&syncLock);
    m_token = token;
}

bool ArchivesList::phoneHasKey() const
{
    QMutexLocker locker(&syncLock);
    return m_phoneHasKey;
}

void ArchivesList::setPhoneHasKey(bool hasKey)
{
    QMutexLocker locker(&syncLock);
    m_phoneHasKey = hasKey;
}

void ArchivesList::scanVault()
{
    {
        QMutexLocker locker(&syncLock);
        m_pcArchives.clear();
    }
    // One key for the whole scan: the key may be set again while the scan lets events
    // through, and archives opened with two keys would make half of the vault look missing.
    const QString scanKey = key();
    if (scanKey.isEmpty())
        return;

    WaitingDialog waiting(nullptr);
    waiting.setTitle(QStringLiteral("查找保险箱"));
    waiting.setText(QStringLiteral("正在查找保险箱，请稍等..."));
    waiting.show();
    QCoreApplication::processEvents();

    const QList<ArchiveRecordPtr> found = readVaultFolder(scanKey);
    {
        QMutexLocker locker(&syncLock);
        m_pcArchives = found;
    }
    waiting.close();
}

// Opens every entry of the vault folder without holding the lock, on worker threads; the GUI
// thread waits for them and lets events through as files are done, and at least every
// eventSliceMs, so the waiting dialog stays alive. Hidden entries are not listed: files being
// received, the kept versions and an archive being restored are no archives of the vault.
QList<ArchiveRecordPtr> ArchivesList::readVaultFolder(const QString &scanKey) const
{
    const QString folder = CommonUtils::vaultFolderPath();
    StorageFolders::makePrivateFolder(folder);
    const QDir dir(folder);

    QStringList paths;
    const QStringList entries = dir.entryList(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        paths << folder + QLatin1Char('/') + entry;

    constexpr int eventSliceMs = 50;
    ArchiveScan scan(paths, scanKey);
    for (int done = 0; done < paths.size();) {
        done = scan.waitForMore(done, eventSliceMs);
        QCoreApplication::processEvents();
    }
    return scan.records();
}

bool ArchivesList::loadArchive(const QString &path, ArchiveRecord &record) const
{
    return loadArchiveWithKey(path, key(), record);
}

bool ArchivesList::loadArchiveWithKey(const QString &path, const QString &archiveKey,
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
bool ArchivesList::endsOnPageBoundary(SqliteWrapper *wrapper, const QString &path)
{
    if (!wrapper->execute(QStringLiteral("PRAGMA page_size")) || !wrapper->next())
        return false;
    const qint64 pageSize = wrapper->value(0).toLongLong();
    return pageSize > 0 && QFileInfo(path).size() % pageSize == 0;
}

QList<ArchiveRecordPtr> ArchivesList::phoneArchives() const
{
    QMutexLocker locker(&syncLock);
    return m_phoneArchives;
}

QList<ArchiveRecordPtr> ArchivesList::pcArchives() const
{
    QMutexLocker locker(&syncLock);
    return m_pcArchives;
}

int ArchivesList::indexOfArchive(const QString &fileName, bool phoneSide) const
{
    QMutexLocker locker(&syncLock);
    const QList<ArchiveRecordPtr> &list = phoneSide ? m_phoneArchives : m_pcArchives;
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i)->fileName() == fileName)
            return i;
    }
    return -1;
}

void ArchivesList::clearPhoneArchives()
{
    QMutexLocker locker(&syncLock);
    m_phoneArchives.clear();
}

void ArchivesList::appendPhoneArchive(const ArchiveRecordPtr &record)
{
    QMutexLocker locker(&syncLock);
    m_phoneArchives.append(record);
}

void ArchivesList::replacePhoneArchives(const QList<ArchiveRecordPtr> &records)
{
    QMutexLocker locker(&syncLock);
    m_phoneArchives = records;
}

void ArchivesList::appendPcArchive(const ArchiveRecordPtr &record)
{
    QMutexLocker locker(&syncLock);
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

void ArchivesList::compareArchives()
{
    QMutexLocker locker(&syncLock);
    m_compareMap.clear();
    for (const ArchiveRecordPtr &phone : qAsConst(m_phoneArchives)) {
        const ArchiveRecordPtr pc = findByFileName(m_pcArchives, phone->fileName());
        CompareResult result = CompareResult::PhoneOnly;
        if (pc) {
            if (earlier(pc->lastTime(), phone->lastTime()))
                result = CompareResult::PhoneNewer;
            else if (earlier(phone->lastTime(), pc->lastTime()))
                result = CompareResult::PcNewer;
            else
                result = CompareResult::Same;
        }
        m_compareMap.insert(phone->fileName(), result);
    }
    for (const ArchiveRecordPtr &pc : qAsConst(m_pcArchives)) {
        if (!m_compareMap.contains(pc->fileName()))
            m_compareMap.insert(pc->fileName(), CompareResult::PcOnly);
    }
}

QMap<QString, CompareResult> ArchivesList::compareMap() const
{
    QMutexLocker locker(&syncLock);
    return m_compareMap;
}

QMap<QString, SyncOperation> ArchivesList::syncMap() const
{
    QMutexLocker locker(&syncLock);
    return m_syncMap;
}

void ArchivesList::setSyncOperation(const QString &fileName, SyncOperation operation)
{
    QMutexLocker locker(&syncLock);
    m_syncMap.insert(fileName, operation);
}

void ArchivesList::removeSyncOperation(const QString &fileName)
{
    QMutexLocker locker(&syncLock);
    m_syncMap.remove(fileName);
}

void ArchivesList::clearSyncMap()
{
    QMutexLocker locker(&syncLock);
    m_syncMap.clear();
    m_syncing = false;
}

bool ArchivesList::takeNextSyncOperation(QString &fileName, SyncOperation &operation)
{
    QMutexLocker locker(&syncLock);
    if (m_syncMap.isEmpty())
        return false;
    auto first = m_syncMap.begin();
    fileName = first.key();
    operation = first.value();
    m_syncMap.erase(first);
    return true;
}

bool ArchivesList::isSyncing() const
{
    QMutexLocker locker(&syncLock);
    return m_syncing;
}

void ArchivesList::setSyncing(bool syncing)
{
    QMutexLocker locker(&syncLock);
    m_syncing = syncing;
}

void ArchivesList::addPairingToken(const QString &token)
{
    QMutexLocker locker(&syncLock);
    m_pairingTokens.append(token);
}

bool ArchivesList::hasPairingToken(const QString &token) const
{
    QMutexLocker locker(&syncLock);
    return m_pairingTokens.contains(token);
}
