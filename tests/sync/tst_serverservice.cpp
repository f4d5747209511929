/*
 * Checks the service that hosts the gRPC server: which address it listens on, which thread its
 * signals arrive in, how a failed start is reported and how fast it closes. The hosts are built on
 * the fixture's shared catalogue, phone session and sync run, which init resets before each test
 * function and data row. startHost returns the address to connect to, where an empty string counts
 * as failure, and waitUntilServing must succeed before a phone's requests mean anything. Closing
 * is exercised through the destructor, so a host's scope or delete decides when it starts.
 */
#include "PhoneSession.h"
#include "ServerService.h"
#include "SyncRun.h"
#include "SyncTestClient.h"
#include "SyncTestFixture.h"
#include "VaultCatalogue.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <grpcpp/grpcpp.h>

using namespace SyncTestFixture;
using rootMessage::ArchivesData;
using rootMessage::CommandMessage;
using rootMessage::ResponseMessage;

class TestServerService : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void listensOnProgramPortByDefault();
    void programAddressTakesIpv4Only();
    void relaysSignalsIntoCreatingThread();
    void portInUse_data();
    void portInUse();
    void closingRightAfterStart();
    void closingDuringTransfer_data();
    void closingDuringTransfer();
};

void TestServerService::init()
{
    resetSyncState();
}

// The program's own address needs no binding to check; the tests serve elsewhere.
void TestServerService::listensOnProgramPortByDefault()
{
    ServerService host(catalogue(), phoneSession(), syncRun());
    QCOMPARE(host.listeningAddress(), QStringLiteral("0.0.0.0:10086"));
    QCOMPARE(host.port(), 0);
}

// The program's host, on a port the system picks: it answers on IPv4 and refuses IPv6, where
// gRPC alone would have made the IPv4 wildcard a dual-stack IPv6 socket.
void TestServerService::programAddressTakesIpv4Only()
{
    // Without IPv6 loopback on the machine the failed connection at the end would prove nothing,
    // so the test is skipped there.
    QTcpServer ipv6Probe;
    if (!ipv6Probe.listen(QHostAddress::LocalHostIPv6))
        QSKIP("IPv6 loopback is not available");
    ipv6Probe.close();
    const QString programHost =
        QString::fromLatin1(ServerService::defaultListeningAddress).section(QLatin1Char(':'), 0, 0);
    ServerService host(catalogue(), phoneSession(), syncRun());
    const std::string address = startHost(host, programHost + QStringLiteral(":0"));
    QVERIFY(!address.empty());
    QVERIFY(SyncTestClient(address).waitUntilServing(token));

    QTcpSocket overIpv6;
    overIpv6.connectToHost(QHostAddress::LocalHostIPv6, quint16(host.port()));
    // waitForConnected is also false after a timeout, so the error is compared too: only a refusal
    // shows that nobody listens there.
    QVERIFY(!overIpv6.waitForConnected(5000));
    QCOMPARE(overIpv6.error(), QAbstractSocket::ConnectionRefusedError);
}

void TestServerService::relaysSignalsIntoCreatingThread()
{
    ServerService host(catalogue(), phoneSession(), syncRun());
    QSignalSpy failures(&host, &ServerService::startFailed);
    QThread *slotThread = nullptr;
    connect(&host, &ServerService::recievePhoneDataListFinish, this,
            [&slotThread] { slotThread = QThread::currentThread(); });
    const std::string address = startHost(host);
    QVERIFY(!address.empty());
    QVERIFY(host.port() > 0);
    SyncTestClient client(address);
    QVERIFY(client.waitUntilServing(token));

    CommandMessage request;
    request.set_command(CommandMessage::CMD_DataList);
    request.set_token(token);
    CommandMessage reply;
    QVERIFY(client.send(request, &reply).ok());
    // A signal from another thread is delivered by this thread's event loop, which QTRY_VERIFY
    // keeps running; a plain check right after the reply could come too early.
    QTRY_VERIFY(slotThread != nullptr);
    QCOMPARE(slotThread, QThread::currentThread());
    QCOMPARE(failures.count(), 0);
}

void TestServerService::portInUse_data()
{
    QTest::addColumn<bool>("secondHost");
    QTest::newRow("other program") << false;
    QTest::newRow("second sync host") << true;
}

// With the port taken the host thread ends by itself, closes cleanly and reports the failed
// start in the creating thread, in words for the user; a second host does not share the port
// with the first.
void TestServerService::portInUse()
{
    QFETCH(bool, secondHost);
    // Both possible owners of the port are declared outside the branches, so that the port stays
    // taken until the test ends.
    QTcpServer otherProgram;
    ServerService first(catalogue(), phoneSession(), syncRun());
    int port = 0;
    if (secondHost) {
        QVERIFY(!startHost(first).empty());
        port = first.port();
    } else {
        QVERIFY(otherProgram.listen(QHostAddress::LocalHost));
        port = otherProgram.serverPort();
    }
    ServerService host(catalogue(), phoneSession(), syncRun());
    host.setListeningAddress(QStringLiteral("127.0.0.1:%1").arg(port));
    QStringList reports;
    // A failed QCOMPARE leaves only this lambda; the message is then not appended, so the count
    // below fails as well.
    connect(&host, &ServerService::startFailed, this, [&reports](const QString &message) {
        QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
        reports.append(message);
    });
    host.start();
    // wait blocks this thread and runs no event loop. The report can therefore arrive only in the
    // QTRY_COMPARE that follows.
    QVERIFY(host.wait(10000));
    QTRY_COMPARE(reports.size(), 1);
    QVERIFY2(reports.first().contains(QStringLiteral("端口 %1").arg(port)),
             qPrintable(reports.first()));
    QCOMPARE(host.port(), 0);
    QVERIFY(secondHost ? first.isRunning() : otherProgram.isListening());
}

// Closing before the server has been built must neither hang nor leave the port taken.
void TestServerService::closingRightAfterStart()
{
    // One port for every host, so that the last one shows the port was given back.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    // The different delays let closing fall into different stages of the start, from before the
    // thread has done anything to a server that may be up.
    for (int delayMs : {0, 0, 1, 2, 5, 10, 20}) {
        QElapsedTimer clock;
        {
            ServerService host(catalogue(), phoneSession(), syncRun());
            host.setListeningAddress(address);
            host.start();
            QThread::msleep(ulong(delayMs));
            // Started as the last statement of the block, so that the time measured is the host's
            // destructor alone, without the start and the delay.
            clock.start();
        }
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    }
    ServerService host(catalogue(), phoneSession(), syncRun());
    QVERIFY(!startHost(host, address).empty());
    QVERIFY(SyncTestClient(address.toStdString()).waitUntilServing(token));
}

void TestServerService::closingDuringTransfer_data()
{
    QTest::addColumn<bool>("upload");
    QTest::newRow("upload") << true;
    QTest::newRow("download") << false;
}

// Calls in flight are cancelled one second after closing began; an interrupted upload leaves
// the vault as it was.
void TestServerService::closingDuringTransfer()
{
    QFETCH(bool, upload);
    const QByteArray old = someBytes(8 * 1024 * 1024);
    writeVaultFile(QStringLiteral("x.dat"), old);
    auto *host = newHost();
    QSignalSpy progress(host, &ServerService::progressSync);
    const std::string address = startHost(*host);
    QVERIFY(!address.empty());
    SyncTestClient client(address);
    QVERIFY(client.waitUntilServing(token));
    QVERIFY(grant(client, QStringLiteral("x.dat"),
                  upload ? SyncOperation::PhoneToPc : SyncOperation::PcToPhone));

    grpc::ClientContext context;
    ResponseMessage response;
    std::unique_ptr<grpc::ClientWriter<ArchivesData>> writer;
    std::unique_ptr<grpc::ClientReader<ArchivesData>> reader;
    if (upload) {
        writer = client.stub().sendToServerData(&context, &response);
        const QList<ArchivesData> chunks = SyncTestClient::chunksOf("x.dat", someBytes(4096, 2));
        for (const ArchivesData &chunk : chunks)
            QVERIFY(writer->Write(chunk));
    } else {
        ResponseMessage request;
        request.set_archivefilename("x.dat");
        reader = client.stub().clientRequestNextData(&context, request);
        ArchivesData chunk;
        QVERIFY(reader->Read(&chunk));
    }
    // The first progress report shows that the handler is inside the transfer. Without this wait
    // the host could be closed before the call had reached it.
    QVERIFY(progress.wait(5000));

    QElapsedTimer clock;
    clock.start();
    delete host;
    const qint64 closingMs = clock.elapsed();
    qInfo("closing took %lld ms", closingMs);
    // One second passes before the calls are cancelled, which leaves 800 ms for everything else.
    QVERIFY2(closingMs < 1800, qPrintable(QString::number(closingMs)));

    if (upload) {
        QVERIFY(!writer->Finish().ok());
        QCOMPARE(vaultEntries(), QStringList{QStringLiteral("x.dat")});
        QCOMPARE(readVaultFile(QStringLiteral("x.dat")), old);
    } else {
        ArchivesData chunk;
        // Chunks that arrived before the cancellation are still delivered, so the stream is read
        // to its end before Finish is called.
        while (reader->Read(&chunk)) {
        }
        reader->Finish();
    }
}

QTEST_GUILESS_MAIN(TestServerService)
#include "tst_serverservice.moc"
