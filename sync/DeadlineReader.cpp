/*
 * Forwards each call to the wrapped reader and lets the outcome of a read drive the deadline; it
 * deletes neither object, so both must outlive it.
 */
#include "DeadlineReader.h"

#include "TransferDeadline.h"

DeadlineReader::DeadlineReader(grpc::ServerReaderInterface<rootMessage::ArchivesData> *reader,
                               TransferDeadline *deadline)
    : reader(reader), deadline(deadline)
{
}

void DeadlineReader::SendInitialMetadata()
{
    reader->SendInitialMetadata();
}

bool DeadlineReader::NextMessageSize(uint32_t *size)
{
    return reader->NextMessageSize(size);
}

bool DeadlineReader::Read(rootMessage::ArchivesData *chunk)
{
    if (!reader->Read(chunk)) {
        deadline->disarm();
        return false;
    }
    deadline->restart();
    return true;
}
