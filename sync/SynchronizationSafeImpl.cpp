#include "SynchronizationSafeImpl.h"

#include "ArchivesList.h"
#include "CommonUtils.h"
#include "DeadlineReader.h"
#include "ProgressPacer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>
#include <cstdio>

using rootMessage::ArchivesData;
using rootMessage::CommandMessage;
using rootMessage::ResponseMessage;

namespace {
const int blockSize = 1024;

QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

QByteArray rawView(const std::string &text)
{
    return QByteArray::fromRawData(text.data(), int(text.size()));
}

grpc::Status cancelled()
{
    return grpc::Status(grpc::StatusCode::CANCELLED, std::string());
}

// Counts a transfer handler as running for its whole duration.
class BusyScope
{
public:
    explicit BusyScope(std::atomic<int> &count) : count(count) { ++count; }
    ~BusyScope() { --count; }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    std::atomic<int> &count;
};
} // namespace

std::atomic<std::chrono::milliseconds::rep> SynchronizationSafeImpl::chunkTimeoutMs{30000};

SynchronizationSafeImpl::SynchronizationSafeImpl(QObject *parent) : QObject(parent) {}

void SynchronizationSafeImpl::setChunkTimeout(std::chrono::milliseconds timeout)
{
    chunkTimeoutMs = timeout.count();
}

std::chrono::milliseconds SynchronizationSafeImpl::chunkTimeout()
{
    return std::chrono::milliseconds(chunkTimeoutMs.load());
}

grpc::Status SynchronizationSafeImpl::sendMessage(grpc::ServerContext *context,
                                                  const CommandMessage *request,
                                                  CommandMessage *reply)
{
    if (!ArchivesList::instance()->hasPairingToken(fromUtf8(request->token())))
        return cancelled();

    switch (request->command()) {
    case CommandMessage::CMD_Check:
        reply->set_token(request->token());
        if (busy == 0) {
            fillNextOperation(reply);
            updateGrants(*reply, context->peer());
        }
        return grpc::Status::OK;
    case CommandMessage::CMD_DataList:
        storePhoneArchives(*request);
        // A new list starts a new pairing: what was handed out before no longer applies.
        grants.clear();
        emit recievePhoneDataListFinish();
        return grpc::Status::OK;
    default:
        return cancelled();
    }
}

void SynchronizationSafeImpl::storePhoneArchives(const CommandMessage &request)
{
    QList<ArchiveRecordPtr> records;
    records.reserve(request.archiveslist_size());
    for (const CommandMessage::ArchiveInfo &info : request.archiveslist()) {
        auto record = ArchiveRecordPtr::create();
        record->setFileName(CommonUtils::finalPathComponent(fromUtf8(info.archivefilename())));
        record->setName(fromUtf8(info.archivename()));
        record->setLastTime(CommonUtils::parsedTime(fromUtf8(info.archivelasttime())));
        record->setSize(info.archivesize());
        record->setItemCount(info.itemcount());
        record->setType(info.archivetype());
        records.append(record);
    }
    // Built first and swapped in at once: a comparison running meanwhile sees the old list or
    // the new one, never a part.
    ArchivesList *catalogue = ArchivesList::instance();
    {
        QMutexLocker locker(&mutex);
        catalogue->replacePhoneArchives(records);
    }
    catalogue->setKey(fromUtf8(request.keys()));
    catalogue->setToken(fromUtf8(request.token()));
}

void SynchronizationSafeImpl::fillNextOperation(CommandMessage *reply)
{
    ArchivesList *catalogue = ArchivesList::instance();
    if (!catalogue->isSyncing())
        return;
    QString fileName;
    int operation = SyncNone;
    if (!catalogue->takeNextSyncOperation(fileName, operation)) {
        emit syncFinished();
        return;
    }
    if (operation == SyncPhoneToPc)
        reply->set_command(CommandMessage::CMD_PhoneToPC);
    else if (operation == SyncPcToPhone)
        reply->set_command(CommandMessage::CMD_PCToPhone);
    else
        return;
    reply->add_archiveslist()->set_archivefilename(fileName.toStdString());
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
    const int operation =
        reply.command() == CommandMessage::CMD_PhoneToPC ? SyncPhoneToPc : SyncPcToPhone;
    grants.grant(fileName, operation, peer);
}

grpc::Status SynchronizationSafeImpl::sendToServerData(grpc::ServerContext *context,
                                                       grpc::ServerReader<ArchivesData> *reader,
                                                       ResponseMessage *response)
{
    BusyScope running(busy);
    TransferDeadline deadline(context, chunkTimeout());
    DeadlineReader watchedReader(reader, &deadline);
    const grpc::Status status = receiveUpload(context, &watchedReader, response);
    if (status.ok())
        pauseAfterTransfer();
    return status;
}

grpc::Status
SynchronizationSafeImpl::receiveUpload(grpc::ServerContext *context,
                                       grpc::ServerReaderInterface<ArchivesData> *reader,
                                       ResponseMessage *response)
{
    // The name, and so the grant, is known only from the first chunk: nothing is created
    // before it has been checked.
    ArchivesData chunk;
    if (!reader->Read(&chunk))
        return cancelled();
    const QString granted = CommonUtils::finalPathComponent(fromUtf8(chunk.archivefilename()));
    if (!isArchiveName(granted) || !grants.take(granted, SyncPhoneToPc, context->peer()))
        return cancelled();

    QFile receive(vaultPathOf(CommonUtils::newArchiveFileName()));
    if (!receive.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return cancelled();

    std::string name;
    const bool written = receiveChunks(reader, chunk, receive, name);
    const QString target = CommonUtils::finalPathComponent(fromUtf8(name));
    // A stream cut short, a failed write or a name other than the granted one must leave the
    // existing archive alone.
    if (!written || context->IsCancelled() || target != granted) {
        receive.remove();
        return cancelled();
    }
    response->set_archivefilename(name);
    replaceArchive(receive.fileName(), vaultPathOf(target));
    return grpc::Status::OK;
}

bool SynchronizationSafeImpl::receiveChunks(grpc::ServerReaderInterface<ArchivesData> *reader,
                                            ArchivesData &chunk, QFile &file, std::string &name)
{
    bool written = true;
    QString progressName;
    ProgressPacer pacer([this, &progressName](qint64 progress) {
        emit progressSync(progress, progressName, SyncPhoneToPc);
    });
    do {
        // Every chunk names the file; the last name counts.
        if (name.empty() || chunk.archivefilename() != name) {
            name = chunk.archivefilename();
            progressName = fromUtf8(name);
        }
        const QByteArray bytes = QByteArray::fromBase64(rawView(chunk.data()));
        written = file.write(bytes) == bytes.size() && written;
        pacer.advance(chunk.archivesize());
    } while (reader->Read(&chunk));
    pacer.finish();
    written = file.flush() && written;
    file.close();
    return written;
}

// A download that was not granted, or whose archive cannot be read to its end, ends as
// CANCELLED: a phone must not take an empty or partial stream for a whole archive.
grpc::Status
SynchronizationSafeImpl::clientRequestNextData(grpc::ServerContext *context,
                                               const ResponseMessage *request,
                                               grpc::ServerWriter<ArchivesData> *writer)
{
    const std::string &name = request->archivefilename();
    BusyScope running(busy);
    const QString fileName = CommonUtils::finalPathComponent(fromUtf8(name));
    if (!isArchiveName(fileName) || !grants.take(fileName, SyncPcToPhone, context->peer()))
        return cancelled();
    TransferDeadline deadline(context, chunkTimeout());
    const grpc::Status status = sendArchive(fileName, name, writer, deadline);
    if (status.ok())
        pauseAfterTransfer();
    return status;
}

grpc::Status SynchronizationSafeImpl::sendArchive(const QString &fileName, const std::string &name,
                                                  grpc::ServerWriter<ArchivesData> *writer,
                                                  TransferDeadline &deadline)
{
    QFile file(vaultPathOf(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return cancelled();

    const QString progressName = fromUtf8(name);
    ProgressPacer pacer([this, &progressName](qint64 progress) {
        emit progressSync(progress, progressName, SyncPcToPhone);
    });
    ArchivesData chunk;
    chunk.set_archivefilename(name);
    char block[blockSize];
    qint64 count = 0;
    qint64 n = 0;
    while ((n = file.read(block, blockSize)) > 0) {
        chunk.set_orderno(int(++count));
        chunk.set_archivesize(n);
        const QByteArray encoded = QByteArray::fromRawData(block, int(n)).toBase64();
        chunk.set_data(encoded.constData(), size_t(encoded.size()));
        if (!writer->Write(chunk))
            return cancelled();
        deadline.restart();
        pacer.advance(n);
    }
    pacer.finish();
    return n < 0 || deadline.expired() ? cancelled() : grpc::Status::OK;
}

QString SynchronizationSafeImpl::vaultPathOf(const QString &fileName)
{
    return CommonUtils::vaultFolderPath() + QLatin1Char('/') + fileName;
}

// A final path component that names a file inside the vault folder, never the folder itself
// or its parent.
bool SynchronizationSafeImpl::isArchiveName(const QString &fileName)
{
    return !fileName.isEmpty() && fileName != QLatin1String(".") &&
           fileName != QLatin1String("..") && !fileName.contains(QChar(0));
}

// One rename replaces the old archive, so the vault never lacks it; when the rename fails
// the old archive stays and the received one keeps its fresh name.
void SynchronizationSafeImpl::replaceArchive(const QString &receivePath, const QString &targetPath)
{
    if (std::rename(QFile::encodeName(receivePath).constData(),
                    QFile::encodeName(targetPath).constData()) != 0 &&
        QFileInfo::exists(targetPath))
        qDebug() << "cannot delete" << targetPath;
}

// Gives the progress events of a finished transfer time to arrive before the phone's next
// poll is answered.
void SynchronizationSafeImpl::pauseAfterTransfer()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() <= 199) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}
