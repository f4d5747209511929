#ifndef PHONECLIENT_H
#define PHONECLIENT_H

#include "RootMessage.command.grpc.pb.h"

#include <QString>
#include <QTextStream>
#include <memory>

struct PhoneOptions
{
    QString token;
    QString keys;       // sent with the list; decides only whether the desktop pairs
    QString archiveKey; // the key the folder's archives are under
    QString folder;
    int intervalMs = 500;
    int maxPolls = 0;  // 0: no limit
    int timeoutMs = 0; // 0: no limit
};

// Plays the phone's side of one sync: announces the archives of a folder, polls, and carries
// out each instruction, printing what it does.
class PhoneClient
{
public:
    PhoneClient(const PhoneOptions &options, QTextStream &out);

    // Announces the folder's archives to the desktop at address (host:port); true when the
    // desktop accepted the list, and the client then stays with that desktop.
    bool announce(const QString &address);
    // Polls until a plain answer follows at least one carried-out instruction, or a limit
    // is reached. False on a failed poll, or when any instruction could not be carried out.
    bool pollUntilDone();

private:
    rootMessage::CommandMessage announcement() const;
    bool carryOut(const rootMessage::CommandMessage &reply);
    bool upload(const std::string &name);
    bool download(const std::string &name);
    QString localPathOf(const std::string &name) const;
    bool limitReached(int polls, qint64 elapsedMs) const;

    PhoneOptions options;
    QTextStream &out;
    std::unique_ptr<rootMessage::SynchronizationSafe::Stub> stub;
};

#endif // PHONECLIENT_H
