#ifndef SERVERSERVICE_H
#define SERVERSERVICE_H

#include <QMutex>
#include <QString>
#include <QThread>
#include <memory>

namespace grpc {
class Server;
}

// Hosts the phone's sync server for the life of the program and relays the service's
// signals into the thread that created the host (the GUI thread).
class ServerService : public QThread
{
    Q_OBJECT
public:
    explicit ServerService(QObject *parent = nullptr);
    // Shuts the server down with a one-second deadline and waits for the thread.
    ~ServerService() override;

    static const char *const listeningAddress;

signals:
    void recievePhoneDataListFinish();
    void progressSync(qlonglong progress, QString fileName, int syncOperation);
    void syncFinished();
    // The server could not be started (the port is usually taken by another program); the
    // program then runs without a sync server. message is written for the user.
    void startFailed(QString message);

protected:
    void run() override;

private:
    static QString startFailureMessage();

    // Guards server and stopping: the destructor may run while run() is still building.
    QMutex serverLock;
    std::unique_ptr<grpc::Server> server;
    bool stopping = false;
};

#endif // SERVERSERVICE_H
