#ifndef SYNCTESTCLIENT_H
#define SYNCTESTCLIENT_H

#include "RootMessage.command.grpc.pb.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <string>

// A phone for the tests: one connection of its own to the sync service on loopback.
class SyncTestClient
{
public:
    // A phone whose streams take at most windowBytes ahead of what it has read (when above 0),
    // so that a phone that stops reading soon holds up the desktop's writes.
    explicit SyncTestClient(const std::string &address = "127.0.0.1:10086", int windowBytes = 0);

    // Waits (up to 10 s) until the server answers a poll.
    bool waitUntilServing(const std::string &token);

    grpc::Status send(const rootMessage::CommandMessage &request,
                      rootMessage::CommandMessage *reply);
    grpc::Status check(const std::string &token, rootMessage::CommandMessage *reply);
    grpc::Status upload(const QList<rootMessage::ArchivesData> &chunks,
                        rootMessage::ResponseMessage *response = nullptr);
    grpc::Status upload(const std::string &name, const QByteArray &content,
                        rootMessage::ResponseMessage *response = nullptr);
    grpc::Status download(const std::string &name, QList<rootMessage::ArchivesData> *chunks);

    rootMessage::SynchronizationSafe::Stub &stub() { return *service; }

    // The phone's chunks of content: blocks of 1024 bytes, orderNo from 1, Base64 data.
    static QList<rootMessage::ArchivesData> chunksOf(const std::string &name,
                                                     const QByteArray &content);
    static QByteArray decoded(const QList<rootMessage::ArchivesData> &chunks);

private:
    std::unique_ptr<rootMessage::SynchronizationSafe::Stub> service;
};

#endif // SYNCTESTCLIENT_H
