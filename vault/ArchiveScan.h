#ifndef ARCHIVESCAN_H
#define ARCHIVESCAN_H

#include "ArchiveKey.h"
#include "ArchiveRecord.h"

#include <QList>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ItemStore;

// Opens a list of archive files with one key on worker threads, one file per core at a time.
// Under a text key (the setting's) opening a file derives its key, which is what makes a scan
// slow, so the open stores are handed over with the records; each is used by its worker only
// until then. The archives come back in the order of the list.
class ArchiveScan
{
public:
    struct Found
    {
        ArchiveRecordPtr record;
        std::shared_ptr<ItemStore> store;
    };

    ArchiveScan(const QStringList &paths, const ArchiveKey &key);
    ~ArchiveScan();
    ArchiveScan(const ArchiveScan &) = delete;
    ArchiveScan &operator=(const ArchiveScan &) = delete;

    // Waits until more than `done` files are read or the timeout has passed; returns how many
    // files are read by then.
    int waitForMore(int done, int timeoutMs);
    // Waits for every file; the files that are archives, in list order.
    QList<Found> archives();

private:
    void readFiles();
    Found readFile(const QString &path) const;

    const QStringList m_paths;
    const ArchiveKey m_key;
    std::atomic<int> m_nextFile{0};
    std::mutex m_resultsLock;
    std::condition_variable m_fileRead;
    // One slot per path, without a record for a file that is no archive; guarded by
    // m_resultsLock.
    std::vector<Found> m_results;
    int m_filesRead = 0;
    std::vector<std::thread> m_workers;
};

#endif // ARCHIVESCAN_H
