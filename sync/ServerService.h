#ifndef SERVERSERVICE_H
#define SERVERSERVICE_H

#include "Kinds.h"
#include "ListeningSocket.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>

namespace grpc {
class Server;
}
class PhoneSession;
class SyncRun;
class VaultCatalogue;

// Hosts the phone's sync server for the life of the program and relays the service's
// signals into the thread that created the host (the GUI thread).
class ServerService : public QThread
{
    Q_OBJECT
public:
    // The service answers with the three, which must outlive the host.
    ServerService(const VaultCatalogue &catalogue, PhoneSession &phone, SyncRun &run,
                  QObject *parent = nullptr);
    // Shuts the server down with a one-second deadline and waits for the thread.
    ~ServerService() override;

    // The program's own address: every IPv4 interface, port 10086, and no IPv6.
    static const char *const defaultListeningAddress;
    // Where the server listens; set before start(). A numeric host (an IPv6 one in brackets
    // also takes IPv4); a port 0 lets the system pick one.
    void setListeningAddress(const QString &address);
    QString listeningAddress() const;
    // The port the server listens on; 0 until it serves, and when it could not start.
    int port() const;
    // Threads the server may run at once, whatever the number of calls.
    static const int maxServerThreads;

signals:
    void recievePhoneDataListFinish();
    void progressSync(qlonglong progress, QString fileName, int syncOperation);
    void syncFinished();
    void uploadFailed(QString fileName);
    void downloadFailed(QString fileName);
    void archivePlaced(QString fileName);
    void archiveSent(QString fileName);
    // The server could not be started (the port is usually taken by another program); the
    // program then runs without a sync server. message is written for the user.
    void startFailed(QString message);

protected:
    void run() override;

private:
    QString startFailureMessage() const;

    const VaultCatalogue &catalogue;
    PhoneSession &phone;
    SyncRun &syncRun;
    QString address = QString::fromLatin1(defaultListeningAddress);
    std::atomic<int> selectedPort{0};
    ListeningSocket listener;
    // Guards server and stopping: the destructor may run while run() is still building.
    QMutex serverLock;
    std::unique_ptr<grpc::Server> server;
    bool stopping = false;
};

#endif // SERVERSERVICE_H
