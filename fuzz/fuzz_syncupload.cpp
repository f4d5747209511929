// An upload from the phone, driven in-process: the phone announces an archive, a poll hands the
// upload of it out, and the upload's chunks (names, sizes, Base64 data) come from the input.
// Whatever arrives, the vault ends with the old archive or a whole new one, and nothing else.
#include "ArchiveFileName.h"
#include "ArchiveVersions.h"
#include "FuzzSupport.h"
#include "PhoneSession.h"
#include "StorageFolders.h"
#include "SyncRun.h"
#include "SynchronizationSafeImpl.h"
#include "VaultCatalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

using rootMessage::ArchivesData;
using rootMessage::CommandMessage;
using rootMessage::ResponseMessage;

namespace {
const std::string token = "fuzz";
const QString archiveKey = QStringLiteral("Fz9key");
// What the service answers with, for the whole run. Made on first use: the vault folder is
// known only once the application object is there.
const VaultCatalogue &catalogue()
{
    static const VaultCatalogue theCatalogue(StorageFolders::vaultFolder(), archiveKey);
    return theCatalogue;
}
PhoneSession phone;
SyncRun syncRun;

// Hands out a fixed list of chunks, as a phone's stream would.
class ChunkReader : public grpc::ServerReaderInterface<ArchivesData>
{
public:
    explicit ChunkReader(std::vector<ArchivesData> chunks) : chunks(std::move(chunks)) {}
    void SendInitialMetadata() override {}
    bool NextMessageSize(uint32_t *size) override
    {
        if (next >= chunks.size())
            return false;
        *size = uint32_t(chunks[next].ByteSizeLong());
        return true;
    }
    bool Read(ArchivesData *message) override
    {
        if (next >= chunks.size())
            return false;
        *message = chunks[next++];
        return true;
    }

private:
    const std::vector<ArchivesData> chunks;
    size_t next = 0;
};

struct Upload
{
    std::string announcedName;
    bool archiveExists = false;
    std::vector<ArchivesData> chunks;
};

Upload readUpload(FuzzedDataProvider &input)
{
    Upload upload;
    upload.announcedName = input.ConsumeRandomLengthString(80);
    upload.archiveExists = input.ConsumeBool();
    while (input.remaining_bytes() > 0) {
        ArchivesData chunk;
        switch (input.ConsumeIntegralInRange(0, 2)) {
        case 0:
            chunk.set_archivefilename(upload.announcedName);
            break;
        case 1:
            if (!upload.chunks.empty())
                chunk.set_archivefilename(upload.chunks.back().archivefilename());
            break;
        default:
            chunk.set_archivefilename(input.ConsumeRandomLengthString(80));
        }
        chunk.set_orderno(int(upload.chunks.size() + 1));
        chunk.set_archivesize(input.ConsumeIntegral<int64_t>());
        const std::string bytes = input.ConsumeRandomLengthString(1500);
        if (input.ConsumeBool()) {
            chunk.set_data(bytes);
        } else {
            const QByteArray encoded =
                QByteArray::fromRawData(bytes.data(), int(bytes.size())).toBase64();
            chunk.set_data(encoded.constData(), size_t(encoded.size()));
        }
        upload.chunks.push_back(chunk);
    }
    return upload;
}

QString vaultPath(const QString &fileName)
{
    return StorageFolders::vaultFolder() + QLatin1Char('/') + fileName;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The vault's entries but for its kept versions.
QStringList vaultEntries()
{
    QStringList entries = folderEntries(StorageFolders::vaultFolder());
    entries.removeOne(ArchiveVersions::folderName);
    return entries;
}

// The phone's list and a poll, as the phone makes them: the upload of the announced archive is
// granted to this (peerless) caller. The name the catalogue keeps is returned.
QString grantUpload(SynchronizationSafeImpl &service, const std::string &announcedName)
{
    grpc::ServerContext context;
    CommandMessage list;
    list.set_command(CommandMessage::CMD_DataList);
    list.set_token(token);
    list.set_keys(archiveKey.toStdString());
    list.add_archiveslist()->set_archivefilename(announcedName);
    CommandMessage ignored;
    service.sendMessage(&context, &list, &ignored);

    const QString fileName = phone.phoneArchives().value(0)->fileName();
    syncRun.setSyncOperation(fileName, SyncOperation::PhoneToPc);
    syncRun.setSyncing(true);
    CommandMessage poll;
    poll.set_command(CommandMessage::CMD_Check);
    poll.set_token(token);
    CommandMessage instruction;
    service.sendMessage(&context, &poll, &instruction);
    FuzzSupport::require(instruction.command() == CommandMessage::CMD_PhoneToPC,
                         "the poll hands out the pending upload");
    return fileName;
}

QByteArray decodedContent(const std::vector<ArchivesData> &chunks)
{
    QByteArray content;
    for (const ArchivesData &chunk : chunks)
        content += QByteArray::fromBase64(
            QByteArray::fromRawData(chunk.data().data(), int(chunk.data().size())));
    return content;
}

const QByteArray oldArchive("the archive before the upload");
QStringList programFolderEntries;

// The archive is stored under the granted name; no receive file or other file is left.
void checkAccepted(const Upload &upload, const ResponseMessage &response, const QString &granted)
{
    const std::string &lastName = upload.chunks.back().archivefilename();
    FuzzSupport::require(response.archivefilename() == lastName,
                         "the response names the archive as the phone did");
    FuzzSupport::require(ArchiveFileName::finalPathComponent(QString::fromStdString(lastName)) ==
                             granted,
                         "only the granted archive is received");
    FuzzSupport::require(vaultEntries() == QStringList{granted}, "an upload writes no other file");
    FuzzSupport::require(readFile(vaultPath(granted)) == decodedContent(upload.chunks),
                         "an accepted upload is stored with its content");
}

// Qt cuts a path at a NUL character, so such a name would write another file.
bool writeOldArchive(const QString &fileName)
{
    if (fileName.isEmpty() || fileName.contains(QChar(0)) || QFileInfo(vaultPath(fileName)).isDir())
        return false;
    QFile file(vaultPath(fileName));
    return file.open(QIODevice::WriteOnly) && file.write(oldArchive) == oldArchive.size();
}

void checkRefused(const QString &granted, bool hadArchive)
{
    FuzzSupport::require(vaultEntries() == (hadArchive ? QStringList{granted} : QStringList()),
                         "a refused upload leaves the vault folder as it was");
    if (hadArchive)
        FuzzSupport::require(readFile(vaultPath(granted)) == oldArchive,
                             "a refused upload leaves the old archive alone");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::startApplication(argc, argv);
    phone.addPairingToken(QString::fromStdString(token));
    // The pause before an upload's answer only lets a GUI catch up; there is none here.
    SynchronizationSafeImpl::setTransferPause(std::chrono::milliseconds(0));
    FuzzSupport::resetFolder(StorageFolders::vaultFolder());
    programFolderEntries = folderEntries(QCoreApplication::applicationDirPath());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const Upload upload = readUpload(input);

    SynchronizationSafeImpl service(catalogue(), phone, syncRun);
    const QString granted = grantUpload(service, upload.announcedName);
    const bool hadArchive = upload.archiveExists && writeOldArchive(granted);

    grpc::ServerContext context;
    ChunkReader reader(upload.chunks);
    ResponseMessage response;
    const bool accepted = service.receiveUpload(&context, &reader, &response).ok();

    if (accepted)
        checkAccepted(upload, response, granted);
    else
        checkRefused(granted, hadArchive);
    FuzzSupport::require(folderEntries(QCoreApplication::applicationDirPath()) ==
                             programFolderEntries,
                         "nothing is written beside the vault folder");

    syncRun.clearSyncMap();
    FuzzSupport::resetFolder(StorageFolders::vaultFolder());
    return 0;
}
