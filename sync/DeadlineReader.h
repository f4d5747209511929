#ifndef DEADLINEREADER_H
#define DEADLINEREADER_H

#include "RootMessage.command.grpc.pb.h"

class TransferDeadline;

// The phone's upload stream, with each chunk read restarting the call's deadline and its end
// disarming it.
class DeadlineReader : public grpc::ServerReaderInterface<rootMessage::ArchivesData>
{
public:
    DeadlineReader(grpc::ServerReaderInterface<rootMessage::ArchivesData> *reader,
                   TransferDeadline *deadline);

    void SendInitialMetadata() override;
    bool NextMessageSize(uint32_t *size) override;
    bool Read(rootMessage::ArchivesData *chunk) override;

private:
    grpc::ServerReaderInterface<rootMessage::ArchivesData> *const reader;
    TransferDeadline *const deadline;
};

#endif // DEADLINEREADER_H
