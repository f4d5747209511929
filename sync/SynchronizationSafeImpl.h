#ifndef SYNCHRONIZATIONSAFEIMPL_H
#define SYNCHRONIZATIONSAFEIMPL_H

#include "TransferDeadline.h"
#include "TransferGrants.h"

#include "RootMessage.command.grpc.pb.h"

#include <QFile>
#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>

// Answers the phone's calls on gRPC worker threads: stores its archive list, hands out the
// pending operations one per poll, and moves whole archive files in 1024-byte Base64 chunks.
// The signals are emitted on the worker threads.
class SynchronizationSafeImpl : public QObject, public rootMessage::SynchronizationSafe::Service
{
    Q_OBJECT
public:
    explicit SynchronizationSafeImpl(QObject *parent = nullptr);

    grpc::Status sendMessage(grpc::ServerContext *context,
                             const rootMessage::CommandMessage *request,
                             rootMessage::CommandMessage *reply) override;
    grpc::Status sendToServerData(grpc::ServerContext *context,
                                  grpc::ServerReader<rootMessage::ArchivesData> *reader,
                                  rootMessage::ResponseMessage *response) override;
    grpc::Status
    clientRequestNextData(grpc::ServerContext *context, const rootMessage::ResponseMessage *request,
                          grpc::ServerWriter<rootMessage::ArchivesData> *writer) override;

    // An upload without the transport around it: checks the first chunk's name against the
    // grants, writes the decoded chunks and replaces the archive. sendToServerData runs it for
    // the phone; the fuzz target drives it with chunks of its own.
    grpc::Status receiveUpload(grpc::ServerContext *context,
                               grpc::ServerReaderInterface<rootMessage::ArchivesData> *reader,
                               rootMessage::ResponseMessage *response);

    // How long a transfer call may wait for its next chunk before it is cancelled; 30 s unless
    // changed (the tests shorten it).
    static void setChunkTimeout(std::chrono::milliseconds timeout);
    static std::chrono::milliseconds chunkTimeout();

signals:
    void recievePhoneDataListFinish();
    void progressSync(qlonglong progress, QString fileName, int syncOperation);
    void syncFinished();

private:
    void fillNextOperation(rootMessage::CommandMessage *reply);
    void storePhoneArchives(const rootMessage::CommandMessage &request);
    void updateGrants(const rootMessage::CommandMessage &reply, const std::string &peer);
    bool receiveChunks(grpc::ServerReaderInterface<rootMessage::ArchivesData> *reader,
                       rootMessage::ArchivesData &chunk, QFile &file, std::string &name);
    static QString vaultPathOf(const QString &fileName);
    static bool isArchiveName(const QString &fileName);
    static void replaceArchive(const QString &receivePath, const QString &targetPath);
    static void pauseAfterTransfer();
    grpc::Status sendArchive(const QString &fileName, const std::string &name,
                             grpc::ServerWriter<rootMessage::ArchivesData> *writer,
                             TransferDeadline &deadline);

    // Held while a new phone list is swapped into the catalogue; taken before syncLock.
    QMutex mutex;
    // Transfer handlers running now. A count rather than a flag, so that a transfer ending (or
    // a refused one returning) does not release the polls while another still runs.
    std::atomic<int> busy{0};
    TransferGrants grants;
    static std::atomic<std::chrono::milliseconds::rep> chunkTimeoutMs;
};

#endif // SYNCHRONIZATIONSAFEIMPL_H
