/*
 * Plays the phone's side of the sync service through blocking gRPC calls, each with a deadline, so
 * that a silent server gives a test an error status instead of hanging it. Polls use a unary call,
 * uploads a client stream and downloads a server stream. Archive content travels as numbered
 * Base64 chunks, which chunksOf makes and decoded joins again.
 */
#include "SyncTestClient.h"

#include <chrono>
#include <grpcpp/grpcpp.h>

using rootMessage::ArchivesData;
using rootMessage::CommandMessage;
using rootMessage::ResponseMessage;

namespace {
std::chrono::system_clock::time_point secondsFromNow(int seconds)
{
    return std::chrono::system_clock::now() + std::chrono::seconds(seconds);
}
} // namespace

SyncTestClient::SyncTestClient(const std::string &address, int windowBytes)
{
    // A subchannel pool of its own gives every client its own connection, as separate phones.
    grpc::ChannelArguments arguments;
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    if (windowBytes > 0) {
        // While the bandwidth probe is on, gRPC may enlarge the window by itself, and the fixed
        // lookahead below would not hold.
        arguments.SetInt(GRPC_ARG_HTTP2_BDP_PROBE, 0);
        arguments.SetInt(GRPC_ARG_HTTP2_STREAM_LOOKAHEAD_BYTES, windowBytes);
    }
    service = rootMessage::SynchronizationSafe::NewStub(
        grpc::CreateCustomChannel(address, grpc::InsecureChannelCredentials(), arguments));
}

bool SyncTestClient::waitUntilServing(const std::string &token)
{
    CommandMessage request;
    request.set_token(token);
    CommandMessage reply;
    grpc::ClientContext context;
    // Keeps the call waiting while no connection is up, instead of failing at once; the deadline
    // ends the wait. A token the server refuses also gives false.
    context.set_wait_for_ready(true);
    context.set_deadline(secondsFromNow(10));
    return service->sendMessage(&context, request, &reply).ok();
}

grpc::Status SyncTestClient::send(const CommandMessage &request, CommandMessage *reply)
{
    grpc::ClientContext context;
    context.set_deadline(secondsFromNow(30));
    return service->sendMessage(&context, request, reply);
}

grpc::Status SyncTestClient::check(const std::string &token, CommandMessage *reply)
{
    CommandMessage request;
    request.set_command(CommandMessage::CMD_Check);
    request.set_token(token);
    return send(request, reply);
}

grpc::Status SyncTestClient::upload(const QList<ArchivesData> &chunks, ResponseMessage *response)
{
    grpc::ClientContext context;
    context.set_deadline(secondsFromNow(60));
    // The call needs a response object that lives until Finish, even when the caller passes none.
    ResponseMessage ignored;
    auto writer = service->sendToServerData(&context, response ? response : &ignored);
    for (const ArchivesData &chunk : chunks) {
        // Write returns false once the stream is broken, for example when the server has ended the
        // call; Finish then gives the reason.
        if (!writer->Write(chunk))
            break;
    }
    writer->WritesDone();
    return writer->Finish();
}

grpc::Status SyncTestClient::upload(const std::string &name, const QByteArray &content,
                                    ResponseMessage *response)
{
    return upload(chunksOf(name, content), response);
}

grpc::Status SyncTestClient::download(const std::string &name, QList<ArchivesData> *chunks)
{
    grpc::ClientContext context;
    context.set_deadline(secondsFromNow(60));
    ResponseMessage request;
    request.set_archivefilename(name);
    auto reader = service->clientRequestNextData(&context, request);
    ArchivesData chunk;
    // Chunks are added behind what the list already holds, and those read before a failure stay in
    // it.
    while (reader->Read(&chunk))
        chunks->append(chunk);
    return reader->Finish();
}

QList<ArchivesData> SyncTestClient::chunksOf(const std::string &name, const QByteArray &content)
{
    QList<ArchivesData> chunks;
    // 2500 bytes give chunks 1 to 3 with 1024, 1024 and 452 bytes; empty content gives no chunk.
    // The size set in each is that of its block before Base64, not of the whole content.
    for (int offset = 0; offset < content.size(); offset += 1024) {
        const QByteArray block = content.mid(offset, 1024);
        ArchivesData chunk;
        chunk.set_archivefilename(name);
        chunk.set_orderno(chunks.size() + 1);
        chunk.set_archivesize(block.size());
        chunk.set_data(block.toBase64().toStdString());
        chunks.append(chunk);
    }
    return chunks;
}

QByteArray SyncTestClient::decoded(const QList<ArchivesData> &chunks)
{
    QByteArray content;
    // Joins the chunks in list order without looking at orderNo. Each is decoded alone because a
    // block of 1024 bytes ends in "==", which would otherwise land in the middle of the text.
    for (const ArchivesData &chunk : chunks)
        content += QByteArray::fromBase64(QByteArray::fromStdString(chunk.data()));
    return content;
}
