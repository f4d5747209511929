/*
 * Runs one sync over gRPC in two steps that must come in this order: announce() sends the list of
 * archives and keeps the connection that accepted it, then pollUntilDone() asks that desktop for
 * instructions. An answer other than CMD_Check goes to carryOut(), which passes its single file
 * name to upload() or download(). Both map the name into the folder through localPathOf() and
 * stream the file as base64 chunks. A failed transfer is tallied and polling goes on, while a
 * failed poll ends the run.
 */
#include "PhoneClient.h"

#include "ArchiveFileName.h"
#include "TimeText.h"
#include "VaultCatalogue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <chrono>
#include <grpcpp/grpcpp.h>

using rootMessage::ArchivesData;
using rootMessage::CommandMessage;
using rootMessage::ResponseMessage;

namespace {
const int blockSize = 1024;

std::chrono::system_clock::time_point secondsFromNow(int seconds)
{
    // A gRPC deadline is a point in time and not a duration, so it has to be worked out afresh for
    // each call.
    return std::chrono::system_clock::now() + std::chrono::seconds(seconds);
}

QString describe(const grpc::Status &status)
{
    return QStringLiteral("status %1 %2")
        .arg(int(status.error_code()))
        .arg(QString::fromStdString(status.error_message()));
}
} // namespace

PhoneClient::PhoneClient(const PhoneOptions &options, QTextStream &out) : options(options), out(out)
{
}

bool PhoneClient::announce(const QString &address)
{
    // Creating a channel does not connect yet; an address nobody listens on shows up as a failed
    // sendMessage, within the five-second deadline.
    auto candidate = rootMessage::SynchronizationSafe::NewStub(
        grpc::CreateChannel(address.toStdString(), grpc::InsecureChannelCredentials()));
    const CommandMessage request = announcement();
    CommandMessage reply;
    grpc::ClientContext context;
    context.set_deadline(secondsFromNow(5));
    const grpc::Status status = candidate->sendMessage(&context, request, &reply);
    if (!status.ok()) {
        out << "announce to " << address << " failed: " << describe(status) << Qt::endl;
        return false;
    }
    out << "announced " << request.archiveslist_size() << " archives to " << address << Qt::endl;
    // Stored after the desktop has accepted, so a failed attempt leaves the client free to try
    // another address. Polling and both transfers use this stub without a check, hence the need
    // for a successful announce() first.
    stub = std::move(candidate);
    return true;
}

// One entry per file of the folder that opens as an archive with the key.
CommandMessage PhoneClient::announcement() const
{
    CommandMessage request;
    request.set_command(CommandMessage::CMD_DataList);
    request.set_token(options.token.toStdString());
    request.set_keys(options.keys.toStdString());
    const QDir folder(options.folder);
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Files, QDir::Name)) {
        ArchiveRecord record;
        // Files that do not open under archiveKey are left out silently. The list may therefore be
        // empty, and it is still sent.
        if (!VaultCatalogue::loadArchiveWithKey(entry.filePath(), options.archiveKey, record))
            continue;
        CommandMessage::ArchiveInfo *info = request.add_archiveslist();
        info->set_archivefilename(entry.fileName().toStdString());
        info->set_archivename(record.name().toStdString());
        info->set_archivelasttime(TimeText::of(record.lastTime()).toStdString());
        info->set_archivesize(entry.size());
        info->set_itemcount(record.itemCount());
        info->set_archivetype(CommandMessage::ArchiveType(kindNumber(record.type())));
    }
    return request;
}

bool PhoneClient::pollUntilDone()
{
    QElapsedTimer clock;
    clock.start();
    int carriedOut = 0;
    int failed = 0;
    for (int polls = 1;; ++polls) {
        CommandMessage request;
        request.set_command(CommandMessage::CMD_Check);
        request.set_token(options.token.toStdString());
        CommandMessage reply;
        // A ClientContext serves a single call and cannot be reused, so every poll makes its own.
        grpc::ClientContext context;
        context.set_deadline(secondsFromNow(10));
        const grpc::Status status = stub->sendMessage(&context, request, &reply);
        if (!status.ok()) {
            out << "poll failed: " << describe(status) << Qt::endl;
            return false;
        }
        // Anything but CMD_Check counts as an instruction, even one carryOut() does not know; that
        // one adds to both carriedOut and failed.
        if (reply.command() != CommandMessage::CMD_Check) {
            // A transfer that failed does not hold up the others.
            if (!carryOut(reply))
                ++failed;
            ++carriedOut;
        } else if (carriedOut > 0) {
            out << "sync finished after " << carriedOut << " transfers";
            if (failed > 0)
                out << ", " << failed << " failed";
            out << Qt::endl;
            return failed == 0;
        }
        // Checked after the answer was handled: with maxPolls 3 the third answer is still carried
        // out. A running transfer is not interrupted by timeoutMs. Stopping here without a failure
        // counts as success, even when nothing was transferred.
        if (limitReached(polls, clock.elapsed())) {
            out << "polling stopped after " << polls << " polls" << Qt::endl;
            return failed == 0;
        }
        // The pause follows plain answers; after an instruction the next poll goes out at once, so
        // queued transfers run back to back.
        if (reply.command() == CommandMessage::CMD_Check)
            QThread::msleep(ulong(options.intervalMs));
    }
}

bool PhoneClient::limitReached(int polls, qint64 elapsedMs) const
{
    return (options.maxPolls > 0 && polls >= options.maxPolls) ||
           (options.timeoutMs > 0 && elapsedMs >= options.timeoutMs);
}

bool PhoneClient::carryOut(const CommandMessage &reply)
{
    // Exactly one archive is required, as archiveslist(0) below must exist and one instruction
    // stands for one transfer.
    if (reply.archiveslist_size() != 1) {
        out << "instruction " << reply.command() << " names " << reply.archiveslist_size()
            << " archives" << Qt::endl;
        return false;
    }
    const std::string &name = reply.archiveslist(0).archivefilename();
    if (reply.command() == CommandMessage::CMD_PhoneToPC)
        return upload(name);
    if (reply.command() == CommandMessage::CMD_PCToPhone)
        return download(name);
    out << "unknown instruction " << reply.command() << Qt::endl;
    return false;
}

// The desktop's name reduced to a file of the folder; empty when it names none.
QString PhoneClient::localPathOf(const std::string &name) const
{
    // The name comes from the other side, so its directories are dropped: "../a.dat" becomes
    // "a.dat" in the folder. "x/.." still leaves "..", which is why the dot names are refused
    // afterwards.
    const QString fileName = ArchiveFileName::finalPathComponent(QString::fromStdString(name));
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return QString();
    return options.folder + QLatin1Char('/') + fileName;
}

bool PhoneClient::upload(const std::string &name)
{
    QFile file(localPathOf(name));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) {
        out << "upload " << QString::fromStdString(name) << ": cannot read the file" << Qt::endl;
        return false;
    }
    grpc::ClientContext context;
    ResponseMessage response;
    // No deadline is set for a transfer, unlike the announcement and the polls, so a large file
    // may take as long as it needs.
    auto writer = stub->sendToServerData(&context, &response);
    ArchivesData chunk;
    chunk.set_archivefilename(name);
    char block[blockSize];
    qint64 n = 0;
    qint64 total = 0;
    int count = 0;
    while ((n = file.read(block, blockSize)) > 0) {
        // Chunks are numbered from 1, and archivesize holds the raw bytes of this chunk, not the
        // base64 length. A file of 2500 bytes goes out as chunks 1 to 3 with 1024, 1024 and 452
        // bytes.
        chunk.set_orderno(++count);
        chunk.set_archivesize(n);
        // fromRawData does not copy, so block must stay unchanged until toBase64 has made its own
        // buffer. A full block of 1024 bytes becomes 1368 characters.
        const QByteArray encoded = QByteArray::fromRawData(block, int(n)).toBase64();
        chunk.set_data(encoded.constData(), size_t(encoded.size()));
        // A false Write means the stream is broken; the reason comes from Finish(), so the loop
        // just stops and leaves the reporting to the code below.
        if (!writer->Write(chunk))
            break;
        total += n;
    }
    writer->WritesDone();
    const grpc::Status status = writer->Finish();
    // The desktop refuses what did not arrive whole; the phone's file is only read, so its
    // copy stays for another run.
    if (!status.ok() || total != file.size()) {
        out << "upload " << QString::fromStdString(name) << " failed: " << describe(status)
            << "; the phone keeps its copy" << Qt::endl;
        return false;
    }
    out << "uploaded " << QString::fromStdString(name) << " (" << total << " bytes in " << count
        << " chunks)" << Qt::endl;
    return true;
}

bool PhoneClient::download(const std::string &name)
{
    const QString path = localPathOf(name);
    // Written beside the target and renamed over it only when the stream ended well.
    QSaveFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly)) {
        out << "download " << QString::fromStdString(name) << ": cannot write the file" << Qt::endl;
        return false;
    }
    grpc::ClientContext context;
    ResponseMessage request;
    request.set_archivefilename(name);
    auto reader = stub->clientRequestNextData(&context, request);
    ArchivesData chunk;
    qint64 total = 0;
    int count = 0;
    while (reader->Read(&chunk)) {
        // Each chunk is decoded by itself, matching upload(), where each block is encoded with its
        // own padding; joining the texts before decoding would put padding in the middle.
        const QByteArray bytes = QByteArray::fromBase64(
            QByteArray::fromRawData(chunk.data().data(), int(chunk.data().size())));
        // QSaveFile remembers a failed write, and commit() then returns false, so the result need
        // not be checked here.
        file.write(bytes);
        total += bytes.size();
        ++count;
    }
    const grpc::Status status = reader->Finish();
    if (!status.ok()) {
        file.cancelWriting();
        out << "download " << QString::fromStdString(name) << " failed: " << describe(status)
            << Qt::endl;
        return false;
    }
    // An empty stream never stands for a whole archive: the file the phone has stays.
    if (count == 0 && QFileInfo::exists(path)) {
        file.cancelWriting();
        out << "download " << QString::fromStdString(name)
            << ": nothing received, kept the existing file" << Qt::endl;
        // Reported as carried out, so pollUntilDone() does not count it as a failure.
        return true;
    }
    if (!file.commit()) {
        out << "download " << QString::fromStdString(name) << ": cannot store the file" << Qt::endl;
        return false;
    }
    out << "downloaded " << QString::fromStdString(name) << " (" << total << " bytes in " << count
        << " chunks)" << Qt::endl;
    return true;
}
