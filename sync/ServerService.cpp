/*
 * Runs the gRPC server on a thread of its own: the thread opens the listening socket, builds the
 * server, feeds it accepted connections and then waits for its shutdown. The destructor ends this
 * from another thread, and the two sides agree through the stopping flag and the server pointer,
 * both guarded by serverLock.
 */
#include "ServerService.h"

#include "SynchronizationSafeImpl.h"

#include <QMutexLocker>
#include <chrono>
#include <grpcpp/grpcpp.h>

const char *const ServerService::defaultListeningAddress = "0.0.0.0:10086";
const int ServerService::maxServerThreads = 16;

ServerService::ServerService(const VaultCatalogue &catalogue, PhoneSession &phone, SyncRun &run,
                             QObject *parent)
    : QThread(parent), catalogue(catalogue), phone(phone), syncRun(run)
{
}

void ServerService::setListeningAddress(const QString &listeningAddress)
{
    // To be set before the thread starts, since run() reads it without a lock.
    address = listeningAddress;
}

QString ServerService::listeningAddress() const
{
    return address;
}

int ServerService::port() const
{
    return selectedPort;
}

ServerService::~ServerService()
{
    grpc::Server *running = nullptr;
    {
        QMutexLocker locker(&serverLock);
        // Covers a thread that has not built its server yet: it finds the flag under the same lock
        // and returns.
        stopping = true;
        running = server.get();
    }
    // Ends the accept loop, even one not yet entered, so that run() can get to its Wait().
    listener.stop();
    // Only this destructor destroys the server, so it stays valid outside the lock.
    if (running)
        running->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1));
    // run() still uses the server through its own pointer, so the thread must finish before the
    // server is destroyed.
    wait();
    QMutexLocker locker(&serverLock);
    server.reset();
}

void ServerService::run()
{
    SynchronizationSafeImpl service(catalogue, phone, syncRun);
    // This object belongs to the thread that created it, so a signal the service raises on another
    // thread is queued to that one.
    connect(&service, &SynchronizationSafeImpl::recievePhoneDataListFinish, this,
            &ServerService::recievePhoneDataListFinish);
    connect(&service, &SynchronizationSafeImpl::progressSync, this, &ServerService::progressSync);
    connect(&service, &SynchronizationSafeImpl::syncFinished, this, &ServerService::syncFinished);
    connect(&service, &SynchronizationSafeImpl::uploadFailed, this, &ServerService::uploadFailed);
    connect(&service, &SynchronizationSafeImpl::downloadFailed, this,
            &ServerService::downloadFailed);
    connect(&service, &SynchronizationSafeImpl::archivePlaced, this, &ServerService::archivePlaced);
    connect(&service, &SynchronizationSafeImpl::archiveSent, this, &ServerService::archiveSent);

    if (!listener.listen(address)) {
        emit startFailed(startFailureMessage());
        return;
    }
    grpc::ServerBuilder builder;
    // The server gets its connections from the listener, which alone decides the address.
    const auto acceptor = builder.experimental().AddExternalConnectionAcceptor(
        grpc::ServerBuilder::experimental_type::ExternalConnectionType::FROM_FD,
        grpc::InsecureServerCredentials());
    // Each call runs on a thread of its own: without a bound, many idle streams would pile
    // up threads.
    grpc::ResourceQuota quota("sync server");
    quota.SetMaxThreads(maxServerThreads);
    builder.SetResourceQuota(quota);
    builder.RegisterService(&service);

    grpc::Server *built = nullptr;
    {
        QMutexLocker locker(&serverLock);
        if (stopping)
            return;
        server.reset();
        server = builder.BuildAndStart();
        built = server.get();
    }
    if (!built) {
        emit startFailed(startFailureMessage());
        return;
    }
    // Asked of the socket, because port 0 in the address lets the system choose.
    selectedPort = listener.port();
    listener.acceptInto(*acceptor);
    // Returns only after Shutdown() and the end of the running calls, which keeps the local
    // service alive while they use it.
    built->Wait();
}

QString ServerService::startFailureMessage() const
{
    // The last field is the port, also for a bracketed IPv6 host: "[::1]:10086" gives "10086".
    const QString port = address.section(QLatin1Char(':'), -1);
    return QStringLiteral("同步服务无法启动：端口 %1 可能已被其他程序占用，手机将无法连接。"
                          "请关闭占用该端口的程序后重新启动本程序。")
        .arg(port);
}
