// Moves an archive of about 100 MiB through the real sync service (host thread, handlers, progress
// signals drained by an event loop) and through a bare gRPC server that streams and receives
// the same 1024-byte Base64 messages (with the service's codec, and with Qt's), in the same run.
// The first line is the ratio against the bare server with the service's codec, in each
// direction; then throughput, the ratios against Qt's codec, the peak memory growth of the
// process during the service's transfers, the number of progress reports that reached the event
// loop per transfer, how long the service's answer to an upload follows its last chunk, and what
// each step after an upload's receipt costs on its own.
#include "ArchiveFormat.h"
#include "ArchiveRekey.h"
#include "ArchiveVersions.h"
#include "BenchMeasure.h"
#include "ChunkText.h"
#include "DurableFile.h"
#include "ItemStore.h"
#include "PhoneSession.h"
#include "ServerService.h"
#include "Settings.h"
#include "StorageFolders.h"
#include "SyncRun.h"
#include "VaultCatalogue.h"

#include "RootMessage.command.grpc.pb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <grpcpp/grpcpp.h>
#include <thread>

using rootMessage::ArchivesData;
using rootMessage::CommandMessage;
using rootMessage::ResponseMessage;

namespace {
const int itemCount = 10;
const int itemTextSize = 10 * 1024 * 1024;
const int blockSize = 1024;
const int runs = 5;
// The service's pause: the least time from a transfer's last chunk to its answer, which leaves the
// GUI time to show the progress; an upload's check runs within it.
const qint64 pauseMs = 200;
const std::string token = "bench";
const QString archiveName = QStringLiteral("bench.dat");
qint64 archiveSize = 0; // of the archive made by writeSource
// The setting's: the key of the phone's archives, and of the desktop's without a passphrase, so
// that files move as they are.
QString archiveKey;

QString sourcePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/bench-source.dat");
}

// A real archive, since the service takes only whole archives from the phone: text items of
// random letters, which no page can hold in less room.
bool writeSource()
{
    QFile::remove(sourcePath());
    if (!ArchiveFormat::create(sourcePath(), archiveKey, QStringLiteral("bench"),
                               QStringLiteral("document")))
        return false;
    QByteArray random(itemTextSize * 3 / 4, Qt::Uninitialized);
    for (int item = 0; item < itemCount; ++item) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(random.data()),
                                              random.size() / 4);
        if (!ItemStore(sourcePath(), archiveKey)
                 .addText(QString::fromLatin1(random.toBase64()),
                          QStringLiteral("item%1.txt").arg(item), QString()))
            return false;
    }
    archiveSize = QFileInfo(sourcePath()).size();
    return true;
}

ArchivesData chunkOf(const std::string &name, const char *bytes, qint64 n, int orderNo)
{
    ArchivesData chunk;
    chunk.set_archivefilename(name);
    chunk.set_orderno(orderNo);
    chunk.set_archivesize(n);
    const QByteArray encoded = QByteArray::fromRawData(bytes, int(n)).toBase64();
    chunk.set_data(encoded.constData(), size_t(encoded.size()));
    return chunk;
}

// The least a server of this protocol does: read and encode on the way out, decode and write
// on the way in, with no grants, checks, progress signals or pause. With the service's own codec
// it is the bare gRPC server the goals are set against: it shows what the service adds; with Qt's
// slower codec it shows what the faster codec gains.
class ReferenceService : public rootMessage::SynchronizationSafe::Service
{
public:
    explicit ReferenceService(bool serviceCodec) : serviceCodec(serviceCodec) {}

    grpc::Status clientRequestNextData(grpc::ServerContext *, const ResponseMessage *request,
                                       grpc::ServerWriter<ArchivesData> *writer) override
    {
        QFile file(sourcePath());
        file.open(QIODevice::ReadOnly);
        char block[blockSize];
        qint64 n = 0;
        int count = 0;
        while ((n = file.read(block, blockSize)) > 0) {
            ArchivesData chunk;
            if (serviceCodec) {
                chunk.set_archivefilename(request->archivefilename());
                chunk.set_orderno(++count);
                chunk.set_archivesize(n);
                ChunkText::encode(block, int(n), *chunk.mutable_data());
            } else {
                chunk = chunkOf(request->archivefilename(), block, n, ++count);
            }
            if (!writer->Write(chunk))
                break;
        }
        return grpc::Status::OK;
    }

    grpc::Status sendToServerData(grpc::ServerContext *, grpc::ServerReader<ArchivesData> *reader,
                                  ResponseMessage *response) override
    {
        QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/reference.dat"));
        file.open(QIODevice::WriteOnly);
        ArchivesData chunk;
        QByteArray bytes;
        while (reader->Read(&chunk)) {
            response->set_archivefilename(chunk.archivefilename());
            if (serviceCodec)
                ChunkText::decode(chunk.data(), bytes);
            else
                bytes = QByteArray::fromBase64(
                    QByteArray::fromRawData(chunk.data().data(), int(chunk.data().size())));
            file.write(bytes);
        }
        return grpc::Status::OK;
    }

private:
    const bool serviceCodec;
};

struct Endpoint
{
    std::unique_ptr<rootMessage::SynchronizationSafe::Stub> stub;
    // The real service's queue: it wants each transfer handed out by a poll first.
    SyncRun *run = nullptr;
};

// Asks the real service for the next instruction, as the phone does before each transfer.
void handOut(Endpoint &endpoint, SyncOperation operation)
{
    if (!endpoint.run)
        return;
    endpoint.run->setSyncOperation(archiveName, operation);
    endpoint.run->setSyncing(true);
    CommandMessage request;
    request.set_token(token);
    CommandMessage reply;
    grpc::ClientContext context;
    endpoint.stub->sendMessage(&context, request, &reply);
    endpoint.run->setSyncing(false);
}

// Another program on port 10086 would not know this run's token. The list names the archive
// with its size, as a phone's does.
bool announces(Endpoint &endpoint)
{
    CommandMessage request;
    request.set_command(CommandMessage::CMD_DataList);
    request.set_token(token);
    request.set_keys("bench");
    CommandMessage::ArchiveInfo *archive = request.add_archiveslist();
    archive->set_archivefilename(archiveName.toStdString());
    archive->set_archivesize(archiveSize);
    CommandMessage reply;
    grpc::ClientContext context;
    return endpoint.stub->sendMessage(&context, request, &reply).ok();
}

// Milliseconds until the last byte arrived (the pause after it is not counted).
qint64 download(Endpoint &endpoint)
{
    handOut(endpoint, SyncOperation::PcToPhone);
    QElapsedTimer clock;
    clock.start();
    grpc::ClientContext context;
    ResponseMessage request;
    request.set_archivefilename(archiveName.toStdString());
    auto reader = endpoint.stub->clientRequestNextData(&context, request);
    ArchivesData chunk;
    qint64 received = 0;
    qint64 lastByteMs = -1;
    while (reader->Read(&chunk)) {
        received += QByteArray::fromBase64(
                        QByteArray::fromRawData(chunk.data().data(), int(chunk.data().size())))
                        .size();
        if (received == archiveSize)
            lastByteMs = clock.elapsed();
    }
    reader->Finish();
    return lastByteMs;
}

// The shortest time between an upload's last chunk and its answer, its pause included.
qint64 bestServiceTailMs = LLONG_MAX;

// Milliseconds of the whole call, less the service's pause.
qint64 upload(Endpoint &endpoint)
{
    handOut(endpoint, SyncOperation::PhoneToPc);
    QElapsedTimer clock;
    clock.start();
    grpc::ClientContext context;
    ResponseMessage response;
    auto writer = endpoint.stub->sendToServerData(&context, &response);
    QFile file(sourcePath());
    file.open(QIODevice::ReadOnly);
    char block[blockSize];
    qint64 n = 0;
    int count = 0;
    while ((n = file.read(block, blockSize)) > 0)
        writer->Write(chunkOf(archiveName.toStdString(), block, n, ++count));
    writer->WritesDone();
    const qint64 lastChunkMs = clock.elapsed();
    if (!writer->Finish().ok())
        return -1;
    const qint64 pause = endpoint.run ? pauseMs : 0;
    if (endpoint.run)
        bestServiceTailMs = std::min(bestServiceTailMs, clock.elapsed() - lastChunkMs);
    return clock.elapsed() - pause;
}

qint64 processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct Measurement
{
    qint64 ms = 0;
    qint64 cpuMs = 0;
    qint64 peakGrowthKiB = 0;
};

// Runs work on a thread of its own while this thread's event loop takes the relayed
// signals, as the GUI thread does. The processor time covers the whole process: client,
// server and event loop.
Measurement measure(const std::function<qint64()> &work)
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
    clearRefs.close();
    const qint64 before = BenchMeasure::statusKiB("VmRSS:");
    const qint64 cpuBefore = processCpuMs();
    QEventLoop loop;
    Measurement result;
    std::thread worker([&] {
        result.ms = work();
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    result.cpuMs = processCpuMs() - cpuBefore;
    result.peakGrowthKiB = BenchMeasure::statusKiB("VmHWM:") - before;
    return result;
}

qint64 timedMs(const std::function<bool()> &step, bool &ok)
{
    QElapsedTimer clock;
    clock.start();
    ok = step() && ok;
    return clock.elapsed();
}

// What the steps after the receipt cost one by one, each on its own over a fresh copy of the
// archive whose bytes are still only in the page cache, as a received file's are: syncing it
// to disk, the whole-archive check, the re-encryption under a master passphrase (export and its
// check), keeping the replaced archive as a version, the rename over it and the pruning of the
// versions, which follows the answer.
QString uploadSplit(qint64 receiveMs)
{
    const QString received = StorageFolders::vaultFile(QStringLiteral(".split.part"));
    const QString rekeyed = received + QStringLiteral(".rekey");
    const QString target = StorageFolders::vaultFile(QStringLiteral("split.dat"));
    QFile::remove(received);
    QFile::remove(rekeyed);
    QFile::copy(sourcePath(), target);
    bool ok = QFile::copy(sourcePath(), received);
    const qint64 fsyncMs = timedMs([&] { return DurableFile::sync(received); }, ok);
    const qint64 checkMs =
        timedMs([&] { return ArchiveFormat::isWholeArchive(received, archiveKey); }, ok);
    const qint64 rekeyMs = timedMs(
        [&] {
            return ArchiveRekey::exportCopy(received, archiveKey, rekeyed,
                                            QStringLiteral("bench passphrase")) &&
                   ArchiveFormat::isWholeArchive(rekeyed, QStringLiteral("bench passphrase"));
        },
        ok);
    const qint64 versionMs =
        timedMs([&] { return ArchiveVersions().keepUnpruned(QStringLiteral("split.dat")); }, ok);
    const qint64 renameMs = timedMs([&] { return DurableFile::replace(received, target); }, ok);
    const qint64 pruneMs = timedMs(
        [&] {
            ArchiveVersions().prune(QStringLiteral("split.dat"));
            return true;
        },
        ok);
    QFile::remove(rekeyed);
    QFile::remove(target);
    return QStringLiteral("receive %1 ms, fsync %2 ms, check %3 ms, re-encryption (passphrase "
                          "only) %4 ms, version %5 ms, rename %6 ms, pruning (after the answer) "
                          "%7 ms%8")
        .arg(receiveMs)
        .arg(fsyncMs)
        .arg(checkMs)
        .arg(rekeyMs)
        .arg(versionMs)
        .arg(renameMs)
        .arg(pruneMs)
        .arg(ok ? QString() : QStringLiteral(" (A STEP FAILED)"));
}

double mibPerSecond(qint64 ms)
{
    return ms > 0 ? (archiveSize / 1048576.0) / (ms / 1000.0) : 0;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    archiveKey = Settings::defaultArchiveKey();
    QDir().mkpath(StorageFolders::vaultFolder());
    if (!writeSource()) {
        out << "cannot make the archive to move" << Qt::endl;
        return 2;
    }
    QFile::remove(StorageFolders::vaultFolder() + QLatin1Char('/') + archiveName);
    QFile::copy(sourcePath(), StorageFolders::vaultFolder() + QLatin1Char('/') + archiveName);
    const VaultCatalogue catalogue(StorageFolders::vaultFolder(), archiveKey);
    PhoneSession phone;
    phone.addPairingToken(QString::fromStdString(token));
    SyncRun syncRun;
    ServerService host(catalogue, phone, syncRun);
    host.setListeningAddress(QStringLiteral("127.0.0.1:0"));
    qint64 progressed = 0;
    qint64 reports = 0;
    QObject::connect(&host, &ServerService::progressSync, [&](qlonglong progress) {
        progressed = progress;
        ++reports;
    });
    host.start();
    QElapsedTimer waited;
    waited.start();
    while (host.port() == 0 && !host.isFinished() && waited.elapsed() < 10000)
        QThread::msleep(10);

    ReferenceService reference(false);
    ReferenceService sameCodecReference(true);
    int referencePort = 0;
    int sameCodecPort = 0;
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &referencePort);
    builder.RegisterService(&reference);
    std::unique_ptr<grpc::Server> referenceServer = builder.BuildAndStart();
    grpc::ServerBuilder sameCodecBuilder;
    sameCodecBuilder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(),
                                      &sameCodecPort);
    sameCodecBuilder.RegisterService(&sameCodecReference);
    std::unique_ptr<grpc::Server> sameCodecServer = sameCodecBuilder.BuildAndStart();

    const auto channelTo = [](const std::string &address) {
        grpc::ChannelArguments arguments;
        arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
        auto channel =
            grpc::CreateCustomChannel(address, grpc::InsecureChannelCredentials(), arguments);
        channel->WaitForConnected(std::chrono::system_clock::now() + std::chrono::seconds(10));
        return rootMessage::SynchronizationSafe::NewStub(channel);
    };
    Endpoint service{channelTo("127.0.0.1:" + std::to_string(host.port())), &syncRun};
    Endpoint bare{channelTo("127.0.0.1:" + std::to_string(referencePort))};
    Endpoint bareSameCodec{channelTo("127.0.0.1:" + std::to_string(sameCodecPort))};
    Endpoint *const sides[] = {&service, &bare, &bareSameCodec};
    if (host.port() == 0 || !announces(service)) {
        out << "the sync service did not start" << Qt::endl;
        return 2;
    }

    // The goals are set against the bare server with the service's own codec: that ratio comes
    // first, the details after it.
    QString details;
    QTextStream detailsOut(&details);
    double sameCodecRatio[2] = {0, 0};
    for (bool isDownload : {true, false}) {
        const auto transfer = isDownload ? download : upload;
        qint64 best[3] = {LLONG_MAX, LLONG_MAX, LLONG_MAX};
        qint64 bestCpu[3] = {LLONG_MAX, LLONG_MAX, LLONG_MAX};
        qint64 peakGrowth = 0;
        reports = 0;
        // Rotating which goes first keeps a busy machine from favouring any side.
        for (int run = 0; run < runs; ++run) {
            for (int step = 0; step < 3; ++step) {
                const int side = (run + step) % 3;
                const Measurement m = measure([&] { return transfer(*sides[side]); });
                best[side] = std::min(best[side], m.ms);
                bestCpu[side] = std::min(bestCpu[side], m.cpuMs);
                if (side == 0)
                    peakGrowth = std::max(peakGrowth, m.peakGrowthKiB);
            }
        }
        sameCodecRatio[isDownload ? 0 : 1] = double(best[2]) / double(best[0]);
        detailsOut << (isDownload ? "download" : "upload  ") << ": service "
                   << QString::number(mibPerSecond(best[0]), 'f', 1) << " MiB/s (" << best[0]
                   << " ms), bare gRPC with the service's codec " << best[2] << " ms, ratio "
                   << QString::number(sameCodecRatio[isDownload ? 0 : 1], 'f', 2) << Qt::endl
                   << "          bare gRPC with Qt's codec "
                   << QString::number(mibPerSecond(best[1]), 'f', 1) << " MiB/s (" << best[1]
                   << " ms), ratio " << QString::number(double(best[1]) / double(best[0]), 'f', 2)
                   << Qt::endl
                   << "          processor time: service " << bestCpu[0] << " ms, bare "
                   << bestCpu[2] << " ms, ratio "
                   << QString::number(double(bestCpu[2]) / double(bestCpu[0]), 'f', 2)
                   << "; service peak memory growth " << peakGrowth / 1024 << " MiB" << Qt::endl
                   << "          progress reports per transfer: " << reports / runs << Qt::endl;
        if (!isDownload)
            detailsOut << "          service's answer after the last chunk: " << bestServiceTailMs
                       << " ms, its " << pauseMs << " ms pause included" << Qt::endl
                       << "          upload steps apart: " << uploadSplit(best[2]) << Qt::endl;
    }
    out << "ratio against bare gRPC with the service's codec: download "
        << QString::number(sameCodecRatio[0], 'f', 2) << " (goal 0.90), upload "
        << QString::number(sameCodecRatio[1], 'f', 2) << " (goal 0.85)" << Qt::endl
        << "archive " << archiveSize / 1048576 << " MiB, best of " << runs << " runs" << Qt::endl
        << details;
    const bool stored =
        QFile(StorageFolders::vaultFolder() + QLatin1Char('/') + archiveName).size() == archiveSize;
    out << "last progress " << progressed << " bytes, uploaded archive "
        << (stored ? "stored whole" : "MISSING") << Qt::endl;
    referenceServer->Shutdown();
    sameCodecServer->Shutdown();
    return stored ? 0 : 1;
}
