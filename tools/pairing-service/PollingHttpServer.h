#ifndef POLLINGHTTPSERVER_H
#define POLLINGHTTPSERVER_H

#include "ConnectionStream.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class HttpRoutes;

// Serves HTTP/1.1 with keep-alive for many clients at once. One thread waits on every
// connection with epoll until a whole request head has arrived; only then does a worker
// answer it, and the connection goes back to waiting. A connection that idles, between
// requests or before its first one, holds no thread, so a few idle clients cannot starve the
// others (as they do when every connection owns a worker for its keep-alive time), and stopping
// does not wait for them.
class PollingHttpServer
{
public:
    // A connection without a complete request for this long is closed.
    static constexpr std::chrono::seconds keepAlive{5};
    // The longest a worker waits for a client in the middle of a request.
    static constexpr std::chrono::milliseconds clientTimeout{2000};
    static const int maxRequestsPerConnection = 100;
    static const std::size_t maxConnections = 512;

    PollingHttpServer(HttpRoutes &routes, std::size_t workerCount);
    ~PollingHttpServer();
    PollingHttpServer(const PollingHttpServer &) = delete;
    PollingHttpServer &operator=(const PollingHttpServer &) = delete;

    // Listens on host and port (0 picks a free one); the port, or -1 when it cannot.
    int bind(const std::string &host, int port);
    // Answers requests until stop(); every connection is closed on return. False when the
    // server is not bound or cannot wait on its sockets.
    bool serve();
    // Ends serve() promptly; callable from any thread.
    void stop();

private:
    struct Connection
    {
        std::unique_ptr<ConnectionStream> stream;
        int requests = 0;
        bool busy = false; // a worker is answering it
        std::chrono::steady_clock::time_point idleUntil;
    };

    void acceptWaiting();
    void receive(int fd);
    void dispatch(int fd, Connection &connection);
    void answer(int fd, Connection &connection, bool last);
    void takeBackAnswered();
    void closeIdle();
    void drop(int fd);
    bool waitForInput(int fd, bool firstTime);
    void wake();
    void closeEverything();

    HttpRoutes &routes;
    httplib::ThreadPool workers;
    bool workersStopped = false;
    int listenFd = -1;
    int epollFd = -1;
    int wakeFd = -1;
    std::atomic<bool> stopping{false};
    // Only the serving thread touches connections; workers hand theirs back through answered.
    std::map<int, Connection> connections;
    std::mutex answeredLock;
    std::vector<std::pair<int, bool>> answered; // connection, keep it open
};

#endif // POLLINGHTTPSERVER_H
