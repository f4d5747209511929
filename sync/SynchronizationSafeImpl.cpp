#include "SynchronizationSafeImpl.h"

#include "ArchiveFileName.h"
#include "ArchiveVersions.h"
#include "ChunkText.h"
#include "DeadlineReader.h"
#include "IncomingArchive.h"
#include "OutgoingArchive.h"
#include "PhoneSession.h"
#include "ProgressPacer.h"
#include "Settings.h"
#include "StorageFolders.h"
#include "SyncRun.h"
#include "TimeText.h"
#include "VaultCatalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>

using rootMessage::ArchivesData;
using rootMessage::CommandMessage;
using rootMessage::ResponseMessage;

namespace {
const int blockSize = 1024;

QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

grpc::Status cancelled()
{
    return grpc::Status(grpc::StatusCode::CANCELLED, std::string());
}

// Counts a call in count for its whole duration; admitted unless limit calls were counted
// already.
class CountedScope
{
public:
    CountedScope(std::atomic<int> &count, int limit) : count(count), admitted(++count <= limit) {}
    ~CountedScope() { --count; }
    CountedScope(const CountedScope &) = delete;
    CountedScope &operator=(const CountedScope &) = delete;

    bool isAdmitted() const { return admitted; }

private:
    std::atomic<int> &count;
    const bool admitted;
};
} // namespace

std::atomic<std::chrono::milliseconds::rep> SynchronizationSafeImpl::chunkTimeoutMs{30000};
std::atomic<std::chrono::milliseconds::rep> SynchronizationSafeImpl::transferPauseMs{200};
constexpr std::chrono::seconds SynchronizationSafeImpl::firstChunkTimeout;
const int SynchronizationSafeImpl::maxTransferCalls = 4;
const int SynchronizationSafeImpl::maxWaitingUploads = 4;

SynchronizationSafeImpl::SynchronizationSafeImpl(const VaultCatalogue &catalogue,
                                                 PhoneSession &phone, SyncRun &run, QObject *parent)
    : QObject(parent), catalogue(catalogue), phone(phone), run(run),
      phoneCopies(StorageFolders::exportRoot())
{
    versionPruning.setMaxThreadCount(1);
}

void SynchronizationSafeImpl::setChunkTimeout(std::chrono::milliseconds timeout)
{
    chunkTimeoutMs = timeout.count();
}

std::chrono::milliseconds SynchronizationSafeImpl::chunkTimeout()
{
    return std::chrono::milliseconds(chunkTimeoutMs.load());
}

void SynchronizationSafeImpl::setTransferPause(std::chrono::milliseconds pause)
{
    transferPauseMs = pause.count();
}

grpc::Status SynchronizationSafeImpl::sendMessage(grpc::ServerContext *context,
                                                  const CommandMessage *request,
                                                  CommandMessage *reply)
{
    if (!phone.hasPairingToken(fromUtf8(request->token())))
        return cancelled();

    switch (request->command()) {
    case CommandMessage::CMD_Check:
        if (!isPairedPhone(context->peer()))
            return cancelled();
        run.noteActivity();
        reply->set_token(request->token());
        if (busy == 0) {
            fillNextOperation(reply);
            updateGrants(*reply, context->peer());
        }
        return grpc::Status::OK;
    case CommandMessage::CMD_DataList:
        // A run belongs to the pairing that started it: no list takes its place meanwhile.
        if (run.isSyncing())
            return cancelled();
        storePhoneArchives(*request, context->peer());
        // A new list starts a new pairing: what was handed out before no longer applies.
        grants.clear();
        emit recievePhoneDataListFinish();
        return grpc::Status::OK;
    default:
        return cancelled();
    }
}

// Only the phone of the running sync, or outside one the phone whose list was accepted last,
// takes part; before any list, any holder of a shown token may poll.
bool SynchronizationSafeImpl::isPairedPhone(const std::string &peer) const
{
    const QString host = run.isSyncing() ? run.phoneHost() : phone.phoneHost();
    return host.isEmpty() || host == TransferGrants::peerHost(peer);
}

void SynchronizationSafeImpl::storePhoneArchives(const CommandMessage &request,
                                                 const std::string &peer)
{
    QList<ArchiveRecordPtr> records;
    records.reserve(request.archiveslist_size());
    for (const CommandMessage::ArchiveInfo &info : request.archiveslist()) {
        auto record = ArchiveRecordPtr::create();
        record->setFileName(ArchiveFileName::finalPathComponent(fromUtf8(info.archivefilename())));
        record->setName(fromUtf8(info.archivename()));
        record->setLastTime(TimeText::parsed(fromUtf8(info.archivelasttime())));
        record->setSize(info.archivesize());
        record->setItemCount(info.itemcount());
        record->setType(archiveKindFromNumber(info.archivetype()));
        records.append(record);
    }
    // Built first and swapped in at once: a comparison running meanwhile sees the old list or
    // the new one, never a part.
    phone.replacePhoneArchives(records);
    phone.setPhoneHasKey(!request.keys().empty());
    phone.setToken(fromUtf8(request.token()));
    phone.setPhoneHost(TransferGrants::peerHost(peer));
}

void SynchronizationSafeImpl::fillNextOperation(CommandMessage *reply)
{
    if (!run.isSyncing())
        return;
    QString fileName;
    SyncOperation operation = SyncOperation::None;
    if (!run.takeNextSyncOperation(fileName, operation)) {
        reportUnusedGrants();
        emit syncFinished();
        return;
    }
    if (operation == SyncOperation::PhoneToPc)
        reply->set_command(CommandMessage::CMD_PhoneToPC);
    else if (operation == SyncOperation::PcToPhone)
        reply->set_command(CommandMessage::CMD_PCToPhone);
    else
        return;
    reply->add_archiveslist()->set_archivefilename(fileName.toStdString());
}

// Before the end of a run is announced: the transfers it handed out that never happened failed.
void SynchronizationSafeImpl::reportUnusedGrants()
{
    for (const auto &unused : grants.withdrawUnused(run.number())) {
        if (unused.second == SyncOperation::PhoneToPc)
            emit uploadFailed(unused.first);
        else
            emit downloadFailed(unused.first);
    }
}

// A poll answered without an instruction found the run inactive or finished it, and a
// run's grants end with the run.
void SynchronizationSafeImpl::updateGrants(const CommandMessage &reply, const std::string &peer)
{
    if (reply.archiveslist_size() != 1) {
        grants.clear();
        return;
    }
    const QString fileName = fromUtf8(reply.archiveslist(0).archivefilename());
    const SyncOperation operation = reply.command() == CommandMessage::CMD_PhoneToPC
                                        ? SyncOperation::PhoneToPc
                                        : SyncOperation::PcToPhone;
    grants.grant(fileName, operation, peer, run.number());
}

grpc::Status SynchronizationSafeImpl::sendToServerData(grpc::ServerContext *context,
                                                       grpc::ServerReader<ArchivesData> *reader,
                                                       ResponseMessage *response)
{
    // A stream that is not even started holds a thread for a few seconds only.
    const auto firstLimit = std::min<std::chrono::milliseconds>(chunkTimeout(), firstChunkTimeout);
    TransferDeadline deadline(context, firstLimit, chunkTimeout());
    DeadlineReader watchedReader(reader, &deadline);
    return receiveUpload(context, &watchedReader, response);
}

grpc::Status
SynchronizationSafeImpl::receiveUpload(grpc::ServerContext *context,
                                       grpc::ServerReaderInterface<ArchivesData> *reader,
                                       ResponseMessage *response)
{
    // The name, and so the grant, is known only from the first chunk: nothing is created
    // before it has been checked.
    ArchivesData chunk;
    if (!readFirstChunk(context, reader, chunk))
        return cancelled();
    const QString granted = ArchiveFileName::finalPathComponent(fromUtf8(chunk.archivefilename()));
    if (!isArchiveName(granted) ||
        !grants.take(granted, SyncOperation::PhoneToPc, context->peer(), run.number()))
        return cancelled();

    const CountedScope running(busy, maxTransferCalls);
    if (running.isAdmitted() && receiveGranted(context, reader, chunk, granted, response)) {
        emit archivePlaced(granted);
        pruneVersionsLater(granted);
        return grpc::Status::OK;
    }
    emit uploadFailed(granted);
    return cancelled();
}

// Until its first chunk names the archive, an upload is known by its address alone: only an
// address that was handed out an upload may wait for that chunk, and only a few calls at once,
// so that streams nobody granted are refused at once and never hold what a granted one needs.
bool SynchronizationSafeImpl::readFirstChunk(grpc::ServerContext *context,
                                             grpc::ServerReaderInterface<ArchivesData> *reader,
                                             ArchivesData &chunk)
{
    const CountedScope waiting(waitingUploads, maxWaitingUploads);
    return waiting.isAdmitted() &&
           grants.awaits(SyncOperation::PhoneToPc, context->peer(), run.number()) &&
           reader->Read(&chunk);
}

// A stream cut short, a chunk that is not Base64, a failed write, a name other than the
// granted one or bytes that are no whole archive under the setting's key (the phone's) leave
// the existing archive alone. The phone hears the outcome only when the handler returns, so the
// archive is placed last, and only while the call is still alive: an upload whose phone was told
// it failed is never stored.
bool SynchronizationSafeImpl::receiveGranted(grpc::ServerContext *context,
                                             grpc::ServerReaderInterface<ArchivesData> *reader,
                                             ArchivesData &chunk, const QString &granted,
                                             ResponseMessage *response)
{
    // Read once, so that the whole transfer uses one key; none while the vault is locked.
    const ArchiveKey desktopKey = catalogue.key();
    const ArchiveKey phoneKey = Settings::defaultArchiveKey();
    IncomingArchive archive(catalogue.folder());
    if (desktopKey.isEmpty() || !archive.create())
        return false;
    archive.checkWhileArriving(phoneKey, announcedSize(granted));
    std::string name;
    if (!receiveChunks(reader, chunk, archive, name) || context->IsCancelled() ||
        ArchiveFileName::finalPathComponent(fromUtf8(name)) != granted)
        return false;
    QElapsedTimer sinceLastChunk;
    sinceLastChunk.start();
    if (!archive.check(phoneKey, desktopKey))
        return false;
    pauseAfterTransfer(sinceLastChunk);
    if (context->IsCancelled() || !archive.place(granted))
        return false;
    response->set_archivefilename(name);
    return true;
}

// Removing the oldest version's last link of a large archive takes long, and the phone's answer
// need not wait for it.
void SynchronizationSafeImpl::pruneVersionsLater(const QString &fileName)
{
    const QString folder = catalogue.folder();
    versionPruning.start([folder, fileName] { ArchiveVersions(folder).prune(fileName); });
}

// The size the phone's list gave the archive; 0 when the list does not name it.
qint64 SynchronizationSafeImpl::announcedSize(const QString &fileName) const
{
    for (const ArchiveRecordPtr &record : phone.phoneArchives()) {
        if (record->fileName() == fileName)
            return record->size();
    }
    return 0;
}

bool SynchronizationSafeImpl::receiveChunks(grpc::ServerReaderInterface<ArchivesData> *reader,
                                            ArchivesData &chunk, IncomingArchive &archive,
                                            std::string &name)
{
    QString progressName;
    ProgressPacer pacer([this, &progressName](qint64 progress) {
        emit progressSync(progress, progressName, kindNumber(SyncOperation::PhoneToPc));
    });
    do {
        // Every chunk names the file; the last name counts.
        if (name.empty() || chunk.archivefilename() != name) {
            name = chunk.archivefilename();
            progressName = fromUtf8(name);
        }
        if (!archive.append(chunk.data()))
            return false;
        run.noteActivity();
        pacer.advance(chunk.archivesize());
    } while (reader->Read(&chunk));
    pacer.finish();
    return true;
}

// A download that was not granted, or whose archive cannot be read to its end, ends as
// CANCELLED: a phone must not take an empty or partial stream for a whole archive. The request
// names the archive, so a download nobody granted is refused before it counts as running.
grpc::Status
SynchronizationSafeImpl::clientRequestNextData(grpc::ServerContext *context,
                                               const ResponseMessage *request,
                                               grpc::ServerWriter<ArchivesData> *writer)
{
    const std::string &name = request->archivefilename();
    const QString fileName = ArchiveFileName::finalPathComponent(fromUtf8(name));
    if (!isArchiveName(fileName) ||
        !grants.take(fileName, SyncOperation::PcToPhone, context->peer(), run.number()))
        return cancelled();
    const CountedScope running(busy, maxTransferCalls);
    const grpc::Status status =
        running.isAdmitted() ? sendGranted(context, name, fileName, writer) : cancelled();
    if (status.ok())
        emit archiveSent(fileName);
    else
        emit downloadFailed(fileName);
    return status;
}

grpc::Status SynchronizationSafeImpl::sendGranted(grpc::ServerContext *context,
                                                  const std::string &name, const QString &fileName,
                                                  grpc::ServerWriter<ArchivesData> *writer)
{
    const ArchiveKey desktopKey = catalogue.key();
    OutgoingArchive archive(vaultPathOf(fileName));
    if (desktopKey.isEmpty() || !prepareForPhone(archive, desktopKey))
        return cancelled();
    TransferDeadline deadline(context, chunkTimeout(), chunkTimeout());
    if (!sendArchive(archive.path(), name, writer, deadline) || !deadline.disarm())
        return cancelled();
    QElapsedTimer sinceLastChunk;
    sinceLastChunk.start();
    pauseAfterTransfer(sinceLastChunk);
    return context->IsCancelled() ? cancelled() : grpc::Status::OK;
}

// The phone keeps its archives under the setting's key: it is sent the vault file as it is when
// the desktop's key is that one, and a copy re-encrypted with it otherwise.
bool SynchronizationSafeImpl::prepareForPhone(OutgoingArchive &archive,
                                              const ArchiveKey &desktopKey)
{
    const ArchiveKey phoneKey = Settings::defaultArchiveKey();
    return phoneKey == desktopKey || archive.copyForPhone(desktopKey, phoneKey, phoneCopyFolder());
}

// Made by the first download that needs it; downloads run on several threads.
QString SynchronizationSafeImpl::phoneCopyFolder()
{
    QMutexLocker locker(&phoneCopiesLock);
    return phoneCopies.path();
}

bool SynchronizationSafeImpl::sendArchive(const QString &path, const std::string &name,
                                          grpc::ServerWriter<ArchivesData> *writer,
                                          TransferDeadline &deadline)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;

    const QString progressName = fromUtf8(name);
    ProgressPacer pacer([this, &progressName](qint64 progress) {
        emit progressSync(progress, progressName, kindNumber(SyncOperation::PcToPhone));
    });
    ArchivesData chunk;
    chunk.set_archivefilename(name);
    char block[blockSize];
    qint64 count = 0;
    qint64 n = 0;
    while ((n = file.read(block, blockSize)) > 0) {
        chunk.set_orderno(int(++count));
        chunk.set_archivesize(n);
        ChunkText::encode(block, int(n), *chunk.mutable_data());
        if (!writer->Write(chunk))
            return false;
        deadline.restart();
        run.noteActivity();
        pacer.advance(n);
    }
    pacer.finish();
    return n == 0;
}

QString SynchronizationSafeImpl::vaultPathOf(const QString &fileName) const
{
    return catalogue.filePath(fileName);
}

// A final path component that names a file inside the vault folder, never the folder itself,
// its parent or a hidden file (receive files and kept versions).
bool SynchronizationSafeImpl::isArchiveName(const QString &fileName)
{
    return !fileName.isEmpty() && !fileName.startsWith(QLatin1Char('.')) &&
           !fileName.contains(QChar(0));
}

// Runs on the service's thread at the end of a transfer, before the phone hears of it: it leaves
// the GUI thread time to show the progress the transfer queued for it before the phone's next
// poll is answered. It counts from the last chunk, so that an upload's check takes part of it.
void SynchronizationSafeImpl::pauseAfterTransfer(const QElapsedTimer &sinceLastChunk)
{
    while (sinceLastChunk.elapsed() < transferPauseMs) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}
