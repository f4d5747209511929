#ifndef SYNCHRONIZATIONSAFEIMPL_H
#define SYNCHRONIZATIONSAFEIMPL_H

#include "ArchiveKey.h"
#include "ExportFolder.h"
#include "Kinds.h"
#include "TransferDeadline.h"
#include "TransferGrants.h"

#include "RootMessage.command.grpc.pb.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <chrono>

// Answers the phone's calls on gRPC worker threads: stores its archive list, hands out the
// pending operations one per poll, and moves whole archive files in 1024-byte Base64 chunks.
// The phone keeps its archives under the setting defaultArchiveKey, whatever its list's `keys`
// holds: uploads are checked under that key and stored under the desktop's, downloads are sent
// under it; while the two keys are the same, files move byte for byte. Once a list has been
// accepted only its phone takes part, and during a sync run no new list is accepted. The
// signals are emitted on the worker threads.
class IncomingArchive;
class OutgoingArchive;
class QElapsedTimer;
class PhoneSession;
class SyncRun;
class VaultCatalogue;

class SynchronizationSafeImpl : public QObject, public rootMessage::SynchronizationSafe::Service
{
    Q_OBJECT
public:
    // The service keeps the three for its life: they must outlive it.
    SynchronizationSafeImpl(const VaultCatalogue &catalogue, PhoneSession &phone, SyncRun &run,
                            QObject *parent = nullptr);

    grpc::Status sendMessage(grpc::ServerContext *context,
                             const rootMessage::CommandMessage *request,
                             rootMessage::CommandMessage *reply) override;
    grpc::Status sendToServerData(grpc::ServerContext *context,
                                  grpc::ServerReader<rootMessage::ArchivesData> *reader,
                                  rootMessage::ResponseMessage *response) override;
    grpc::Status
    clientRequestNextData(grpc::ServerContext *context, const rootMessage::ResponseMessage *request,
                          grpc::ServerWriter<rootMessage::ArchivesData> *writer) override;

    // An upload without the transport around it: waits for the first chunk only when the
    // caller's address holds an upload grant, checks that chunk's name against the grants,
    // receives the decoded chunks and, when they make a whole archive and the call is still
    // alive, replaces the archive with them. sendToServerData runs it for the phone; the fuzz
    // target drives it with chunks of its own.
    grpc::Status receiveUpload(grpc::ServerContext *context,
                               grpc::ServerReaderInterface<rootMessage::ArchivesData> *reader,
                               rootMessage::ResponseMessage *response);

    // How long a transfer call may wait for its next chunk before it is cancelled; 30 s unless
    // changed (the tests shorten it). An upload's first chunk has at most firstChunkTimeout.
    static void setChunkTimeout(std::chrono::milliseconds timeout);
    static std::chrono::milliseconds chunkTimeout();
    static constexpr std::chrono::seconds firstChunkTimeout{5};
    // Granted transfers served at once; more are refused at once, so that transfers cannot take
    // the threads that answer the phone's polls.
    static const int maxTransferCalls;
    // Uploads from an address that was handed out one, waiting for the chunk that names their
    // archive; more are refused at once. Calls from other addresses never wait.
    static const int maxWaitingUploads;
    // How long after its last chunk the phone hears of a transfer's end at the earliest; 200 ms
    // unless changed (the fuzz target drops it).
    static void setTransferPause(std::chrono::milliseconds pause);

signals:
    void recievePhoneDataListFinish();
    void progressSync(qlonglong progress, QString fileName, int syncOperation);
    void syncFinished();
    // A granted upload of the archive fileName did not replace it, or never happened: the phone
    // keeps its copy. Emitted before the syncFinished of its run.
    void uploadFailed(QString fileName);
    // A granted download of the archive fileName did not reach its end with OK, or never
    // happened: the phone keeps what it had. Emitted before the syncFinished of its run.
    void downloadFailed(QString fileName);
    // An upload replaced the archive fileName, or added it: the vault holds it now.
    void archivePlaced(QString fileName);
    // The archive fileName went to the phone whole.
    void archiveSent(QString fileName);

private:
    void fillNextOperation(rootMessage::CommandMessage *reply);
    void storePhoneArchives(const rootMessage::CommandMessage &request, const std::string &peer);
    bool isPairedPhone(const std::string &peer) const;
    void updateGrants(const rootMessage::CommandMessage &reply, const std::string &peer);
    void reportUnusedGrants();
    bool readFirstChunk(grpc::ServerContext *context,
                        grpc::ServerReaderInterface<rootMessage::ArchivesData> *reader,
                        rootMessage::ArchivesData &chunk);
    bool receiveGranted(grpc::ServerContext *context,
                        grpc::ServerReaderInterface<rootMessage::ArchivesData> *reader,
                        rootMessage::ArchivesData &chunk, const QString &granted,
                        rootMessage::ResponseMessage *response);
    void pruneVersionsLater(const QString &fileName);
    qint64 announcedSize(const QString &fileName) const;
    bool receiveChunks(grpc::ServerReaderInterface<rootMessage::ArchivesData> *reader,
                       rootMessage::ArchivesData &chunk, IncomingArchive &archive,
                       std::string &name);
    bool prepareForPhone(OutgoingArchive &archive, const ArchiveKey &desktopKey);
    QString phoneCopyFolder();
    QString vaultPathOf(const QString &fileName) const;
    static bool isArchiveName(const QString &fileName);
    static void pauseAfterTransfer(const QElapsedTimer &sinceLastChunk);
    grpc::Status sendGranted(grpc::ServerContext *context, const std::string &name,
                             const QString &fileName,
                             grpc::ServerWriter<rootMessage::ArchivesData> *writer);
    bool sendArchive(const QString &path, const std::string &name,
                     grpc::ServerWriter<rootMessage::ArchivesData> *writer,
                     TransferDeadline &deadline);

    const VaultCatalogue &catalogue;
    PhoneSession &phone;
    SyncRun &run;
    // Granted transfers running now. A count rather than a flag, so that a transfer ending (or
    // a refused one returning) does not release the polls while another still runs.
    std::atomic<int> busy{0};
    // Uploads waiting for their first chunk.
    std::atomic<int> waitingUploads{0};
    TransferGrants grants;
    // Where downloads put the copies they re-encrypt for the phone; a folder of the service's
    // own, so that the GUI's exports and the downloads' copies never share one's state.
    QMutex phoneCopiesLock;
    ExportFolder phoneCopies;
    // Prunes the versions an upload kept, once the phone has its answer; last, so that it has
    // finished before anything else of the service goes.
    QThreadPool versionPruning;
    static std::atomic<std::chrono::milliseconds::rep> chunkTimeoutMs;
    static std::atomic<std::chrono::milliseconds::rep> transferPauseMs;
};

#endif // SYNCHRONIZATIONSAFEIMPL_H
