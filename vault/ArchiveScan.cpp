/*
 * Reads the files on threads that the constructor starts. Workers draw indexes from one atomic
 * counter and fill result slots under a lock, waking callers blocked in waitForMore or archives.
 * The destructor joins them, so it blocks until the whole list is read.
 */
#include "ArchiveScan.h"

#include "ItemStore.h"

#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <chrono>

ArchiveScan::ArchiveScan(const QStringList &paths, const ArchiveKey &key)
    : m_paths(paths), m_key(key), m_results(paths.size())
{
    // An empty list starts no worker; 3 files on 8 cores start 3.
    const int workers = std::min<int>(std::max(QThread::idealThreadCount(), 1), paths.size());
    m_workers.reserve(workers);
    for (int i = 0; i < workers; ++i)
        m_workers.emplace_back([this] { readFiles(); });
}

ArchiveScan::~ArchiveScan()
{
    for (std::thread &worker : m_workers)
        worker.join();
}

int ArchiveScan::waitForMore(int done, int timeoutMs)
{
    std::unique_lock<std::mutex> locker(m_resultsLock);
    // Once done equals the number of paths, this sleeps the full timeout.
    m_fileRead.wait_for(locker, std::chrono::milliseconds(timeoutMs),
                        [this, done] { return m_filesRead > done; });
    return m_filesRead;
}

QList<ArchiveScan::Found> ArchiveScan::archives()
{
    std::unique_lock<std::mutex> locker(m_resultsLock);
    m_fileRead.wait(locker, [this] { return m_filesRead == m_paths.size(); });
    QList<Found> found;
    for (const Found &archive : m_results) {
        if (archive.record)
            found.append(archive);
    }
    return found;
}

// Each worker takes the next file not yet taken, so a slow file holds up only its worker.
void ArchiveScan::readFiles()
{
    for (int index = m_nextFile++; index < m_paths.size(); index = m_nextFile++) {
        Found archive = readFile(m_paths.at(index));
        const std::lock_guard<std::mutex> locker(m_resultsLock);
        // The slot follows the path's index, so finishing order does not matter.
        m_results[index] = std::move(archive);
        // Counts files that are no archive too, or archives() would wait forever.
        ++m_filesRead;
        m_fileRead.notify_all();
    }
}

ArchiveScan::Found ArchiveScan::readFile(const QString &path) const
{
    auto record = ArchiveRecordPtr::create();
    auto store = std::make_shared<ItemStore>(path, m_key);
    if (!store->readArchiveRecord(*record))
        return {};
    record->setSize(QFileInfo(path).size());
    return {record, store};
}
