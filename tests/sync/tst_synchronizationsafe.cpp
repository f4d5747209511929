/*
 * Tests the sync service end to end: a SyncTestClient plays the phone over real gRPC calls, and
 * the outcome is read from the call's status, the vault folder, the shared session and run state,
 * and the service's signals. The usual path is to write files into the vault, have a transfer
 * handed out through grant or a poll, make the transfer and compare the vault with what the status
 * promised. The tests share the host started in initTestCase, except those that need a desktop key
 * of their own and build a KeyedDesktop. Signals come from other threads, so the event loop has to
 * run before they are counted.
 */
#include "ArchiveFormat.h"
#include "ArchiveRekey.h"
#include "ArchiveVersions.h"
#include "DurableFile.h"
#include "PhoneSession.h"
#include "ProgressPacer.h"
#include "ServerService.h"
#include "Settings.h"
#include "StorageFolders.h"
#include "SyncRun.h"
#include "SyncRunWatch.h"
#include "SyncTestClient.h"
#include "SyncTestFixture.h"
#include "SynchronizationSafeImpl.h"
#include "TestFolders.h"
#include "VaultCatalogue.h"
#include "VaultCheck.h"
#include "VaultLeftovers.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QMutex>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <grpcpp/grpcpp.h>
#include <limits>
#include <memory>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace SyncTestFixture;
using rootMessage::ArchivesData;
using rootMessage::CommandMessage;
using rootMessage::ResponseMessage;

// Data columns store their values by metatype, so the list types used as columns below are
// declared here.
Q_DECLARE_METATYPE(QList<int>)
Q_DECLARE_METATYPE(QList<qint64>)
Q_DECLARE_METATYPE(QList<ArchivesData>)

namespace {
// A desktop key that differs from the setting's key, with spaces and a character outside ASCII, so
// that the way a key is passed on is tried with more than plain letters.
const QString passphrase = QStringLiteral("马 correct horse 7");

// The list entry a poll is expected to carry. Its serialized form is compared with that of the
// reply's entry, which fails as soon as the service fills in any field besides the name.
CommandMessage::ArchiveInfo nameOnly(const std::string &fileName)
{
    CommandMessage::ArchiveInfo info;
    info.set_archivefilename(fileName);
    return info;
}

// The arguments of one progressSync report in the signal's order: running total, name, kind of
// operation. A report recorded by a QSignalSpy can then be compared as a whole.
QVariantList progress(qlonglong bytes, const QString &name, SyncOperation operation)
{
    return {bytes, name, kindNumber(operation)};
}

// Takes the sizes stated in the chunks, not the length of their data, because the progress reports
// add up the stated ones.
QList<qint64> sizesOf(const QList<ArchivesData> &chunks)
{
    QList<qint64> sizes;
    for (const ArchivesData &chunk : chunks)
        sizes << chunk.archivesize();
    return sizes;
}

// The sizes of the blocks a file of this length is cut into: 2500 gives 1024, 1024 and 452, 1024
// gives a single block, and 0 gives an empty list, since an empty file has no chunks.
QList<qint64> blockSizes(qint64 total)
{
    QList<qint64> sizes;
    for (qint64 offset = 0; offset < total; offset += 1024)
        sizes << qMin<qint64>(1024, total - offset);
    return sizes;
}

// Linux shows one folder per thread under /proc/self/task. Server and test clients live in the
// same process, so the number includes the threads of both; only a difference between two calls
// says something about the server.
int processThreads()
{
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

// The spy holds the reports of all transfers since it was last cleared. The name is the second
// argument, and the order in which the reports came is kept.
QList<QVariantList> reportsOf(const QSignalSpy &spy, const QString &name)
{
    QList<QVariantList> reports;
    for (const QVariantList &report : spy) {
        if (report.at(1).toString() == name)
            reports << report;
    }
    return reports;
}

// What is wrong with the progress reports of one transfer, or nothing. Reports are paced: some
// of the running totals of the chunk sizes in increasing order, always the first chunk's and
// the last one's.
QString pacingFault(const QList<QVariantList> &reports, const QList<qint64> &chunkSizes,
                    const QString &name, SyncOperation operation)
{
    // The running totals are all the values a report may have: chunks of 1024, 1024 and 452 bytes
    // give 1024, 2048 and 2500. Reports of 1024 and 2500 are then enough, while 2048 and 2500 lack
    // the first one.
    QList<qlonglong> totals;
    qlonglong total = 0;
    for (qint64 size : chunkSizes)
        totals << (total += size);
    // A transfer without chunks, such as that of an empty file, must not report anything; without
    // this case first() and last() below would be called on an empty list.
    if (totals.isEmpty())
        return reports.isEmpty() ? QString() : QStringLiteral("reports without chunks");
    if (reports.isEmpty() || reports.first() != progress(totals.first(), name, operation) ||
        reports.last() != progress(totals.last(), name, operation))
        return QStringLiteral("first or last report missing");
    // The search goes on behind the last match, so a total that comes twice or goes back is found
    // out. With totals 1024, 2048, 2500 and reports 1024, 2048, 1024, 2500, the third search
    // starts at index 2 and finds nothing.
    int next = 0;
    for (const QVariantList &report : reports) {
        const int at = totals.indexOf(report.at(0).toLongLong(), next);
        if (at < 0 || report != progress(totals.at(at), name, operation))
            return QStringLiteral("report %1 out of order").arg(report.at(0).toLongLong());
        next = at + 1;
    }
    return QString();
}

// Every file below the exports' root, in whichever run folder.
QStringList exportedFiles()
{
    QStringList files;
    // Hidden and system entries are included, as a copy left behind would otherwise go unnoticed
    // when a test expects the list to be empty.
    QDirIterator it(StorageFolders::exportRoot(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// The full path of the one hidden receive file in the folder. None and more than one both give an
// empty string, so a caller can poll this until an upload has created its file.
QString receiveFileIn(const QString &folder)
{
    const QStringList parts =
        QDir(folder).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
    return parts.size() == 1 ? folder + QLatin1Char('/') + parts.first() : QString();
}

// A desktop whose archives are under desktopKey, on a port of its own, with a phone that has
// sent it its archive list with keys.
class KeyedDesktop
{
public:
    explicit KeyedDesktop(const QString &desktopKey)
        : catalogue(StorageFolders::vaultFolder(), desktopKey), host(newHost(catalogue))
    {
    }
    // Has to be called before phone is used, which is null until then. The steps depend on each
    // other: the host must have an address, the server must answer, and only then is the list
    // sent; the first failure gives false and skips the rest.
    bool pair(const QString &keys)
    {
        const std::string address = startHost(*host);
        if (address.empty())
            return false;
        // The small window keeps the desktop from sending much ahead of what the phone has read.
        // cancelledDownloadLeavesNoCopy needs that to find a large download still running after
        // one chunk.
        phone = std::make_unique<SyncTestClient>(address, 64 * 1024);
        CommandMessage list;
        list.set_command(CommandMessage::CMD_DataList);
        list.set_token(token);
        list.set_keys(keys.toStdString());
        CommandMessage reply;
        return phone->waitUntilServing(token) && phone->send(list, &reply).ok();
    }

    // The order of these members matters. The catalogue must exist when the host is built on it
    // and must outlive it; on destruction the phone goes first, then the host, then the catalogue.
    VaultCatalogue catalogue;
    const std::unique_ptr<ServerService> host;
    std::unique_ptr<SyncTestClient> phone;
};

// A device without any grant that keeps streams open on several threads, each opening the
// next as soon as the desktop has ended the one before: upload streams that never send a chunk
// and downloads of an archive nobody handed out.
class StreamFlood
{
public:
    StreamFlood(const std::string &address, int uploadStreams, int downloadStreams)
    {
        // The first uploadStreams threads upload and the rest download: with 4 and 2, threads 0 to
        // 3 upload and 4 and 5 download. The lambda copies the address and the decision, since the
        // loop variable changes and the argument may be gone while the threads still run.
        for (int i = 0; i < uploadStreams + downloadStreams; ++i)
            threads.emplace_back([this, address, upload = i < uploadStreams] {
                SyncTestClient device(address);
                while (!stopping)
                    upload ? idleUpload(device) : ungrantedDownload(device);
            });
    }
    // The flag is seen only between two streams, so each thread first finishes the one it has
    // open. An upload the desktop does not end holds up the join until its 20 second deadline.
    ~StreamFlood()
    {
        stopping = true;
        for (std::thread &thread : threads)
            thread.join();
    }
    // Counted over all threads: an upload when it is opened, a download when it has ended. The
    // number therefore keeps growing only as long as the desktop ends streams and makes room for
    // new ones.
    int opened() const { return streams; }

private:
    void idleUpload(SyncTestClient &device)
    {
        // Finish waits for the server's status without closing the sending side, so the stream
        // stays open and silent until the desktop ends it. The deadline only keeps the thread from
        // waiting for good.
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
        ResponseMessage response;
        auto writer = device.stub().sendToServerData(&context, &response);
        ++streams;
        writer->Finish();
        // A stream refused at once is opened again soon, not in a tight loop.
        QThread::msleep(50);
    }
    void ungrantedDownload(SyncTestClient &device)
    {
        QList<ArchivesData> chunks;
        // ungrantedStreamsCannotStarveTransfers does hand out this name, but as an upload and to
        // the phone's address, so this download has no grant in either respect.
        device.download("up0.dat", &chunks);
        ++streams;
        QThread::msleep(50);
    }

    std::atomic<bool> stopping{false};
    std::atomic<int> streams{0};
    std::vector<std::thread> threads;
};

// Records the service's reports of a run's transfers and of its end, in the order they came.
QStringList *recordRunReports(ServerService &host, QObject &context)
{
    // The list lives exactly as long as the context object, whose destruction frees it and also
    // drops the connections that write to it. Callers keep the context on the stack for the whole
    // test and must not use the pointer afterwards.
    auto *reports = new QStringList;
    QObject::connect(&context, &QObject::destroyed, [reports] { delete reports; });
    QObject::connect(&host, &ServerService::uploadFailed, &context,
                     [reports](const QString &name) { *reports << "upload failed " + name; });
    QObject::connect(&host, &ServerService::downloadFailed, &context,
                     [reports](const QString &name) { *reports << "download failed " + name; });
    QObject::connect(&host, &ServerService::syncFinished, &context,
                     [reports] { *reports << QStringLiteral("finished"); });
    return reports;
}
} // namespace

class TestSynchronizationSafe : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void refusedRequests_data();
    void refusedRequests();
    void dataListStoresPhoneArchives();
    void dataListWithoutArchives();
    void listKeysLeaveTransfersAlone_data();
    void listKeysLeaveTransfersAlone();
    void pollsWithoutWork();
    void fullConversation();
    void downloadChunks_data();
    void downloadChunks();
    void progressIsPaced_data();
    void progressIsPaced();
    void uploadStoresArchive_data();
    void uploadStoresArchive();
    void uploadPrunesVersionsAfterItsAnswer();
    void uploadProgressOfStatedSizes_data();
    void uploadProgressOfStatedSizes();
    void uploadChunkNames_data();
    void uploadChunkNames();
    void brokenUploadKeepsArchive_data();
    void brokenUploadKeepsArchive();
    void staleJournalRemoved();
    void unkeptVersionFailsUpload();
    void pollDuringUploadGetsOnlyToken();
    void unstartedUploadDoesNotHoldPolls();
    void idleStreamsDoNotStallPolls();
    void ungrantedTransfersRefused_data();
    void ungrantedTransfersRefused();
    void grantIsUsedOnce();
    void grantBelongsToPollingAddress();
    void grantsEndWithTheirRun_data();
    void grantsEndWithTheirRun();
    void unsafeNamesRefused_data();
    void unsafeNamesRefused();
    void hiddenNamesRefused_data();
    void hiddenNamesRefused();
    void onlyThePairedPhoneTakesPart();
    void silentRunEnds();
    void uploadFailingAfterReencryptionLeavesNoCopy();
    void placedFileReachesDiskBeforeRename_data();
    void placedFileReachesDiskBeforeRename();
    void unfinishedUploadKeepsArchive_data();
    void unfinishedUploadKeepsArchive();
    void failedRenameLeavesNoSecondArchive();
    void receiveFileNotCreated();
    void unreadableArchiveIsCancelled_data();
    void unreadableArchiveIsCancelled();
    void replaceNeverRemovesArchive();
    void idleTransferIsCancelled_data();
    void idleTransferIsCancelled();
    void uploadUnderPhoneKey_data();
    void uploadUnderPhoneKey();
    void downloadUnderPhoneKey_data();
    void downloadUnderPhoneKey();
    void cancelledDownloadLeavesNoCopy();
    void transfersRefusedWhileLocked_data();
    void transfersRefusedWhileLocked();
    void refusedPhoneUploadReplacesNothing_data();
    void refusedPhoneUploadReplacesNothing();
    void ungrantedStreamsCannotStarveTransfers();
    void uploadAnswerMatchesVault_data();
    void uploadAnswerMatchesVault();
    void failedTransfersReportedBeforeTheEnd_data();
    void failedTransfersReportedBeforeTheEnd();
    void uploadCheckedAsItArrives_data();
    void uploadCheckedAsItArrives();

private:
    // Delivers what the service's threads have queued so far, and does not wait for more. That
    // suits signals emitted before the answer to a call, and checks that nothing was emitted;
    // where a signal may follow the answer, the tests use QTRY_COMPARE or wait on the spy.
    void collectSignals() { QCoreApplication::processEvents(); }

    ServerService *host = nullptr;
    std::unique_ptr<SyncTestClient> client;
    std::unique_ptr<QSignalSpy> listSpy;
    std::unique_ptr<QSignalSpy> progressSpy;
    std::unique_ptr<QSignalSpy> finishedSpy;
    std::unique_ptr<QSignalSpy> failedSpy;
    std::unique_ptr<QSignalSpy> downloadFailedSpy;
    std::string address;
};

void TestSynchronizationSafe::initTestCase()
{
    // init runs only after this function, so the state the host is built on is reset here once
    // more.
    resetSyncState();
    host = newHost(this);
    // IPv6 and IPv4 (where the system has both), for the test of grants per address.
    address = startHost(*host, QStringLiteral("[::]:0"));
    QVERIFY(!address.empty());
    client = std::make_unique<SyncTestClient>(address);
    QVERIFY(client->waitUntilServing(token));
    listSpy = std::make_unique<QSignalSpy>(host, &ServerService::recievePhoneDataListFinish);
    progressSpy = std::make_unique<QSignalSpy>(host, &ServerService::progressSync);
    finishedSpy = std::make_unique<QSignalSpy>(host, &ServerService::syncFinished);
    failedSpy = std::make_unique<QSignalSpy>(host, &ServerService::uploadFailed);
    downloadFailedSpy = std::make_unique<QSignalSpy>(host, &ServerService::downloadFailed);
}

void TestSynchronizationSafe::init()
{
    resetSyncState();
    // Signals still queued from the test before are delivered first, so that clearing the spies
    // removes them too. In the other order they would be counted in the next test.
    collectSignals();
    listSpy->clear();
    progressSpy->clear();
    finishedSpy->clear();
    failedSpy->clear();
    downloadFailedSpy->clear();
}

void TestSynchronizationSafe::cleanupTestCase()
{
    delete host;
}

void TestSynchronizationSafe::refusedRequests_data()
{
    // Plain numbers instead of the enum, so that a value it does not contain can be sent as well:
    // 0 is the poll, 1 the phone's list, 2 and 3 are the commands that only the desktop gives in
    // its replies, and 9 is no command at all.
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("token");
    QTest::newRow("unknown token, list") << 1 << "nope";
    QTest::newRow("unknown token, poll") << 0 << "nope";
    QTest::newRow("empty token") << 1 << "";
    QTest::newRow("token in other case") << 1 << "TOK1";
    QTest::newRow("desktop-only upload command") << 2 << "tok1";
    QTest::newRow("desktop-only download command") << 3 << "tok1";
    QTest::newRow("unlisted command") << 9 << "tok1";
}

void TestSynchronizationSafe::refusedRequests()
{
    QFETCH(int, command);
    QFETCH(QString, token);
    // Sets up state that a request accepted by mistake would change: a list would put b.dat in
    // place of keep.dat, and a poll during the run would take a.dat out of the pending operations.
    auto kept = ArchiveRecordPtr::create();
    kept->setFileName(QStringLiteral("keep.dat"));
    phoneSession().appendPhoneArchive(kept);
    syncRun().setSyncOperation(QStringLiteral("a.dat"), SyncOperation::PcToPhone);
    syncRun().setSyncing(true);

    CommandMessage request;
    request.set_command(CommandMessage::CommandType(command));
    request.set_token(token.toStdString());
    request.set_keys("new");
    request.add_archiveslist()->set_archivefilename("b.dat");
    CommandMessage reply;
    const grpc::Status status = client->send(request, &reply);

    QCOMPARE(int(status.error_code()), int(grpc::StatusCode::CANCELLED));
    // The refusal carries no reason, so a device without the right token does not learn which part
    // of its request was wrong.
    QCOMPARE(status.error_message(), std::string());
    QCOMPARE(phoneSession().phoneArchives().size(), 1);
    QCOMPARE(phoneSession().phoneArchives().first()->fileName(), QStringLiteral("keep.dat"));
    QCOMPARE(syncRun().syncMap().keys(), QStringList{QStringLiteral("a.dat")});
    collectSignals();
    QCOMPARE(listSpy->count() + progressSpy->count() + finishedSpy->count(), 0);
}

void TestSynchronizationSafe::dataListStoresPhoneArchives()
{
    // A record from an earlier list. It must be gone afterwards, since a new list replaces the old
    // one and does not add to it: two records are expected, not three.
    phoneSession().appendPhoneArchive(ArchiveRecordPtr::create());
    CommandMessage request;
    request.set_command(CommandMessage::CMD_DataList);
    request.set_token(token);
    request.set_keys("phoneKey");
    CommandMessage::ArchiveInfo *first = request.add_archiveslist();
    // Folder parts are dropped whichever separator the phone uses: sub/dir/x.dat is stored as
    // x.dat, and the second entry's name, with a backslash, as b.dat.
    first->set_archivefilename("sub/dir/x.dat");
    first->set_archivename("照片");
    first->set_archivelasttime("2018-04-23 09:05:00");
    first->set_archivesize(2500);
    first->set_itemcount(3);
    first->set_archivetype(CommandMessage::photo);
    first->add_itemdata()->set_itemname("ignored");
    CommandMessage::ArchiveInfo *second = request.add_archiveslist();
    second->set_archivefilename("a\\b.dat");
    // A time that cannot be parsed does not make the list fail; the record is kept with a null
    // time.
    second->set_archivelasttime("yesterday");
    second->set_archivetype(CommandMessage::ArchiveType(7));

    CommandMessage reply;
    QVERIFY(client->send(request, &reply).ok());
    // The answer to a list has no field set at all, unlike the answer to a poll, which echoes the
    // token.
    QCOMPARE(reply.ByteSizeLong(), size_t(0));

    const QList<ArchiveRecordPtr> records = phoneSession().phoneArchives();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0)->fileName(), QStringLiteral("x.dat"));
    QCOMPARE(records.at(0)->name(), QStringLiteral("照片"));
    QCOMPARE(records.at(0)->lastTime(), QDateTime(QDate(2018, 4, 23), QTime(9, 5)));
    QCOMPARE(records.at(0)->size(), qint64(2500));
    QCOMPARE(records.at(0)->itemCount(), 3);
    QCOMPARE(records.at(0)->type(), ArchiveKind::Photo);
    QCOMPARE(records.at(1)->fileName(), QStringLiteral("b.dat"));
    QVERIFY(records.at(1)->lastTime().isNull());
    // A kind the desktop does not know is taken as "other", whose icon it shows.
    QCOMPARE(records.at(1)->type(), ArchiveKind::Other);
    QVERIFY(phoneSession().phoneHasKey());
    QCOMPARE(phoneSession().token(), QStringLiteral("tok1"));
    // wait only notices signals that come after it was called. The signal may have been delivered
    // already, so the count is looked at first.
    QVERIFY(listSpy->count() == 1 || listSpy->wait(5000));
}

void TestSynchronizationSafe::dataListWithoutArchives()
{
    // An empty list is still a list: it removes the record added here and is announced like any
    // other. Without keys in the request phoneHasKey is false, although the list was accepted.
    phoneSession().appendPhoneArchive(ArchiveRecordPtr::create());
    CommandMessage request;
    request.set_command(CommandMessage::CMD_DataList);
    request.set_token(token);
    CommandMessage reply;
    QVERIFY(client->send(request, &reply).ok());
    QVERIFY(phoneSession().phoneArchives().isEmpty());
    QVERIFY(!phoneSession().phoneHasKey());
    collectSignals();
    QCOMPARE(listSpy->count(), 1);
}

void TestSynchronizationSafe::listKeysLeaveTransfersAlone_data()
{
    QTest::addColumn<QString>("keys");
    QTest::newRow("the setting's key") << archiveKey();
    QTest::newRow("other text") << "phone's own keys text";
    QTest::newRow("none in the later list") << "";
}

// Whatever a list's keys hold, the phone's archives are under the setting's key: without a
// master passphrase both directions move the files byte for byte.
void TestSynchronizationSafe::listKeysLeaveTransfersAlone()
{
    QFETCH(QString, keys);
    writeVaultFile(QStringLiteral("a.dat"), archiveBytes(500, 1));
    writeVaultFile(QStringLiteral("b.dat"), archiveBytes(500, 3));
    // Two lists are sent in a row, so that the row without keys stands for a phone that sent some
    // earlier and none later. The grants come only after this loop, because a new list withdraws
    // what was handed out before.
    for (const QString &sent : {QStringLiteral("phone's first keys"), keys}) {
        CommandMessage list;
        list.set_command(CommandMessage::CMD_DataList);
        list.set_token(token);
        list.set_keys(sent.toStdString());
        CommandMessage reply;
        QVERIFY(client->send(list, &reply).ok());
    }
    QVERIFY(grant(*client, QStringLiteral("a.dat"), SyncOperation::PhoneToPc));
    QVERIFY(grant(*client, QStringLiteral("b.dat"), SyncOperation::PcToPhone));

    QVERIFY(client->upload("a.dat", archiveBytes(500, 2)).ok());
    QList<ArchivesData> chunks;
    QVERIFY(client->download("b.dat", &chunks).ok());

    QCOMPARE(readVaultFile(QStringLiteral("a.dat")), archiveBytes(500, 2));
    QCOMPARE(SyncTestClient::decoded(chunks), archiveBytes(500, 3));
}

// Outside a sync run polls get the echoed token only; a run without work left ends on every
// poll until the desktop clears it.
void TestSynchronizationSafe::pollsWithoutWork()
{
    // The operation is pending but the run has not been started. The poll must leave it in the
    // map, which is why the size is still 1 afterwards.
    syncRun().setSyncOperation(QStringLiteral("a.dat"), SyncOperation::PcToPhone);
    CommandMessage reply;
    QVERIFY(client->check(token, &reply).ok());
    // The serialized forms are compared, so a command other than the default or any archive entry
    // in the reply would show up as a difference.
    CommandMessage expected;
    expected.set_token(token);
    QCOMPARE(reply.SerializeAsString(), expected.SerializeAsString());
    QCOMPARE(syncRun().syncMap().size(), 1);

    syncRun().clearSyncMap();
    syncRun().setSyncing(true);
    for (int poll = 0; poll < 2; ++poll) {
        reply.Clear();
        QVERIFY(client->check(token, &reply).ok());
        QCOMPARE(reply.SerializeAsString(), expected.SerializeAsString());
    }
    collectSignals();
    QCOMPARE(finishedSpy->count(), 2);
}

void TestSynchronizationSafe::fullConversation()
{
    const QByteArray down = someBytes(2500, 1);
    writeVaultFile(QStringLiteral("a.dat"), down);
    // The empty file is transferred without a single chunk and so without a progress report. That
    // is why c.dat is missing from the names whose reports are checked at the end.
    writeVaultFile(QStringLiteral("c.dat"), QByteArray());
    writeVaultFile(QStringLiteral("b.dat"), "old");

    CommandMessage list;
    list.set_command(CommandMessage::CMD_DataList);
    list.set_token(token);
    // Without a passphrase files move as they are, whatever their bytes and the keys sent.
    list.set_keys("any keys");
    CommandMessage listReply;
    QVERIFY(client->send(list, &listReply).ok());
    QVERIFY(listSpy->count() == 1 || listSpy->wait(5000));

    // Set in another order than the one in which the polls hand them out, which follows the names
    // with capitals first: B.dat, a.dat, b.dat, c.dat. The two names that differ only in case must
    // remain two archives with contents of their own.
    syncRun().setSyncOperation(QStringLiteral("c.dat"), SyncOperation::PcToPhone);
    syncRun().setSyncOperation(QStringLiteral("b.dat"), SyncOperation::PhoneToPc);
    syncRun().setSyncOperation(QStringLiteral("a.dat"), SyncOperation::PcToPhone);
    syncRun().setSyncOperation(QStringLiteral("B.dat"), SyncOperation::PhoneToPc);
    syncRun().setSyncing(true);

    const QByteArray upper = archiveBytes(1500, 2);
    const QByteArray lower = archiveBytes(10, 3);
    struct Step
    {
        std::string name;
        CommandMessage::CommandType command;
        QByteArray content;
    };
    const QList<Step> steps = {{"B.dat", CommandMessage::CMD_PhoneToPC, upper},
                               {"a.dat", CommandMessage::CMD_PCToPhone, down},
                               {"b.dat", CommandMessage::CMD_PhoneToPC, lower},
                               {"c.dat", CommandMessage::CMD_PCToPhone, QByteArray()}};
    // Each transfer is completed before the next poll. A poll made while a transfer runs would get
    // only the token and no work.
    for (const Step &step : steps) {
        CommandMessage reply;
        QVERIFY(client->check(token, &reply).ok());
        QCOMPARE(reply.command(), step.command);
        QCOMPARE(reply.token(), token);
        QCOMPARE(reply.archiveslist_size(), 1);
        QCOMPARE(reply.archiveslist(0).SerializeAsString(),
                 nameOnly(step.name).SerializeAsString());
        if (step.command == CommandMessage::CMD_PhoneToPC) {
            QVERIFY(client->upload(step.name, step.content).ok());
        } else {
            QList<ArchivesData> chunks;
            QVERIFY(client->download(step.name, &chunks).ok());
            QCOMPARE(SyncTestClient::decoded(chunks), step.content);
        }
    }
    collectSignals();
    // All work has been handed out and done, yet the run is not over: only the next poll, which
    // finds nothing left, ends it.
    QCOMPARE(finishedSpy->count(), 0);
    CommandMessage last;
    QVERIFY(client->check(token, &last).ok());
    QCOMPARE(last.command(), CommandMessage::CMD_Check);
    QCOMPARE(last.archiveslist_size(), 0);
    QTRY_COMPARE(finishedSpy->count(), 1);

    const QString names[] = {QStringLiteral("B.dat"), QStringLiteral("a.dat"),
                             QStringLiteral("b.dat")};
    // The block sizes in the order of the names above. The 2500 bytes of a.dat are written out as
    // 1024, 1024 and 452, so that blockSizes is not the only measure.
    const QList<qint64> sizes[] = {
        blockSizes(upper.size()), {1024, 1024, 452}, blockSizes(lower.size())};
    for (int i = 0; i < 3; ++i) {
        const QString fault =
            pacingFault(reportsOf(*progressSpy, names[i]), sizes[i], names[i],
                        names[i] == QLatin1String("a.dat") ? SyncOperation::PcToPhone
                                                           : SyncOperation::PhoneToPc);
        QVERIFY2(fault.isEmpty(), qPrintable(names[i] + QLatin1String(": ") + fault));
    }
    // Transfers are reported in the order the phone made them.
    QCOMPARE(progressSpy->first().at(1).toString(), names[0]);
    // The last report belongs to b.dat, although c.dat was transferred after it, because an empty
    // file reports nothing.
    QCOMPARE(progressSpy->last().at(1).toString(), names[2]);
    QCOMPARE(vaultEntries(), (QStringList{"B.dat", "a.dat", "b.dat", "c.dat"}));
    QCOMPARE(readVaultFile(QStringLiteral("B.dat")), upper);
    QCOMPARE(readVaultFile(QStringLiteral("b.dat")), lower);
    QCOMPARE(readVaultFile(QStringLiteral("a.dat")), down);
}

void TestSynchronizationSafe::downloadChunks_data()
{
    // The sizes lie on both sides of the 1024 byte block: a file of exactly one block must not be
    // followed by an empty chunk, and an empty file gives no chunk at all. In the folder rows the
    // phone asks for d.dat by a longer name than the one granted.
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QList<int>>("chunkSizes");
    QTest::newRow("2500 bytes") << 2500 << "d.dat" << QList<int>{1024, 1024, 452};
    QTest::newRow("one block") << 1024 << "d.dat" << QList<int>{1024};
    QTest::newRow("one byte") << 1 << "d.dat" << QList<int>{1};
    QTest::newRow("empty file") << 0 << "d.dat" << QList<int>{};
    QTest::newRow("folder part") << 1500 << "x/y/d.dat" << QList<int>{1024, 476};
    QTest::newRow("backslash folder part") << 10 << "x\\d.dat" << QList<int>{10};
}

void TestSynchronizationSafe::downloadChunks()
{
    QFETCH(int, size);
    QFETCH(QString, requested);
    QFETCH(QList<int>, chunkSizes);
    const QByteArray content = someBytes(size);
    writeVaultFile(QStringLiteral("d.dat"), content);
    QVERIFY(grant(*client, QStringLiteral("d.dat"), SyncOperation::PcToPhone));

    QList<ArchivesData> chunks;
    QVERIFY(client->download(requested.toStdString(), &chunks).ok());
    QCOMPARE(chunks.size(), chunkSizes.size());
    int offset = 0;
    for (int i = 0; i < chunks.size(); ++i) {
        const ArchivesData &chunk = chunks.at(i);
        // Every chunk repeats the name just as the phone asked for it, folder part included,
        // though the grant and the file were found by the last component. Chunks are numbered from
        // 1.
        QCOMPARE(chunk.archivefilename(), requested.toStdString());
        QCOMPARE(chunk.orderno(), i + 1);
        QCOMPARE(chunk.archivesize(), qint64(chunkSizes.at(i)));
        // Each block is encoded to Base64 on its own, while archivesize gives its length before
        // encoding: a full block states 1024 but carries 1368 characters including padding. The
        // data of several chunks therefore cannot be joined first and decoded afterwards.
        QCOMPARE(QByteArray::fromStdString(chunk.data()),
                 content.mid(offset, chunkSizes.at(i)).toBase64());
        offset += chunkSizes.at(i);
    }
    // The chunks together cover the file exactly. Without this a missing tail would go unnoticed,
    // since the loop only compares what arrived.
    QCOMPARE(offset, size);
    collectSignals();
    const QString fault =
        pacingFault(*progressSpy, sizesOf(chunks), requested, SyncOperation::PcToPhone);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// A transfer of many blocks reports its progress at most once per interval, besides the first
// block and the total.
void TestSynchronizationSafe::progressIsPaced_data()
{
    QTest::addColumn<SyncOperation>("operation");
    QTest::newRow("download") << SyncOperation::PcToPhone;
    QTest::newRow("upload") << SyncOperation::PhoneToPc;
}

void TestSynchronizationSafe::progressIsPaced()
{
    QFETCH(SyncOperation, operation);
    const QByteArray content = archiveBytes(2 * 1024 * 1024, 7);
    const int size = content.size();
    writeVaultFile(QStringLiteral("big.dat"), content);
    const QList<ArchivesData> upload = SyncTestClient::chunksOf("big.dat", content);
    QVERIFY(grant(*client, QStringLiteral("big.dat"), operation));

    // The clock runs around the whole call on the phone's side, so it covers the time in which the
    // service paced its reports, and the limit below cannot come out too small.
    QElapsedTimer clock;
    clock.start();
    QList<ArchivesData> download;
    const bool done = operation == SyncOperation::PcToPhone
                          ? client->download("big.dat", &download).ok()
                          : client->upload(upload).ok();
    const qint64 elapsedMs = clock.elapsed();
    QVERIFY(done);
    collectSignals();
    const QString fault = pacingFault(*progressSpy, blockSizes(size), "big.dat", operation);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // The first block and the total are reported regardless of the interval, hence the 2; each
    // full interval allows one more. If the interval were 100 ms, a transfer of 250 ms could make
    // at most 2 + 2 reports.
    QVERIFY2(progressSpy->count() <= 2 + elapsedMs / ProgressPacer::intervalMs,
             qPrintable(QStringLiteral("%1 reports in %2 ms of %3 chunks")
                            .arg(progressSpy->count())
                            .arg(elapsedMs)
                            .arg(upload.size())));
}

void TestSynchronizationSafe::uploadStoresArchive_data()
{
    QTest::addColumn<QString>("sentName");
    // The size passed to archiveBytes, not that of the resulting file; the test takes the latter
    // from the content itself.
    QTest::addColumn<int>("textSize");
    QTest::addColumn<bool>("misstatedSizes");
    QTest::addColumn<bool>("existing");
    QTest::newRow("replaces archive") << "u.dat" << 2500 << false << true;
    QTest::newRow("new archive") << "u.dat" << 100 << false << false;
    QTest::newRow("folder part") << "phone/dir/u.dat" << 1024 << false << true;
    QTest::newRow("backslash folder part") << "d:\\x\\u.dat" << 5 << false << true;
    QTest::newRow("sizes not adding up") << "u.dat" << 2100 << true << true;
}

void TestSynchronizationSafe::uploadStoresArchive()
{
    QFETCH(QString, sentName);
    QFETCH(int, textSize);
    QFETCH(bool, misstatedSizes);
    QFETCH(bool, existing);
    if (existing)
        writeVaultFile(QStringLiteral("u.dat"), archiveBytes(100, 4));
    const QByteArray content = archiveBytes(textSize, 5);
    QList<ArchivesData> chunks = SyncTestClient::chunksOf(sentName.toStdString(), content);
    for (ArchivesData &chunk : chunks) {
        // Every chunk claims to hold a single byte. The stated sizes feed only the progress
        // reports, so the archive must still be stored whole, and pacingFault is given the same
        // stated sizes.
        if (misstatedSizes)
            chunk.set_archivesize(1);
    }
    QVERIFY(grant(*client, QStringLiteral("u.dat"), SyncOperation::PhoneToPc));

    ResponseMessage response;
    QVERIFY(client->upload(chunks, &response).ok());
    // The answer repeats the name as it was sent, even with a folder part, and leaves the other
    // two fields at zero.
    QCOMPARE(response.archivefilename(), sentName.toStdString());
    QCOMPARE(response.orderno(), 0);
    QCOMPARE(response.archivesize(), qint64(0));
    QCOMPARE(vaultEntries(), QStringList{QStringLiteral("u.dat")});
    QCOMPARE(readVaultFile(QStringLiteral("u.dat")), content);
    const QList<ArchiveVersions::Version> versions =
        ArchiveVersions().list(QStringLiteral("u.dat"));
    // Only an upload that replaces an archive leaves a version, and that version holds the
    // replaced bytes. A new archive has nothing to keep.
    QCOMPARE(versions.size(), existing ? 1 : 0);
    if (existing) {
        QFile kept(versions.first().path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), archiveBytes(100, 4));
    }
    collectSignals();
    const QString fault =
        pacingFault(*progressSpy, sizesOf(chunks), sentName, SyncOperation::PhoneToPc);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// The pruning follows the answer on a thread of its own: the newest versions stay, the replaced
// archive among them.
void TestSynchronizationSafe::uploadPrunesVersionsAfterItsAnswer()
{
    const QString fileName = QStringLiteral("u.dat");
    // Fills the store of versions to its limit. The upload then adds the replaced archive as one
    // more, so the oldest has to be pruned to get back to keptCount.
    for (int version = 0; version < ArchiveVersions::keptCount; ++version) {
        writeVaultFile(fileName, archiveBytes(100, version));
        QVERIFY(ArchiveVersions().keep(fileName));
    }
    const QByteArray replaced = archiveBytes(100, 9);
    writeVaultFile(fileName, replaced);
    QVERIFY(grant(*client, fileName, SyncOperation::PhoneToPc));

    ResponseMessage response;
    QVERIFY(
        client->upload(SyncTestClient::chunksOf("u.dat", archiveBytes(300, 5)), &response).ok());
    // The pruning may still be running when the upload has been answered, so the count is awaited.
    // The newest version comes first in the list and must be the archive just replaced, not one
    // from the loop.
    QTRY_COMPARE(ArchiveVersions().list(fileName).size(), ArchiveVersions::keptCount);
    QFile newest(ArchiveVersions().list(fileName).first().path);
    QVERIFY(newest.open(QIODevice::ReadOnly));
    QCOMPARE(newest.readAll(), replaced);
}

// Progress adds up the sizes the phone states, whatever they are, without ever wrapping round.
void TestSynchronizationSafe::uploadProgressOfStatedSizes_data()
{
    // The totals stop at the limits of the type. Adding max to max stays at max, and the following
    // -1 gives max - 1; -1 plus min stays at min, and the following 5 gives min + 5.
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    QTest::addColumn<QList<qint64>>("statedSizes");
    QTest::addColumn<QList<qint64>>("expected");
    QTest::newRow("beyond the largest total")
        << QList<qint64>{max, max, -1} << QList<qint64>{max, max, max - 1};
    QTest::newRow("below the smallest total")
        << QList<qint64>{-1, min, 5} << QList<qint64>{-1, min, min + 5};
}

void TestSynchronizationSafe::uploadProgressOfStatedSizes()
{
    QFETCH(QList<qint64>, statedSizes);
    QFETCH(QList<qint64>, expected);
    // The chunks after the stated ones add nothing.
    QList<ArchivesData> chunks = SyncTestClient::chunksOf("u.dat", archiveBytes(100, 3));
    QVERIFY(chunks.size() >= statedSizes.size());
    // value returns 0 for an index past the end of the list, so the remaining chunks leave the
    // total where it is and the last expected value is also the final one.
    for (int i = 0; i < chunks.size(); ++i)
        chunks[i].set_archivesize(statedSizes.value(i));
    QVERIFY(grant(*client, QStringLiteral("u.dat"), SyncOperation::PhoneToPc));

    QVERIFY(client->upload(chunks).ok());
    collectSignals();
    QList<qint64> reported;
    for (const QVariantList &signal : qAsConst(*progressSpy))
        reported.append(signal.at(0).toLongLong());
    // Reports are paced: the first and the final total always arrive, in between any of them.
    QVERIFY(!reported.isEmpty());
    QCOMPARE(reported.first(), expected.first());
    QCOMPARE(reported.last(), expected.last());
    // The search starts at the last match and not behind it, so a total that occurs twice, as max
    // does in the first row, may be reported again. pacingFault is no help here, as its own plain
    // sum would overflow with these sizes.
    auto next = expected.cbegin();
    for (qint64 value : qAsConst(reported)) {
        next = std::find(next, expected.cend(), value);
        QVERIFY2(next != expected.cend(), "a report that is not a running total, or out of order");
    }
}

// The file is named after the last chunk, and only a name that was granted is stored.
void TestSynchronizationSafe::uploadChunkNames_data()
{
    QTest::addColumn<QString>("lastName");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("same file, other folder") << "b/m.dat" << true;
    QTest::newRow("other file") << "other.dat" << false;
}

void TestSynchronizationSafe::uploadChunkNames()
{
    QFETCH(QString, lastName);
    QFETCH(bool, accepted);
    writeVaultFile(QStringLiteral("m.dat"), "old");
    writeVaultFile(QStringLiteral("other.dat"), "other");
    QList<ArchivesData> chunks = SyncTestClient::chunksOf("a/m.dat", archiveBytes(3000));
    // The other chunks say a/m.dat, which comes down to the granted m.dat and lets the upload
    // begin. With b/m.dat at the end that remains true; with other.dat the stream ends on a name
    // without a grant, and neither file may change.
    chunks.last().set_archivefilename(lastName.toStdString());
    QVERIFY(grant(*client, QStringLiteral("m.dat"), SyncOperation::PhoneToPc));

    ResponseMessage response;
    const grpc::Status status = client->upload(chunks, &response);
    QCOMPARE(status.ok(), accepted);
    QCOMPARE(vaultEntries(), (QStringList{"m.dat", "other.dat"}));
    QCOMPARE(readVaultFile(QStringLiteral("m.dat")), accepted ? archiveBytes(3000) : "old");
    QCOMPARE(readVaultFile(QStringLiteral("other.dat")), QByteArray("other"));
    if (accepted)
        QCOMPARE(response.archivefilename(), lastName.toStdString());
}

void TestSynchronizationSafe::brokenUploadKeepsArchive_data()
{
    const QByteArray archive = archiveBytes(20000, 8);
    QTest::addColumn<QList<ArchivesData>>("chunks");
    // Half the archive plus 100 bytes, so that the cut falls within a page.
    QTest::newRow("cut off inside a page")
        << SyncTestClient::chunksOf("k.dat", archive.left(archive.size() / 2 + 100));
    // The integer division rounds down to a multiple of 1024: an archive of 30000 bytes would be
    // cut at 15000 / 1024 * 1024 = 14336. What remains consists of whole pages, so the length of a
    // page alone does not give the damage away.
    QTest::newRow("cut off at a page boundary")
        << SyncTestClient::chunksOf("k.dat", archive.left(archive.size() / 2 / 1024 * 1024));
    QTest::newRow("not an archive") << SyncTestClient::chunksOf("k.dat", someBytes(8192));
    // One chunk that names the archive but carries no data: the transfer begins, and the received
    // file is empty.
    ArchivesData empty;
    empty.set_archivefilename("k.dat");
    QTest::newRow("empty") << QList<ArchivesData>{empty};
    QList<ArchivesData> lineBreaks = SyncTestClient::chunksOf("k.dat", archive);
    // A line break after 76 characters, as MIME writes Base64. A lenient decoder would skip it and
    // accept the chunk; here the upload has to fail.
    lineBreaks[2].set_data(lineBreaks[2].data().substr(0, 76) + "\r\n" +
                           lineBreaks[2].data().substr(76));
    QTest::newRow("chunk with a line break") << lineBreaks;
    QList<ArchivesData> stray = SyncTestClient::chunksOf("k.dat", archive);
    stray.last().set_data(stray.last().data() + "*");
    QTest::newRow("chunk with a character outside Base64") << stray;
}

// Whatever arrives that is no whole archive under the desktop's key leaves the old archive
// byte for byte, fails the call so that the phone keeps its copy, leaves no file behind and
// tells the desktop which archive failed.
void TestSynchronizationSafe::brokenUploadKeepsArchive()
{
    QFETCH(QList<ArchivesData>, chunks);
    const QByteArray old = archiveBytes(100, 9);
    writeVaultFile(QStringLiteral("k.dat"), old);
    QVERIFY(grant(*client, QStringLiteral("k.dat"), SyncOperation::PhoneToPc));

    const grpc::Status status = client->upload(chunks);

    QCOMPARE(int(status.error_code()), int(grpc::StatusCode::CANCELLED));
    QCOMPARE(vaultEntries(), QStringList{QStringLiteral("k.dat")});
    QCOMPARE(readVaultFile(QStringLiteral("k.dat")), old);
    // The report may reach this thread after the phone has its answer, so it is awaited.
    QTRY_COMPARE(failedSpy->count(), 1);
    QCOMPARE(failedSpy->first().first().toString(), QStringLiteral("k.dat"));
}

// SQLite would roll a journal left beside the old archive back into the new one.
void TestSynchronizationSafe::staleJournalRemoved()
{
    writeVaultFile(QStringLiteral("j.dat"), archiveBytes(100, 9));
    writeVaultFile(QStringLiteral("j.dat-journal"), someBytes(4096));
    QVERIFY(grant(*client, QStringLiteral("j.dat"), SyncOperation::PhoneToPc));

    QVERIFY(client->upload("j.dat", archiveBytes(3000, 2)).ok());

    // Only the archive is left, so the journal is gone. The check of the new file then shows that
    // SQLite opens it as a sound database and has nothing to roll back.
    QCOMPARE(vaultEntries(), QStringList{QStringLiteral("j.dat")});
    QCOMPARE(readVaultFile(QStringLiteral("j.dat")), archiveBytes(3000, 2));
    QCOMPARE(VaultCheck::integrityOf(vaultPath(QStringLiteral("j.dat")), archiveKey()),
             QStringLiteral("ok"));
}

// The archive an upload replaces must stay as a version; where it cannot, nothing is replaced.
void TestSynchronizationSafe::unkeptVersionFailsUpload()
{
    const QByteArray old = archiveBytes(100, 9);
    writeVaultFile(QStringLiteral("v.dat"), old);
    // A plain file under the folder's name keeps the folder from being made, so no version can be
    // stored. vaultEntries does not list this name, which is why only v.dat is expected below.
    writeVaultFile(ArchiveVersions::folderName, "a file where the folder belongs");
    QVERIFY(grant(*client, QStringLiteral("v.dat"), SyncOperation::PhoneToPc));

    const grpc::Status status = client->upload("v.dat", archiveBytes(10));

    QCOMPARE(int(status.error_code()), int(grpc::StatusCode::CANCELLED));
    QCOMPARE(readVaultFile(QStringLiteral("v.dat")), old);
    QCOMPARE(vaultEntries(), QStringList{QStringLiteral("v.dat")});
    QTRY_COMPARE(failedSpy->count(), 1);
}

void TestSynchronizationSafe::pollDuringUploadGetsOnlyToken()
{
    QVERIFY(grant(*client, QStringLiteral("p.dat"), SyncOperation::PhoneToPc));
    syncRun().setSyncOperation(QStringLiteral("q.dat"), SyncOperation::PcToPhone);
    syncRun().setSyncing(true);

    grpc::ClientContext context;
    ResponseMessage response;
    auto writer = client->stub().sendToServerData(&context, &response);
    const QList<ArchivesData> chunks = SyncTestClient::chunksOf("p.dat", archiveBytes(2048));
    QVERIFY(writer->Write(chunks.first()));
    // The report of the first chunk shows that the service has accepted the upload and counts it
    // as running. Without the wait the poll could be answered before the upload had begun.
    QVERIFY(progressSpy->wait(5000));
    // A refused transfer that ends meanwhile must not count the running upload as ended.
    QList<ArchivesData> none;
    QCOMPARE(int(client->download("never.dat", &none).error_code()),
             int(grpc::StatusCode::CANCELLED));
    QVERIFY(none.isEmpty());

    CommandMessage reply;
    QVERIFY(client->check(token, &reply).ok());
    CommandMessage expected;
    expected.set_token(token);
    QCOMPARE(reply.SerializeAsString(), expected.SerializeAsString());
    // The poll must not have taken q.dat out of the map: the phone was told nothing about it, so
    // it would be lost for the run. The poll after the upload hands it out.
    QCOMPARE(syncRun().syncMap().keys(), QStringList{QStringLiteral("q.dat")});

    for (const ArchivesData &chunk : chunks.mid(1))
        QVERIFY(writer->Write(chunk));
    writer->WritesDone();
    QVERIFY(writer->Finish().ok());
    QVERIFY(client->check(token, &reply).ok());
    QCOMPARE(reply.command(), CommandMessage::CMD_PCToPhone);
    collectSignals();
    QCOMPARE(finishedSpy->count(), 0);
}

// An upload stream that has not named its archive yet holds up nothing, and one that names an
// archive not handed out is refused at that first message.
void TestSynchronizationSafe::unstartedUploadDoesNotHoldPolls()
{
    writeVaultFile(QStringLiteral("s.dat"), "old");
    grpc::ClientContext context;
    // Keeps a failing test from waiting in Finish for good, since nothing else on this side ends
    // the call.
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(15));
    ResponseMessage response;
    auto writer = client->stub().sendToServerData(&context, &response);
    // Gives the stream time to reach the service. Otherwise the poll could be answered before the
    // idle upload was there to be in its way.
    QTest::qWait(300);

    syncRun().setSyncOperation(QStringLiteral("next.dat"), SyncOperation::PcToPhone);
    syncRun().setSyncing(true);
    CommandMessage reply;
    QVERIFY(client->check(token, &reply).ok());
    QCOMPARE(reply.archiveslist_size(), 1);
    QCOMPARE(reply.archiveslist(0).archivefilename(), std::string("next.dat"));

    QElapsedTimer clock;
    clock.start();
    // No WritesDone follows, so the service has to end the call on the name alone. An answer
    // within 2 seconds cannot come from this call's 15 second deadline.
    writer->Write(SyncTestClient::chunksOf("s.dat", archiveBytes(10)).first());
    QCOMPARE(int(writer->Finish().error_code()), int(grpc::StatusCode::CANCELLED));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(readVaultFile(QStringLiteral("s.dat")), QByteArray("old"));
    collectSignals();
    // A stream without a grant is refused but not reported as a failed upload: nothing the desktop
    // handed out has failed.
    QCOMPARE(failedSpy->count(), 0);
}

// Many streams opened and left idle, as a broken or hostile device might: the phone's polls
// still get their instructions, and the program's threads stay few.
void TestSynchronizationSafe::idleStreamsDoNotStallPolls()
{
    const int streams = 200;
    const int threadsBefore = processThreads();
    SyncTestClient stranger(address);
    // A ClientContext has to outlive its call. The contexts are declared before the writers and so
    // destroyed after them. All calls can share one response object, since none of them is
    // expected to receive an answer.
    std::vector<std::unique_ptr<grpc::ClientContext>> contexts;
    std::vector<std::unique_ptr<grpc::ClientWriter<ArchivesData>>> writers;
    ResponseMessage response;
    for (int i = 0; i < streams; ++i) {
        contexts.push_back(std::make_unique<grpc::ClientContext>());
        writers.push_back(stranger.stub().sendToServerData(contexts.back().get(), &response));
    }
    QTest::qWait(1000);
    const int threadsDuring = processThreads();

    syncRun().setSyncOperation(QStringLiteral("next.dat"), SyncOperation::PcToPhone);
    syncRun().setSyncing(true);
    QElapsedTimer clock;
    clock.start();
    CommandMessage reply;
    const bool answered = client->check(token, &reply).ok();
    const qint64 pollMs = clock.elapsed();
    // All streams are ended before the first check, because a failed check returns at once and
    // would leave 200 calls open.
    for (auto &context : contexts)
        context->TryCancel();
    for (auto &writer : writers)
        writer->Finish();

    QVERIFY(answered);
    QCOMPARE(reply.archiveslist_size(), 1);
    QVERIFY2(pollMs < 1000, qPrintable(QString::number(pollMs)));
    // The limit does not depend on the number of streams: the server's threads, those for the
    // transfers, and 16 to spare for others in the process. One thread per stream would exceed it
    // as long as the two service limits stay well below 200.
    QVERIFY2(threadsDuring - threadsBefore <=
                 ServerService::maxServerThreads + SynchronizationSafeImpl::maxTransferCalls + 16,
             qPrintable(QStringLiteral("%1 threads before, %2 with %3 idle streams")
                            .arg(threadsBefore)
                            .arg(threadsDuring)
                            .arg(streams)));
}

void TestSynchronizationSafe::ungrantedTransfersRefused_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<SyncOperation>("granted");
    QTest::newRow("upload never handed out") << true << SyncOperation::None;
    QTest::newRow("upload handed out as download") << true << SyncOperation::PcToPhone;
    QTest::newRow("download never handed out") << false << SyncOperation::None;
    QTest::newRow("download handed out as upload") << false << SyncOperation::PhoneToPc;
}

void TestSynchronizationSafe::ungrantedTransfersRefused()
{
    QFETCH(bool, upload);
    QFETCH(SyncOperation, granted);
    // Every row gets a name of its own from the direction and the kind granted, so a grant left
    // unused by one row cannot let the transfer of another through.
    const QString name = QStringLiteral("g%1%2.dat").arg(upload).arg(kindNumber(granted));
    writeVaultFile(name, "old");
    if (granted != SyncOperation::None)
        QVERIFY(grant(*client, name, granted));

    if (upload) {
        const grpc::Status status = client->upload(name.toStdString(), archiveBytes(3000));
        QCOMPARE(int(status.error_code()), int(grpc::StatusCode::CANCELLED));
    } else {
        QList<ArchivesData> chunks;
        QCOMPARE(int(client->download(name.toStdString(), &chunks).error_code()),
                 int(grpc::StatusCode::CANCELLED));
        QVERIFY(chunks.isEmpty());
    }
    QCOMPARE(vaultEntries(), QStringList{name});
    QCOMPARE(readVaultFile(name), QByteArray("old"));
    collectSignals();
    // The refusal comes before any byte is counted, in the upload's case even though chunks were
    // sent.
    QCOMPARE(progressSpy->count(), 0);
}

void TestSynchronizationSafe::grantIsUsedOnce()
{
    writeVaultFile(QStringLiteral("once.dat"), "old");
    QVERIFY(grant(*client, QStringLiteral("once.dat"), SyncOperation::PhoneToPc));
    QVERIFY(client->upload("once.dat", archiveBytes(10, 1)).ok());
    // The second upload carries other content, so the vault shows which of the two was stored,
    // besides the status.
    QCOMPARE(int(client->upload("once.dat", archiveBytes(10, 2)).error_code()),
             int(grpc::StatusCode::CANCELLED));
    QCOMPARE(readVaultFile(QStringLiteral("once.dat")), archiveBytes(10, 1));

    QVERIFY(grant(*client, QStringLiteral("once.dat"), SyncOperation::PcToPhone));
    QList<ArchivesData> chunks;
    QVERIFY(client->download("once.dat", &chunks).ok());
    QCOMPARE(SyncTestClient::decoded(chunks), archiveBytes(10, 1));
    // Emptied so that the check below speaks of the refused download and not of the chunks of the
    // first.
    chunks.clear();
    QCOMPARE(int(client->download("once.dat", &chunks).error_code()),
             int(grpc::StatusCode::CANCELLED));
    QVERIFY(chunks.isEmpty());
}

// IPv6 loopback reaches the same server from another address than 127.0.0.1.
void TestSynchronizationSafe::grantBelongsToPollingAddress()
{
    // The text after the last colon is the port, also where the host is an IPv6 address with
    // colons of its own. The same server is thus reached from ::1, while the shared client comes
    // from 127.0.0.1.
    SyncTestClient other("[::1]:" + address.substr(address.rfind(':') + 1));
    if (!other.waitUntilServing(token))
        QSKIP("IPv6 loopback is not available");
    writeVaultFile(QStringLiteral("peer.dat"), "old");
    // Grants for both directions of one name exist side by side, so that each can be tried from
    // the other address.
    QVERIFY(grant(*client, QStringLiteral("peer.dat"), SyncOperation::PhoneToPc));
    QVERIFY(grant(*client, QStringLiteral("peer.dat"), SyncOperation::PcToPhone));

    QCOMPARE(int(other.upload("peer.dat", archiveBytes(10, 2)).error_code()),
             int(grpc::StatusCode::CANCELLED));
    QList<ArchivesData> chunks;
    QCOMPARE(int(other.download("peer.dat", &chunks).error_code()),
             int(grpc::StatusCode::CANCELLED));
    QVERIFY(chunks.isEmpty());
    QCOMPARE(readVaultFile(QStringLiteral("peer.dat")), QByteArray("old"));

    // The refused attempts have not used up the grants: the phone that polled can still make both
    // transfers, and the download returns what its own upload stored.
    QVERIFY(client->upload("peer.dat", archiveBytes(10, 1)).ok());
    QVERIFY(client->download("peer.dat", &chunks).ok());
    QCOMPARE(SyncTestClient::decoded(chunks), archiveBytes(10, 1));
}

void TestSynchronizationSafe::grantsEndWithTheirRun_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("granted");
    QTest::newRow("new phone list") << "list" << false;
    QTest::newRow("poll that ends the run") << "last poll" << false;
    QTest::newRow("poll outside a run") << "idle poll" << false;
    QTest::newRow("poll handing out more work") << "busy poll" << true;
}

// Both directions are granted, then the event happens before the phone starts either transfer.
void TestSynchronizationSafe::grantsEndWithTheirRun()
{
    QFETCH(QString, event);
    QFETCH(bool, granted);
    writeVaultFile(QStringLiteral("e.dat"), "old");
    QVERIFY(grant(*client, QStringLiteral("e.dat"), SyncOperation::PhoneToPc));
    QVERIFY(grant(*client, QStringLiteral("e.dat"), SyncOperation::PcToPhone));

    CommandMessage reply;
    if (event == QLatin1String("list")) {
        CommandMessage list;
        list.set_command(CommandMessage::CMD_DataList);
        list.set_token(token);
        list.set_keys("k");
        QVERIFY(client->send(list, &reply).ok());
    } else {
        // With z.dat pending the poll has work to hand out, so the run goes on and the earlier
        // grants stay valid. In the row "last poll" the map is empty and the poll ends the run; in
        // "idle poll" no run is active.
        if (event == QLatin1String("busy poll"))
            syncRun().setSyncOperation(QStringLiteral("z.dat"), SyncOperation::PcToPhone);
        syncRun().setSyncing(event != QLatin1String("idle poll"));
        QVERIFY(client->check(token, &reply).ok());
        QCOMPARE(reply.archiveslist_size(), event == QLatin1String("busy poll") ? 1 : 0);
    }

    // The download comes first, because the upload would replace the content it is compared with.
    QList<ArchivesData> chunks;
    QCOMPARE(client->download("e.dat", &chunks).ok(), granted);
    QCOMPARE(SyncTestClient::decoded(chunks), granted ? QByteArray("old") : QByteArray());
    QCOMPARE(client->upload("e.dat", archiveBytes(10)).ok(), granted);
    QCOMPARE(readVaultFile(QStringLiteral("e.dat")), granted ? archiveBytes(10) : "old");
}

void TestSynchronizationSafe::unsafeNamesRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << "..";
    QTest::newRow("parent after folder") << "sub/..";
    QTest::newRow("parent after backslash") << "x\\..";
    QTest::newRow("current") << ".";
    QTest::newRow("empty final component") << "sub/";
    QTest::newRow("empty") << "";
}

void TestSynchronizationSafe::unsafeNamesRefused()
{
    QFETCH(QString, name);
    const QString programFolder = QCoreApplication::applicationDirPath();
    // What lies in the program's folder is listed before and after the attempts, so that a file
    // written there, outside the vault, would be noticed.
    const QStringList outside = QDir(programFolder).entryList(QDir::AllEntries | QDir::Hidden);
    // The part after the last separator of either kind. Without one both searches give -1 and the
    // whole name is taken; "sub/.." gives ".." and "sub/" an empty string. Granting exactly this
    // part means that a refusal is due to the name and not to a missing grant.
    const QString granted = name.mid(qMax(name.lastIndexOf('/'), name.lastIndexOf('\\')) + 1);
    QVERIFY(grant(*client, granted, SyncOperation::PhoneToPc));
    QVERIFY(grant(*client, granted, SyncOperation::PcToPhone));

    QCOMPARE(int(client->upload(name.toStdString(), "payload").error_code()),
             int(grpc::StatusCode::CANCELLED));
    QList<ArchivesData> chunks;
    QCOMPARE(int(client->download(name.toStdString(), &chunks).error_code()),
             int(grpc::StatusCode::CANCELLED));
    QVERIFY(chunks.isEmpty());
    QVERIFY(vaultEntries().isEmpty());
    QCOMPARE(QDir(programFolder).entryList(QDir::AllEntries | QDir::Hidden), outside);
}

void TestSynchronizationSafe::hiddenNamesRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("passphrase check") << ".passphrase-check";
    QTest::newRow("receive file") << ".0b5c.part";
    QTest::newRow("hidden archive name") << ".a.dat";
    QTest::newRow("hidden after folder") << "sub/.a.dat";
}

// A whole archive under the right key, granted both ways: only the name keeps the program's own
// hidden files out of the phone's reach.
void TestSynchronizationSafe::hiddenNamesRefused()
{
    QFETCH(QString, name);
    // The grant and the file use the last component, while the request uses the full name: for
    // "sub/.a.dat" both are under ".a.dat".
    const QString hidden = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    writeVaultFile(hidden, archiveBytes(10, 1));
    QVERIFY(grant(*client, hidden, SyncOperation::PhoneToPc));
    QVERIFY(grant(*client, hidden, SyncOperation::PcToPhone));

    QCOMPARE(int(client->upload(name.toStdString(), archiveBytes(10, 2)).error_code()),
             int(grpc::StatusCode::CANCELLED));
    QList<ArchivesData> chunks;
    QCOMPARE(int(client->download(name.toStdString(), &chunks).error_code()),
             int(grpc::StatusCode::CANCELLED));
    QVERIFY(chunks.isEmpty());
    // vaultEntries lists hidden files too. Other tests rely on this when they expect a single
    // entry: a receive file left behind would appear as a second one.
    QCOMPARE(vaultEntries(), QStringList{hidden});
    QCOMPARE(readVaultFile(hidden), archiveBytes(10, 1));
}

// A second device on the network (IPv6 loopback) that holds the shown token: once the phone's
// list is accepted its polls are refused, and during the run its list and transfers too; nor may
// the phone itself replace the run's list. After the run a list is accepted as before.
void TestSynchronizationSafe::onlyThePairedPhoneTakesPart()
{
    SyncTestClient stranger("[::1]:" + address.substr(address.rfind(':') + 1));
    if (!stranger.waitUntilServing(token))
        QSKIP("IPv6 loopback is not available");
    writeVaultFile(QStringLiteral("a.dat"), archiveBytes(10, 1));
    const auto listOf = [](const std::string &fileName) {
        CommandMessage list;
        list.set_command(CommandMessage::CMD_DataList);
        list.set_token(token);
        list.set_keys("keys");
        list.add_archiveslist()->set_archivefilename(fileName);
        return list;
    };
    CommandMessage reply;
    // The accepted list is what makes this phone the paired one. From here on its address decides
    // whose polls are answered, although the stranger sends the same token.
    QVERIFY(client->send(listOf("a.dat"), &reply).ok());
    QCOMPARE(phoneSession().phoneHost(), QStringLiteral("127.0.0.1"));
    QCOMPARE(stranger.check(token, &reply).error_code(), grpc::StatusCode::CANCELLED);

    syncRun().setSyncOperation(QStringLiteral("a.dat"), SyncOperation::PcToPhone);
    syncRun().setSyncOperation(QStringLiteral("b.dat"), SyncOperation::PhoneToPc);
    // Starting with the phone's address ties the run to it. The requests that follow must all be
    // refused and leave the list, the address and the pending operations as they are.
    syncRun().start(phoneSession().phoneHost());
    QCOMPARE(stranger.send(listOf("evil.dat"), &reply).error_code(), grpc::StatusCode::CANCELLED);
    QCOMPARE(client->send(listOf("evil.dat"), &reply).error_code(), grpc::StatusCode::CANCELLED);
    QCOMPARE(stranger.check(token, &reply).error_code(), grpc::StatusCode::CANCELLED);
    QList<ArchivesData> chunks;
    QCOMPARE(stranger.download("a.dat", &chunks).error_code(), grpc::StatusCode::CANCELLED);
    QCOMPARE(stranger.upload("b.dat", archiveBytes(10, 2)).error_code(),
             grpc::StatusCode::CANCELLED);
    QCOMPARE(phoneSession().phoneArchives().size(), 1);
    QCOMPARE(phoneSession().phoneArchives().first()->fileName(), QStringLiteral("a.dat"));
    QCOMPARE(phoneSession().phoneHost(), QStringLiteral("127.0.0.1"));
    QCOMPARE(syncRun().syncMap().size(), 2);
    QVERIFY(syncRun().isSyncing());

    // The phone's own run has not suffered from the refused requests, its own second list among
    // them: the poll still hands out a.dat, the first name in the map, and the download works.
    reply.Clear();
    QVERIFY(client->check(token, &reply).ok());
    QCOMPARE(reply.command(), CommandMessage::CMD_PCToPhone);
    QVERIFY(client->download("a.dat", &chunks).ok());
    QCOMPARE(SyncTestClient::decoded(chunks), archiveBytes(10, 1));

    // Clearing the map ends the run. The stranger's list is then accepted and makes it the paired
    // phone, so now the first phone's polls are the ones refused.
    syncRun().clearSyncMap();
    QVERIFY(stranger.send(listOf("evil.dat"), &reply).ok());
    QCOMPARE(phoneSession().phoneHost(), QStringLiteral("::1"));
    QCOMPARE(client->check(token, &reply).error_code(), grpc::StatusCode::CANCELLED);
}

// Polls keep a run going; once the phone is silent for the limit the run ends, with nothing
// left to hand out and the transfers it handed out withdrawn.
void TestSynchronizationSafe::silentRunEnds()
{
    SyncRunWatch watch(syncRun(), std::chrono::milliseconds(400));
    QSignalSpy ended(&watch, &SyncRunWatch::runEnded);
    QSignalSpy reported(&watch, &SyncRunWatch::runReported);
    // More operations than the polls below hand out: six polls take p0 to p5, and p6 to p8 are
    // still pending when the phone goes silent. The end of the run must therefore clear work and
    // not just find none.
    for (int i = 0; i < 9; ++i) {
        const QString name = QStringLiteral("p%1.dat").arg(i);
        writeVaultFile(name, archiveBytes(10, 1));
        syncRun().setSyncOperation(name, SyncOperation::PcToPhone);
    }
    syncRun().start(QString());
    CommandMessage reply;
    // Six polls 150 ms apart take at least 900 ms, more than twice the limit of 400 ms. The run
    // lasts only because each poll starts the count anew.
    for (int poll = 0; poll < 6; ++poll) {
        QTest::qWait(150);
        QVERIFY(client->check(token, &reply).ok());
    }
    QCOMPARE(ended.count(), 0);
    QVERIFY(syncRun().isSyncing());

    QVERIFY(ended.wait(5000));
    QCOMPARE(reported.count(), 1);
    QCOMPARE(reported[0][1].toBool(), true);
    QVERIFY(!syncRun().isSyncing());
    QVERIFY(syncRun().syncMap().isEmpty());
    QList<ArchivesData> chunks;
    // p5.dat was handed out by the last poll and never fetched. Its grant must have ended with the
    // run.
    QCOMPARE(client->download("p5.dat", &chunks).error_code(), grpc::StatusCode::CANCELLED);
    QVERIFY(chunks.isEmpty());
}

// The re-encrypted copy was made, then keeping the old archive failed: neither the received
// file nor its copy under the passphrase stays in the vault.
void TestSynchronizationSafe::uploadFailingAfterReencryptionLeavesNoCopy()
{
    KeyedDesktop desktop(passphrase);
    QVERIFY(desktop.pair(QStringLiteral("keys")));
    const QByteArray old = archiveBytes(300, 1, passphrase);
    writeVaultFile(QStringLiteral("v.dat"), old);
    // Makes keeping the old version fail, as in unkeptVersionFailsUpload. The upload below is
    // under the setting's key and the desktop has a passphrase, so by then there is a received
    // file as well as a re-encrypted copy to remove.
    writeVaultFile(ArchiveVersions::folderName, "a file where the folder belongs");
    QVERIFY(grant(*desktop.phone, QStringLiteral("v.dat"), SyncOperation::PhoneToPc));

    const grpc::Status status =
        desktop.phone->upload("v.dat", archiveBytes(3000, 2, Settings::defaultArchiveKey()));

    QCOMPARE(status.error_code(), grpc::StatusCode::CANCELLED);
    QCOMPARE(readVaultFile(QStringLiteral("v.dat")), old);
    QCOMPARE(vaultEntries(), QStringList{QStringLiteral("v.dat")});
}

void TestSynchronizationSafe::placedFileReachesDiskBeforeRename_data()
{
    // The two ways a file can take the archive's name: with equal keys it is the received file
    // itself, with a passphrase the copy made from it.
    QTest::addColumn<QString>("desktopKey");
    QTest::newRow("received as it is") << Settings::defaultArchiveKey();
    QTest::newRow("re-encrypted under a passphrase") << passphrase;
}

// Whatever file takes the archive's name was synced to disk before the rename, so that a crash
// right after it cannot leave the name on bytes that never reached the disk.
void TestSynchronizationSafe::placedFileReachesDiskBeforeRename()
{
    QFETCH(QString, desktopKey);
    KeyedDesktop desktop(desktopKey);
    QVERIFY(desktop.pair(QStringLiteral("keys")));
    writeVaultFile(QStringLiteral("a.dat"), archiveBytes(300, 1, desktopKey));
    QVERIFY(grant(*desktop.phone, QStringLiteral("a.dat"), SyncOperation::PhoneToPc));
    QMutex eventsLock;
    QStringList events;
    // The observer is called from the thread that handles the upload, hence the lock around the
    // list.
    DurableFile::setObserver([&](const QString &event) {
        QMutexLocker locker(&eventsLock);
        events << event;
    });
    const bool uploaded =
        desktop.phone->upload("a.dat", archiveBytes(3000, 2, Settings::defaultArchiveKey())).ok();
    // Taken off before the first check that can leave the function, since the observer refers to
    // local variables of this test.
    DurableFile::setObserver(nullptr);

    QVERIFY(uploaded);
    const QString renameEnd = QLatin1Char(' ') + vaultPath(QStringLiteral("a.dat"));
    const int renamed = events.indexOf(QRegularExpression(
        QStringLiteral("^rename .*") + QRegularExpression::escape(renameEnd) + QLatin1Char('$')));
    QVERIFY2(renamed >= 0, qPrintable(events.join(QLatin1Char('\n'))));
    // The event reads "rename", source, target. Removing the first 7 characters and the target at
    // the end leaves the source: "rename /v/.x.part /v/a.dat" gives "/v/.x.part". It must be a
    // hidden file in the vault folder itself, so that the rename stays within one folder.
    const QString placed = events.at(renamed).mid(7).chopped(renameEnd.size());
    QVERIFY(placed.startsWith(StorageFolders::vaultFolder() + QStringLiteral("/.")));
    // The sync must be that of the very file that was renamed and must come earlier in the list; a
    // sync of some other file proves nothing.
    const int synced = events.indexOf(QStringLiteral("sync ") + placed);
    QVERIFY2(synced >= 0 && synced < renamed, qPrintable(events.join(QLatin1Char('\n'))));
}

// A stream that ends by cancellation, or carries nothing, replaces nothing and leaves no
// receive file.
void TestSynchronizationSafe::unfinishedUploadKeepsArchive_data()
{
    // In the rows with 0 chunks the service never hears which archive is meant. The last of them
    // ends the stream in an orderly way, and even that must be refused and not taken for an empty
    // archive.
    QTest::addColumn<int>("chunksBeforeEnd");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled mid-stream") << 5 << true;
    QTest::newRow("cancelled before any chunk") << 0 << true;
    QTest::newRow("no message") << 0 << false;
}

void TestSynchronizationSafe::unfinishedUploadKeepsArchive()
{
    QFETCH(int, chunksBeforeEnd);
    QFETCH(bool, cancel);
    writeVaultFile(QStringLiteral("k.dat"), "old archive");
    QVERIFY(grant(*client, QStringLiteral("k.dat"), SyncOperation::PhoneToPc));

    grpc::ClientContext context;
    ResponseMessage response;
    auto writer = client->stub().sendToServerData(&context, &response);
    const QList<ArchivesData> chunks = SyncTestClient::chunksOf("k.dat", someBytes(10 * 1024));
    for (int i = 0; i < chunksBeforeEnd; ++i)
        QVERIFY(writer->Write(chunks.at(i)));
    // The first chunk is reported at once: the handler is reading the stream.
    if (chunksBeforeEnd > 0)
        QVERIFY(progressSpy->count() > 0 || progressSpy->wait(5000));
    if (cancel)
        context.TryCancel();
    else
        writer->WritesDone();
    QCOMPARE(int(writer->Finish().error_code()), int(grpc::StatusCode::CANCELLED));

    // The handler may still be finishing after the phone saw the end of the call.
    QTest::qWait(300);
    QCOMPARE(vaultEntries(), QStringList{QStringLiteral("k.dat")});
    QCOMPARE(readVaultFile(QStringLiteral("k.dat")), QByteArray("old archive"));
}

// An archive that cannot be replaced is logged, and the upload fails without leaving the
// received file in the vault as an archive of its own.
void TestSynchronizationSafe::failedRenameLeavesNoSecondArchive()
{
    // A folder that is not empty takes the archive's name. A file cannot be renamed over a folder,
    // so the replacement fails after the upload itself was received and found whole.
    QVERIFY(QDir().mkpath(vaultPath(QStringLiteral("t.dat/inner"))));
    QVERIFY(grant(*client, QStringLiteral("t.dat"), SyncOperation::PhoneToPc));
    // Has to be announced before the message appears. It also makes the test fail if the message
    // never comes, so the logging is checked as well.
    QTest::ignoreMessage(
        QtDebugMsg,
        qPrintable(QStringLiteral("cannot delete \"%1\"").arg(vaultPath(QStringLiteral("t.dat")))));
    ResponseMessage response;
    const grpc::Status status = client->upload("t.dat", archiveBytes(10), &response);

    QCOMPARE(int(status.error_code()), int(grpc::StatusCode::CANCELLED));
    QCOMPARE(vaultEntries(), QStringList{QStringLiteral("t.dat")});
    QVERIFY(QFileInfo(vaultPath(QStringLiteral("t.dat/inner"))).isDir());
    QTRY_COMPARE(failedSpy->count(), 1);
    QCOMPARE(failedSpy->first().first().toString(), QStringLiteral("t.dat"));
}

void TestSynchronizationSafe::receiveFileNotCreated()
{
    QVERIFY(grant(*client, QStringLiteral("r.dat"), SyncOperation::PhoneToPc));
    // Removed only after the grant, so that the upload gets as far as creating its receive file
    // and fails there. The folder must not be made anew on the way.
    QVERIFY(QDir(StorageFolders::vaultFolder()).removeRecursively());
    QCOMPARE(int(client->upload("r.dat", "content").error_code()),
             int(grpc::StatusCode::CANCELLED));
    QVERIFY(!QFileInfo::exists(StorageFolders::vaultFolder()));
}

void TestSynchronizationSafe::unreadableArchiveIsCancelled_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("missing") << false;
    QTest::newRow("a folder under the archive's name") << true;
}

// The phone must see a failed transfer, never an empty archive to store over its own.
void TestSynchronizationSafe::unreadableArchiveIsCancelled()
{
    QFETCH(bool, folder);
    // Opening a folder as a file fails in another way than opening a missing one, but the phone
    // must see the same result.
    if (folder)
        QVERIFY(QDir().mkpath(vaultPath(QStringLiteral("unreadable.dat"))));
    QVERIFY(grant(*client, QStringLiteral("unreadable.dat"), SyncOperation::PcToPhone));
    QList<ArchivesData> chunks;
    QCOMPARE(int(client->download("unreadable.dat", &chunks).error_code()),
             int(grpc::StatusCode::CANCELLED));
    QVERIFY(chunks.isEmpty());
}

// The phone's copy replaces the archive with one rename: the folder never lacks the archive,
// which a removal before the rename would show as a deletion of its name.
void TestSynchronizationSafe::replaceNeverRemovesArchive()
{
    writeVaultFile(QStringLiteral("w.dat"), "old archive");
    // Set up after the old archive was written, so that this write does not show among the events.
    // IN_NONBLOCK makes read return when the queue is empty, which ends the loop below.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    // A rename over an existing name is shown in the folder as a move to that name only. Deleting
    // the archive first, or moving it away to keep it as a version, would each add an event of its
    // own.
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(StorageFolders::vaultFolder()).constData(),
                              IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO) >= 0);
    QVERIFY(grant(*client, QStringLiteral("w.dat"), SyncOperation::PhoneToPc));
    const bool uploaded = client->upload("w.dat", archiveBytes(10)).ok();

    QStringList events;
    alignas(inotify_event) char buffer[4096];
    ssize_t length = 0;
    while ((length = read(watch, buffer, sizeof buffer)) > 0) {
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            // The name is padded with null bytes up to len, and the conversion stops at the first
            // of them. An event about the folder itself has len 0 and no name to read.
            const QString name = QString::fromUtf8(event->len ? event->name : "");
            if (event->mask & IN_DELETE)
                events << QStringLiteral("deleted ") + name;
            if (event->mask & IN_MOVED_FROM)
                events << QStringLiteral("moved away ") + name;
            if (event->mask & IN_MOVED_TO)
                events << QStringLiteral("moved in ") + name;
            // Events vary in length: the fixed part is followed by len bytes for the name, and the
            // next event begins right after them.
            offset += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    close(watch);
    QVERIFY(uploaded);
    QCOMPARE(readVaultFile(QStringLiteral("w.dat")), archiveBytes(10));
    QVERIFY2(!events.contains(QStringLiteral("deleted w.dat")), qPrintable(events.join(", ")));
    QVERIFY2(!events.contains(QStringLiteral("moved away w.dat")), qPrintable(events.join(", ")));
    QVERIFY2(events.contains(QStringLiteral("moved in w.dat")), qPrintable(events.join(", ")));
}

void TestSynchronizationSafe::idleTransferIsCancelled_data()
{
    QTest::addColumn<SyncOperation>("operation");
    QTest::addColumn<int>("chunksBeforeIdle");
    QTest::newRow("upload that sends nothing") << SyncOperation::PhoneToPc << 0;
    QTest::newRow("upload that stops after a chunk") << SyncOperation::PhoneToPc << 1;
    // The archive is far larger than the phone's window, so that writing blocks.
    QTest::newRow("download that is never read") << SyncOperation::PcToPhone << 0;
}

// A phone that goes quiet in the middle of a transfer must not hold up the run: the call is
// cancelled after the chunk timeout, nothing is stored and the next poll gets its work.
void TestSynchronizationSafe::idleTransferIsCancelled()
{
    QFETCH(SyncOperation, operation);
    QFETCH(int, chunksBeforeIdle);
    // The timeout is static and so holds for every host in the process. The destructor sets it to
    // 30 seconds again even when a failed check leaves the test early; otherwise later transfers
    // would run under 300 ms.
    struct TimeoutScope
    {
        TimeoutScope() { SynchronizationSafeImpl::setChunkTimeout(std::chrono::milliseconds(300)); }
        ~TimeoutScope() { SynchronizationSafeImpl::setChunkTimeout(std::chrono::seconds(30)); }
    } shortTimeout;
    const bool upload = operation == SyncOperation::PhoneToPc;
    const QByteArray archive = upload ? QByteArray("old archive") : someBytes(4 << 20);
    writeVaultFile(QStringLiteral("idle.dat"), archive);
    // Connects to the same address as the shared client, so both count as one phone: the grant is
    // given to this one, while the polls below come from the other.
    SyncTestClient slowPhone(address, 64 * 1024);
    QVERIFY(grant(slowPhone, QStringLiteral("idle.dat"), operation));
    syncRun().setSyncOperation(QStringLiteral("next.dat"), SyncOperation::PcToPhone);
    syncRun().setSyncing(true);

    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(15));
    ResponseMessage response;
    ResponseMessage request;
    request.set_archivefilename("idle.dat");
    std::unique_ptr<grpc::ClientWriter<ArchivesData>> writer;
    std::unique_ptr<grpc::ClientReader<ArchivesData>> reader;
    if (upload) {
        writer = slowPhone.stub().sendToServerData(&context, &response);
        const QList<ArchivesData> chunks = SyncTestClient::chunksOf("idle.dat", someBytes(4096));
        for (int i = 0; i < chunksBeforeIdle; ++i)
            QVERIFY(writer->Write(chunks.at(i)));
    } else {
        reader = slowPhone.stub().clientRequestNextData(&context, request);
    }

    // The report shows that the transfer is running before the polls start. An upload that has
    // sent nothing has no report to wait for.
    if (!upload || chunksBeforeIdle > 0)
        QVERIFY(progressSpy->wait(5000));

    CommandMessage reply;
    // Polls hand out nothing while the transfer counts as running.
    const auto pollHandsOutWork = [&] {
        // Emptied for each poll, so that work from an earlier reply cannot be mistaken for work in
        // this one.
        reply.Clear();
        return client->check(token, &reply).ok() && reply.archiveslist_size() == 1;
    };
    QElapsedTimer waited;
    waited.start();
    // Tries until the timeout has freed the run, or for 10 seconds at most. The upload without a
    // chunk may let the first poll through at once, as it has not named an archive yet.
    while (!pollHandsOutWork() && waited.elapsed() < 10000)
        QTest::qWait(50);
    QCOMPARE(reply.archiveslist_size(), 1);
    QCOMPARE(reply.archiveslist(0).archivefilename(), std::string("next.dat"));

    grpc::Status status;
    if (upload) {
        writer->WritesDone();
        status = writer->Finish();
    } else {
        QList<ArchivesData> received;
        ArchivesData chunk;
        // Chunks sent before the timeout can still be read. Together they must be shorter than the
        // archive, and the status tells the phone that what it has is not the whole.
        while (reader->Read(&chunk))
            received.append(chunk);
        QVERIFY(SyncTestClient::decoded(received).size() < archive.size());
        status = reader->Finish();
    }
    QCOMPARE(int(status.error_code()), int(grpc::StatusCode::CANCELLED));
    QCOMPARE(vaultEntries(), QStringList{QStringLiteral("idle.dat")});
    QCOMPARE(readVaultFile(QStringLiteral("idle.dat")), archive);
}

namespace {
// Both desktop keys combined with two texts for the list's keys. The two tests that use these rows
// expect the result to depend on the desktop's key alone.
void addKeyRows()
{
    QTest::addColumn<QString>("desktopKey");
    QTest::addColumn<QString>("keys");
    const QString settingKey = Settings::defaultArchiveKey();
    QTest::newRow("no passphrase, keys the setting's") << settingKey << settingKey;
    QTest::newRow("no passphrase, other keys") << settingKey << "某个手机 keys";
    QTest::newRow("passphrase, keys the setting's") << passphrase << settingKey;
    QTest::newRow("passphrase, other keys") << passphrase << "某个手机 keys";
}
} // namespace

void TestSynchronizationSafe::uploadUnderPhoneKey_data()
{
    addKeyRows();
}

// The phone's archive is taken under the setting's key and kept under the desktop's, its rows
// as they were; with equal keys the bytes are stored as they came. The list's keys play no part.
void TestSynchronizationSafe::uploadUnderPhoneKey()
{
    QFETCH(QString, desktopKey);
    QFETCH(QString, keys);
    const QString phoneKey = Settings::defaultArchiveKey();
    KeyedDesktop desktop(desktopKey);
    QVERIFY(desktop.pair(keys));
    writeVaultFile(QStringLiteral("a.dat"), archiveBytes(300, 1, desktopKey));
    const QByteArray uploaded = archiveBytes(3000, 2, phoneKey);
    // The uploaded bytes are also written to a file of their own, because the checks of archives
    // work on paths.
    QTemporaryDir sent;
    const QString sentPath = sent.filePath(QStringLiteral("a.dat"));
    QFile sentFile(sentPath);
    QVERIFY(sentFile.open(QIODevice::WriteOnly) && sentFile.write(uploaded) == uploaded.size());
    sentFile.close();

    QVERIFY(grant(*desktop.phone, QStringLiteral("a.dat"), SyncOperation::PhoneToPc));
    QVERIFY(desktop.phone->upload("a.dat", uploaded).ok());

    const QString stored = vaultPath(QStringLiteral("a.dat"));
    QCOMPARE(vaultEntries(), QStringList{QStringLiteral("a.dat")});
    QVERIFY(ArchiveFormat::isWholeArchive(stored, desktopKey));
    // Two files under different keys have no bytes in common to compare, so the digest of their
    // content is used, each read with its own key.
    QCOMPARE(VaultCheck::contentDigest(stored, desktopKey),
             VaultCheck::contentDigest(sentPath, phoneKey));
    // Two digests that both came out empty would be equal as well, so the comparison above counts
    // only together with this check.
    QVERIFY(!VaultCheck::contentDigest(stored, desktopKey).isEmpty());
    if (desktopKey == phoneKey) {
        QCOMPARE(readVaultFile(QStringLiteral("a.dat")), uploaded);
    } else {
        // The stored file must be under the desktop's key only. As it was newly made by the
        // re-encryption, its mode is checked too: 0600 lets nobody but the owner read or write it.
        QVERIFY(!ArchiveFormat::opensWith(stored, phoneKey));
        QCOMPARE(TestFolders::modeBits(stored), 0600);
    }
}

void TestSynchronizationSafe::downloadUnderPhoneKey_data()
{
    addKeyRows();
}

// The phone receives the archive under the setting's key, rows as they are; with equal keys the
// very bytes of the vault file. No copy stays behind.
void TestSynchronizationSafe::downloadUnderPhoneKey()
{
    QFETCH(QString, desktopKey);
    QFETCH(QString, keys);
    const QString phoneKey = Settings::defaultArchiveKey();
    KeyedDesktop desktop(desktopKey);
    QVERIFY(desktop.pair(keys));
    const QByteArray archive = archiveBytes(3000, 3, desktopKey);
    writeVaultFile(QStringLiteral("d.dat"), archive);

    QVERIFY(grant(*desktop.phone, QStringLiteral("d.dat"), SyncOperation::PcToPhone));
    QList<ArchivesData> chunks;
    QVERIFY(desktop.phone->download("d.dat", &chunks).ok());

    // The phone's side of the transfer: the decoded chunks are put into a file, which is then
    // opened with the setting's key as the phone would do.
    QTemporaryDir phoneFolder;
    const QString receivedPath = phoneFolder.filePath(QStringLiteral("d.dat"));
    QFile received(receivedPath);
    QVERIFY(received.open(QIODevice::WriteOnly));
    received.write(SyncTestClient::decoded(chunks));
    received.close();
    QVERIFY(ArchiveFormat::isWholeArchive(receivedPath, phoneKey));
    QCOMPARE(VaultCheck::contentDigest(receivedPath, phoneKey),
             VaultCheck::contentDigest(vaultPath(QStringLiteral("d.dat")), desktopKey));
    if (desktopKey == phoneKey)
        QCOMPARE(SyncTestClient::decoded(chunks), archive);
    else
        QVERIFY(!ArchiveFormat::opensWith(receivedPath, desktopKey));
    QCOMPARE(readVaultFile(QStringLiteral("d.dat")), archive);
    // With different keys the phone is sent a copy made for it. The copy must be gone by the time
    // the download has been answered, so there is no waiting here.
    QCOMPARE(exportedFiles(), QStringList());
}

void TestSynchronizationSafe::transfersRefusedWhileLocked_data()
{
    QTest::addColumn<SyncOperation>("operation");
    QTest::newRow("upload") << SyncOperation::PhoneToPc;
    QTest::newRow("download") << SyncOperation::PcToPhone;
}

// A transfer granted before the lock finds no key once the vault is locked: nothing is read
// from the vault or put in it.
void TestSynchronizationSafe::transfersRefusedWhileLocked()
{
    QFETCH(SyncOperation, operation);
    KeyedDesktop desktop(passphrase);
    QVERIFY(desktop.pair(Settings::defaultArchiveKey()));
    const QByteArray archive = archiveBytes(300, 1, passphrase);
    writeVaultFile(QStringLiteral("a.dat"), archive);
    QVERIFY(grant(*desktop.phone, QStringLiteral("a.dat"), operation));

    // Comes after the grant on purpose: the transfer is still permitted, and only the missing key
    // can stop it.
    desktop.catalogue.forgetKey();
    QList<ArchivesData> chunks;
    const grpc::Status status =
        operation == SyncOperation::PhoneToPc
            ? desktop.phone->upload("a.dat", archiveBytes(300, 2, Settings::defaultArchiveKey()))
            : desktop.phone->download("a.dat", &chunks);

    QCOMPARE(status.error_code(), grpc::StatusCode::CANCELLED);
    QVERIFY(chunks.isEmpty());
    QCOMPARE(readVaultFile(QStringLiteral("a.dat")), archive);
    QCOMPARE(vaultEntries(), QStringList{QStringLiteral("a.dat")});
    QCOMPARE(exportedFiles(), QStringList());
}

// The copy made for the phone is private while the download runs and goes when the phone
// breaks it off.
void TestSynchronizationSafe::cancelledDownloadLeavesNoCopy()
{
    KeyedDesktop desktop(passphrase);
    QVERIFY(desktop.pair(Settings::defaultArchiveKey()));
    // Far larger than the phone's window, so that the desktop's writes wait for the phone.
    writeVaultFile(QStringLiteral("big.dat"), archiveBytes(1 << 20, 1, passphrase));
    QVERIFY(grant(*desktop.phone, QStringLiteral("big.dat"), SyncOperation::PcToPhone));

    grpc::ClientContext context;
    ResponseMessage request;
    request.set_archivefilename("big.dat");
    auto reader = desktop.phone->stub().clientRequestNextData(&context, request);
    ArchivesData chunk;
    // Having a first chunk means that the copy exists and is being sent. With the phone reading no
    // further, the download stays open while the copy is examined.
    QVERIFY(reader->Read(&chunk));
    const QStringList copies = exportedFiles();
    QCOMPARE(copies.size(), 1);
    // The copy can be read with the setting's key and not just the passphrase, so the file is
    // limited to its owner, and so is the folder it lies in.
    QCOMPARE(TestFolders::modeBits(copies.first()), 0600);
    QCOMPARE(TestFolders::modeBits(QFileInfo(copies.first()).path()), 0700);
    context.TryCancel();
    QCOMPARE(int(reader->Finish().error_code()), int(grpc::StatusCode::CANCELLED));

    // The phone learns of the cancellation before the service has cleaned up, so the removal is
    // awaited.
    QTRY_COMPARE(exportedFiles(), QStringList());
}

void TestSynchronizationSafe::refusedPhoneUploadReplacesNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("blockReencryption");
    const QByteArray underPhoneKey = archiveBytes(3000, 6, Settings::defaultArchiveKey());
    // The desktop could open this archive with its own key. It is refused all the same, as an
    // upload is read with the setting's key only.
    QTest::newRow("under the desktop's key, not the phone's")
        << archiveBytes(3000, 6, passphrase) << false;
    QTest::newRow("under neither key")
        << archiveBytes(3000, 6, QStringLiteral("other key")) << false;
    // Shortened by 1024 bytes at the end, so the key is right and only the length betrays the
    // loss.
    QTest::newRow("cut off") << underPhoneKey.left(underPhoneKey.size() - 1024) << false;
    QTest::newRow("re-encryption fails") << underPhoneKey << true;
}

// Only a whole archive under the setting's key that has been re-encrypted whole replaces the
// desktop's archive; whatever fails, the received and re-encrypted files go.
void TestSynchronizationSafe::refusedPhoneUploadReplacesNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, blockReencryption);
    KeyedDesktop desktop(passphrase);
    QVERIFY(desktop.pair(Settings::defaultArchiveKey()));
    const QByteArray old = archiveBytes(300, 1, passphrase);
    writeVaultFile(QStringLiteral("a.dat"), old);
    QVERIFY(grant(*desktop.phone, QStringLiteral("a.dat"), SyncOperation::PhoneToPc));

    grpc::ClientContext context;
    ResponseMessage response;
    auto writer = desktop.phone->stub().sendToServerData(&context, &response);
    const QList<ArchivesData> chunks = SyncTestClient::chunksOf("a.dat", content);
    // The first chunk goes alone, since it makes the service create the receive file. Its name is
    // not known beforehand, and the path to be blocked is derived from it; the blocking must be in
    // place before the last chunk starts the re-encryption.
    QVERIFY(writer->Write(chunks.first()));
    QString blocker;
    if (blockReencryption) {
        QTRY_VERIFY(!receiveFileIn(StorageFolders::vaultFolder()).isEmpty());
        // A folder where the re-encrypted copy would go: the copy cannot be made.
        blocker = ArchiveRekey::exportPath(receiveFileIn(StorageFolders::vaultFolder()));
        QVERIFY(QDir().mkpath(blocker));
    }
    for (int i = 1; i < chunks.size(); ++i)
        QVERIFY(writer->Write(chunks.at(i)));
    writer->WritesDone();
    QCOMPARE(int(writer->Finish().error_code()), int(grpc::StatusCode::CANCELLED));

    // The folder was put there by the test, so it is removed before what the service left behind
    // is looked at.
    if (!blocker.isEmpty())
        QVERIFY(QDir(blocker).removeRecursively());
    QCOMPARE(vaultEntries(), QStringList{QStringLiteral("a.dat")});
    QCOMPARE(readVaultFile(QStringLiteral("a.dat")), old);
}

// Devices on another address that hold no grant keep more streams open than every bound, all
// through the phone's run: each of the run's transfers still goes through to its end, and the
// run ends without a failure.
void TestSynchronizationSafe::ungrantedStreamsCannotStarveTransfers()
{
    const std::string strangerAddress = "[::1]:" + address.substr(address.rfind(':') + 1);
    if (!SyncTestClient(strangerAddress).waitUntilServing(token))
        QSKIP("IPv6 loopback is not available");
    const int archives = 3;
    QStringList names;
    // The names alternate: index 2 * i is an upload and 2 * i + 1 a download, so i = 1 puts
    // up1.dat at 2 and down1.dat at 3.
    for (int i = 0; i < archives; ++i) {
        names << QStringLiteral("up%1.dat").arg(i) << QStringLiteral("down%1.dat").arg(i);
        writeVaultFile(names.at(2 * i), archiveBytes(10, 1));
        writeVaultFile(names.at(2 * i + 1), someBytes(50000, i));
        syncRun().setSyncOperation(names.at(2 * i), SyncOperation::PhoneToPc);
        syncRun().setSyncOperation(names.at(2 * i + 1), SyncOperation::PcToPhone);
    }
    QObject reportsContext;
    const QStringList *reports = recordRunReports(*host, reportsContext);
    // The transfers that may run plus the uploads that may wait. The flood keeps twice as many
    // uploads open, so both limits are exceeded for as long as it runs.
    const int bound =
        SynchronizationSafeImpl::maxTransferCalls + SynchronizationSafeImpl::maxWaitingUploads;
    StreamFlood flood(strangerAddress, 2 * bound, 2);
    // There are 2 * bound + 2 threads with one stream each, so more than 4 * bound streams opened
    // means that many have been ended and replaced. The run starts only once the flood is in full
    // swing.
    QTRY_VERIFY(flood.opened() > 4 * bound);
    syncRun().setSyncing(true);

    QStringList done;
    CommandMessage reply;
    // Goes on as long as a poll hands out an archive. The poll that finds nothing left ends the
    // run and the loop; a refused poll would end the loop too, but then the comparison of the
    // names fails.
    while (client->check(token, &reply).ok() && reply.archiveslist_size() == 1) {
        const std::string name = reply.archiveslist(0).archivefilename();
        const QString fileName = QString::fromStdString(name);
        grpc::Status status;
        if (reply.command() == CommandMessage::CMD_PhoneToPC) {
            status = client->upload(name, archiveBytes(2000, 7));
            QCOMPARE(readVaultFile(fileName), archiveBytes(2000, 7));
        } else {
            QList<ArchivesData> chunks;
            status = client->download(name, &chunks);
            QCOMPARE(SyncTestClient::decoded(chunks), readVaultFile(fileName));
        }
        QVERIFY2(status.ok(), qPrintable(fileName + QLatin1String(": ") +
                                         QString::fromStdString(status.error_message())));
        done << fileName;
        reply.Clear();
    }
    // At least 4 * bound streams came after the run could start, which shows that the flood did
    // not die down before the phone had finished.
    QVERIFY(flood.opened() > 8 * bound);
    done.sort();
    names.sort();
    QCOMPARE(done, names);
    QTRY_VERIFY(reports->contains(QStringLiteral("finished")));
    // The list is in the order of arrival, so "finished" in first place means that no failed
    // transfer was reported before it.
    QCOMPARE(reports->first(), QStringLiteral("finished"));
}

void TestSynchronizationSafe::uploadAnswerMatchesVault_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<int>("answer");
    QTest::newRow("check outlasts the chunk timeout") << "waits" << int(grpc::StatusCode::OK);
    QTest::newRow("phone cancels during the check")
        << "cancels" << int(grpc::StatusCode::CANCELLED);
    QTest::newRow("phone's deadline passes during the check")
        << "gives up" << int(grpc::StatusCode::DEADLINE_EXCEEDED);
}

// The check after the last chunk takes longer than the chunk timeout (it is held up where the
// received file is put on disk): the desktop's own deadline never cuts it, and the archive is
// stored exactly when the phone is told OK. A phone told otherwise finds the vault as it was and
// the desktop reports the upload as failed.
void TestSynchronizationSafe::uploadAnswerMatchesVault()
{
    QFETCH(QString, phone);
    QFETCH(int, answer);
    struct TimeoutScope
    {
        TimeoutScope() { SynchronizationSafeImpl::setChunkTimeout(std::chrono::milliseconds(300)); }
        ~TimeoutScope() { SynchronizationSafeImpl::setChunkTimeout(std::chrono::seconds(30)); }
    } shortTimeout;
    const QByteArray old = archiveBytes(300, 1);
    const QByteArray uploaded = archiveBytes(3000, 2);
    writeVaultFile(QStringLiteral("a.dat"), old);
    QVERIFY(grant(*client, QStringLiteral("a.dat"), SyncOperation::PhoneToPc));

    grpc::ClientContext context;
    // Only the phone that gives up has a deadline shorter than the hold-up: 2 seconds against the
    // 3 seconds the observer sleeps. The others get 30 seconds, so that their deadline has no part
    // in the outcome.
    context.set_deadline(std::chrono::system_clock::now() +
                         std::chrono::seconds(phone == QLatin1String("gives up") ? 2 : 30));
    std::atomic<bool> heldUp{false};
    // Called in the thread that handles the upload, so sleeping here holds up the check itself.
    // exchange lets only the first event about the receive file through; later events return at
    // once and the delay is not repeated.
    DurableFile::setObserver([&](const QString &event) {
        if (!event.endsWith(VaultLeftovers::receiveSuffix) || heldUp.exchange(true))
            return;
        if (phone == QLatin1String("cancels"))
            context.TryCancel();
        // Past the chunk timeout, and past the time a cancellation or the phone's deadline
        // takes to reach the desktop.
        QThread::msleep(phone == QLatin1String("gives up") ? 3000 : 1000);
    });
    ResponseMessage response;
    auto writer = client->stub().sendToServerData(&context, &response);
    for (const ArchivesData &chunk : SyncTestClient::chunksOf("a.dat", uploaded))
        QVERIFY(writer->Write(chunk));
    writer->WritesDone();
    const grpc::Status status = writer->Finish();
    // The handler may still be running when a cancelled phone hears of it.
    QTRY_COMPARE(int(heldUp), 1);
    // While the handler is at work its receive file is a second entry in the vault. One entry
    // means that it has finished, and only then may the observer, which uses this test's
    // variables, be taken off.
    QTRY_VERIFY(vaultEntries().size() == 1);
    DurableFile::setObserver(nullptr);

    QCOMPARE(int(status.error_code()), answer);
    const bool stored = status.ok();
    QCOMPARE(readVaultFile(QStringLiteral("a.dat")), stored ? uploaded : old);
    QCOMPARE(vaultEntries(), QStringList{QStringLiteral("a.dat")});
    if (!stored)
        QTRY_COMPARE(failedSpy->count(), 1);
    // Looks once more after delivering what is queued: a stored archive must not be reported as
    // failed, and a failed one must not be reported twice.
    collectSignals();
    QCOMPARE(failedSpy->count(), stored ? 0 : 1);
}

void TestSynchronizationSafe::failedTransfersReportedBeforeTheEnd_data()
{
    QTest::addColumn<SyncOperation>("operation");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QStringList>("reports");
    const QStringList finished{QStringLiteral("finished")};
    QTest::newRow("upload stored") << SyncOperation::PhoneToPc << "transfers" << finished;
    QTest::newRow("upload of bytes that are no archive")
        << SyncOperation::PhoneToPc << "sends other bytes"
        << QStringList{"upload failed f.dat", "finished"};
    // The phone takes the work from the poll but never starts the transfer. Nothing fails on the
    // wire, so the failure can be noticed only when the next poll ends the run.
    QTest::newRow("upload never made")
        << SyncOperation::PhoneToPc << "polls on" << QStringList{"upload failed f.dat", "finished"};
    QTest::newRow("download sent") << SyncOperation::PcToPhone << "transfers" << finished;
    QTest::newRow("download cut off by the phone")
        << SyncOperation::PcToPhone << "cancels"
        << QStringList{"download failed f.dat", "finished"};
    QTest::newRow("download never made") << SyncOperation::PcToPhone << "polls on"
                                         << QStringList{"download failed f.dat", "finished"};
}

// The desktop says the sync is complete only when the service announces the run's end with no
// failure before it: every transfer that was handed out and did not end with OK, or never
// happened, is reported first.
void TestSynchronizationSafe::failedTransfersReportedBeforeTheEnd()
{
    QFETCH(SyncOperation, operation);
    QFETCH(QString, phone);
    QFETCH(QStringList, reports);
    const bool upload = operation == SyncOperation::PhoneToPc;
    // For a download the file is 4 MiB against the phone's 64 KiB window, so that a phone which
    // cancels after one chunk really interrupts it.
    const QByteArray old = upload ? archiveBytes(300, 1) : someBytes(4 << 20);
    writeVaultFile(QStringLiteral("f.dat"), old);
    QObject reportsContext;
    const QStringList *reported = recordRunReports(*host, reportsContext);
    SyncTestClient slowPhone(address, 64 * 1024);
    syncRun().setSyncOperation(QStringLiteral("f.dat"), operation);
    syncRun().setSyncing(true);
    CommandMessage reply;
    QVERIFY(slowPhone.check(token, &reply).ok());
    QCOMPARE(reply.archiveslist_size(), 1);

    const QByteArray uploaded = archiveBytes(2000, 2);
    // What the phone does with the work it was handed. "polls on" matches none of the branches and
    // goes straight to the polls below.
    if (phone == QLatin1String("transfers") && upload) {
        QVERIFY(slowPhone.upload("f.dat", uploaded).ok());
    } else if (phone == QLatin1String("transfers")) {
        QList<ArchivesData> chunks;
        QVERIFY(slowPhone.download("f.dat", &chunks).ok());
    } else if (phone == QLatin1String("sends other bytes")) {
        QCOMPARE(slowPhone.upload("f.dat", someBytes(4096)).error_code(),
                 grpc::StatusCode::CANCELLED);
    } else if (phone == QLatin1String("cancels")) {
        grpc::ClientContext context;
        ResponseMessage request;
        request.set_archivefilename("f.dat");
        auto reader = slowPhone.stub().clientRequestNextData(&context, request);
        ArchivesData chunk;
        QVERIFY(reader->Read(&chunk));
        context.TryCancel();
        QCOMPARE(reader->Finish().error_code(), grpc::StatusCode::CANCELLED);
    }

    // Polls get only the token while a transfer still runs; the one after it ends the run.
    QVERIFY(QTest::qWaitFor(
        [&] {
            slowPhone.check(token, &reply);
            collectSignals();
            return reported->contains(QStringLiteral("finished"));
        },
        10000));
    // Only the beginning is compared, because each further poll on a run without work announces
    // its end again and may add more "finished" entries.
    QCOMPARE(reported->mid(0, reports.size()), reports);
    const bool stored = upload && phone == QLatin1String("transfers");
    QCOMPARE(readVaultFile(QStringLiteral("f.dat")), stored ? uploaded : old);
}

void TestSynchronizationSafe::uploadCheckedAsItArrives_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<bool>("phoneCancels");
    QTest::addColumn<bool>("stored");
    const QByteArray whole = archiveBytes(1 << 20, 2);
    const qint64 size = whole.size();
    QTest::newRow("whole, of the announced size") << whole << size << false << true;
    // The announced size is off by 4096 in either direction while the archive itself is whole. It
    // must only prepare the check and never decide it, so both are stored.
    QTest::newRow("whole, announced smaller") << whole << size - 4096 << false << true;
    QTest::newRow("whole, announced larger") << whole << size + 4096 << false << true;
    QTest::newRow("cut off, announced whole")
        << whole.left(whole.size() - 4096) << size << false << false;
    QTest::newRow("other bytes of the announced size")
        << someBytes(int(size)) << size << false << false;
    // Length and form are right and only the key is wrong, so the size alone cannot make this
    // upload pass.
    QTest::newRow("under another key, of the announced size")
        << archiveBytes(1 << 20, 2, QStringLiteral("other key")) << size << false << false;
    QTest::newRow("cut off by the phone") << whole << size << true << false;
}

// The phone's list gives the archive's size, and the upload is checked while it arrives: the
// outcome is the one the check after the last chunk would give, whatever the size announced,
// and a stream cut off leaves no check behind.
void TestSynchronizationSafe::uploadCheckedAsItArrives()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, announced);
    QFETCH(bool, phoneCancels);
    QFETCH(bool, stored);
    const QByteArray old = archiveBytes(300, 1);
    writeVaultFile(QStringLiteral("a.dat"), old);
    CommandMessage list;
    list.set_command(CommandMessage::CMD_DataList);
    list.set_token(token);
    list.set_keys("keys");
    CommandMessage::ArchiveInfo *info = list.add_archiveslist();
    info->set_archivefilename("a.dat");
    info->set_archivesize(announced);
    CommandMessage reply;
    // The list has to come before the grant, since a new list withdraws what was handed out. It is
    // also the only place where the phone states the size of the whole archive.
    QVERIFY(client->send(list, &reply).ok());
    QVERIFY(grant(*client, QStringLiteral("a.dat"), SyncOperation::PhoneToPc));

    grpc::ClientContext context;
    ResponseMessage response;
    auto writer = client->stub().sendToServerData(&context, &response);
    const QList<ArchivesData> chunks = SyncTestClient::chunksOf("a.dat", content);
    // A phone that cancels sends half of the chunks, so the cut comes while the check of the
    // arriving data can be under way.
    for (int i = 0; i < (phoneCancels ? chunks.size() / 2 : chunks.size()); ++i)
        QVERIFY(writer->Write(chunks.at(i)));
    if (phoneCancels) {
        // Makes sure the service has begun to receive before the call is cancelled; otherwise the
        // cancellation might overtake the first chunk.
        QVERIFY(progressSpy->wait(5000));
        context.TryCancel();
    } else {
        writer->WritesDone();
    }
    const grpc::Status status = writer->Finish();

    QCOMPARE(status.ok(), stored);
    // After a cancellation the handler may still be removing its receive file when the phone has
    // its status, so the single entry is awaited. Only then is the content compared.
    QTRY_COMPARE(vaultEntries(), QStringList{QStringLiteral("a.dat")});
    QCOMPARE(readVaultFile(QStringLiteral("a.dat")), stored ? content : old);
    QTRY_COMPARE(failedSpy->count(), stored ? 0 : 1);
}

QTEST_GUILESS_MAIN(TestSynchronizationSafe)
#include "tst_synchronizationsafe.moc"
