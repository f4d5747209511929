#include "ServerService.h"

#include "SynchronizationSafeImpl.h"

#include <QMutexLocker>
#include <chrono>
#include <grpcpp/grpcpp.h>

const char *const ServerService::listeningAddress = "0.0.0.0:10086";

ServerService::ServerService(QObject *parent) : QThread(parent) {}

ServerService::~ServerService()
{
    grpc::Server *running = nullptr;
    {
        QMutexLocker locker(&serverLock);
        stopping = true;
        running = server.get();
    }
    // Only this destructor destroys the server, so it stays valid outside the lock.
    if (running)
        running->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1));
    wait();
    QMutexLocker locker(&serverLock);
    server.reset();
}

void ServerService::run()
{
    SynchronizationSafeImpl service;
    connect(&service, &SynchronizationSafeImpl::recievePhoneDataListFinish, this,
            &ServerService::recievePhoneDataListFinish);
    connect(&service, &SynchronizationSafeImpl::progressSync, this, &ServerService::progressSync);
    connect(&service, &SynchronizationSafeImpl::syncFinished, this, &ServerService::syncFinished);

    grpc::ServerBuilder builder;
    builder.AddListeningPort(listeningAddress, grpc::InsecureServerCredentials());
    // Without this a second program on the same port would silently share the phone's
    // connections instead of failing to start its server.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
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
    if (built)
        built->Wait();
    else
        emit startFailed(startFailureMessage());
}

QString ServerService::startFailureMessage()
{
    const QString port = QString::fromLatin1(listeningAddress).section(QLatin1Char(':'), -1);
    return QStringLiteral("同步服务无法启动：端口 %1 可能已被其他程序占用，手机将无法连接。"
                          "请关闭占用该端口的程序后重新启动本程序。")
        .arg(port);
}
