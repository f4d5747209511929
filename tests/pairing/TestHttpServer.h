#ifndef TESTHTTPSERVER_H
#define TESTHTTPSERVER_H

#include <QList>
#include <QString>

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// An HTTP server on a free loopback port, run on its own thread, that records every request
// and answers through a test-supplied responder. A responder may call waitForRelease() to
// hold its reply until the test calls release().
class TestHttpServer
{
public:
    struct Received
    {
        std::string method;
        std::string path;
        std::string contentType;
        std::string body;
    };
    // Answers the request with the given arrival number (0 for the first).
    using Responder = std::function<void(int index, httplib::Response &response)>;

    TestHttpServer();
    ~TestHttpServer();

    int port() const { return boundPort; }
    // The pairing-service base URL on this server: http://127.0.0.1:<port>/kestrova/
    QString baseUrl() const;
    // Points the program's cloudBaseUrl setting at this server.
    void useAsCloudService() const;

    void setResponder(Responder responder);
    QList<Received> received() const;
    int receivedCount() const;

    void waitForRelease();
    void release();

private:
    void handle(const httplib::Request &request, httplib::Response &response);

    httplib::Server server;
    int boundPort = -1;
    std::thread thread;
    std::atomic<bool> listenEnded{false};
    mutable std::mutex mutex;
    std::condition_variable releasedChanged;
    bool released = false;
    Responder responder;
    QList<Received> requests;
};

// Writes the program's cloudBaseUrl setting.
void setCloudBaseUrl(const QString &url);

#endif // TESTHTTPSERVER_H
