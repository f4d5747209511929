/*
 * Runs an epoll loop on one thread that accepts clients, collects request heads and leaves the
 * answering to a worker pool. bind must succeed before serve. A connection goes from acceptWaiting
 * to receive, through dispatch to answer on a worker, and returns by way of the answered list and
 * takeBackAnswered, which rearms, redispatches or drops it. The busy flag marks who may use a
 * stream's buffer: the loop while it is false, the worker while it is true. wakeFd is an eventfd
 * that interrupts epoll_wait for returned connections and for stop.
 */
#include "PollingHttpServer.h"

#include "HttpRoutes.h"

#include <cerrno>
#include <cstdint>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;
const int maxEvents = 64;
// How often idle connections are looked for; also the longest epoll wait.
const std::chrono::milliseconds sweepInterval(250);

int listeningSocket(const addrinfo &address)
{
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address.ai_protocol);
    if (fd < 0)
        return -1;
    // Only SO_REUSEADDR: SO_REUSEPORT would let a second process bind the same port and take
    // over part of the requests.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, address.ai_addr, address.ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0)
        return fd;
    ::close(fd);
    return -1;
}

int localPort(int fd)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return -1;
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
}
} // namespace

PollingHttpServer::PollingHttpServer(HttpRoutes &routes, std::size_t workerCount)
    : routes(routes), workers(workerCount), epollFd(::epoll_create1(EPOLL_CLOEXEC)),
      wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    // The Keep-Alive header that httplib writes tells clients these limits.
    routes.set_keep_alive_timeout(keepAlive.count());
    routes.set_keep_alive_max_count(maxRequestsPerConnection);
}

PollingHttpServer::~PollingHttpServer()
{
    // Joins the workers before the descriptors close, since they still write to wakeFd when an
    // answer is done.
    closeEverything();
    ::close(epollFd);
    ::close(wakeFd);
}

int PollingHttpServer::bind(const std::string &host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    for (const addrinfo *address = found; address && listenFd < 0; address = address->ai_next)
        listenFd = listeningSocket(*address);
    ::freeaddrinfo(found);
    return listenFd < 0 ? -1 : localPort(listenFd);
}

bool PollingHttpServer::serve()
{
    epoll_event listening{EPOLLIN, {}};
    listening.data.fd = listenFd;
    epoll_event waking{EPOLLIN, {}};
    waking.data.fd = wakeFd;
    if (listenFd < 0 || epollFd < 0 || wakeFd < 0 ||
        ::epoll_ctl(epollFd, EPOLL_CTL_ADD, listenFd, &listening) != 0 ||
        ::epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &waking) != 0) {
        closeEverything();
        return false;
    }
    epoll_event events[maxEvents];
    Clock::time_point nextSweep = Clock::now() + sweepInterval;
    bool waiting = true;
    while (!stopping && waiting) {
        const int ready = ::epoll_wait(epollFd, events, maxEvents, int(sweepInterval.count()));
        // An interrupted wait leaves ready at -1, which skips the events but keeps serving; any
        // other error ends serve with false.
        waiting = ready >= 0 || errno == EINTR;
        for (int i = 0; i < ready; ++i) {
            const int fd = events[i].data.fd;
            // Reading the eventfd sets its counter back to zero; without that it would stay
            // readable and epoll_wait would return at once in each pass.
            std::uint64_t count = 0;
            if (fd == listenFd)
                acceptWaiting();
            else if (fd == wakeFd)
                (void)!::read(wakeFd, &count, sizeof count);
            else
                receive(fd);
        }
        takeBackAnswered();
        if (Clock::now() >= nextSweep) {
            closeIdle();
            nextSweep = Clock::now() + sweepInterval;
        }
    }
    closeEverything();
    return waiting;
}

void PollingHttpServer::stop()
{
    // The flag has to be set before the wake, or the loop could wake, see no stop and wait again.
    stopping = true;
    wake();
}

void PollingHttpServer::wake()
{
    const std::uint64_t one = 1;
    (void)!::write(wakeFd, &one, sizeof one);
}

void PollingHttpServer::acceptWaiting()
{
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (connections.size() >= maxConnections) {
            ::close(fd);
            continue;
        }
        // Answers go out in two writes (head, then body); without this the second one
        // waits for the client's delayed acknowledgement.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        Connection &connection = connections[fd];
        connection.stream = std::make_unique<ConnectionStream>(fd, clientTimeout);
        // Set here and when an answer comes back, not on arriving bytes, so a client sending its
        // head piecemeal still runs out of its five seconds.
        connection.idleUntil = Clock::now() + keepAlive;
        if (!waitForInput(fd, true))
            drop(fd);
    }
}

bool PollingHttpServer::waitForInput(int fd, bool firstTime)
{
    // EPOLLONESHOT disarms the socket after one event, so the loop hears nothing from it while a
    // worker reads; it needs EPOLL_CTL_MOD before each further wait.
    epoll_event event{EPOLLIN | EPOLLRDHUP | EPOLLONESHOT, {}};
    event.data.fd = fd;
    return ::epoll_ctl(epollFd, firstTime ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &event) == 0;
}

void PollingHttpServer::receive(int fd)
{
    const auto found = connections.find(fd);
    if (found == connections.end() || found->second.busy)
        return;
    Connection &connection = found->second;
    const ConnectionStream::Received received = connection.stream->receiveAvailable();
    // Checked before the receive result: a client that sent its whole request and then closed its
    // sending side still gets an answer.
    if (connection.stream->hasRequestHead())
        dispatch(fd, connection);
    else if (received != ConnectionStream::Received::Data || !waitForInput(fd, false))
        drop(fd);
}

void PollingHttpServer::dispatch(int fd, Connection &connection)
{
    connection.busy = true;
    // With a limit of 100, requests goes from 99 to 100 on the hundredth, which is answered as the
    // last.
    const bool last = ++connection.requests >= maxRequestsPerConnection;
    // The map's nodes stay put, and a busy connection is neither dropped nor moved.
    workers.enqueue([this, fd, &connection, last] { answer(fd, connection, last); });
}

void PollingHttpServer::answer(int fd, Connection &connection, bool last)
{
    bool clientClosing = false;
    const bool sent = routes.answerOne(*connection.stream, last || stopping, clientClosing);
    {
        std::lock_guard<std::mutex> locker(answeredLock);
        // From here the connection belongs to the loop again, so the worker must not touch it
        // after the push.
        answered.emplace_back(fd, sent && !clientClosing && !last);
    }
    wake();
}

void PollingHttpServer::takeBackAnswered()
{
    std::vector<std::pair<int, bool>> batch;
    {
        std::lock_guard<std::mutex> locker(answeredLock);
        batch.swap(answered);
    }
    for (const auto &[fd, keep] : batch) {
        const auto found = connections.find(fd);
        if (found == connections.end())
            continue;
        Connection &connection = found->second;
        connection.busy = false;
        connection.idleUntil = Clock::now() + keepAlive;
        // A request already buffered has to be dispatched here, because epoll reports only bytes
        // still in the socket.
        if (!keep || stopping)
            drop(fd);
        else if (connection.stream->hasRequestHead())
            dispatch(fd, connection); // the client sent its next request already
        else if (!waitForInput(fd, false))
            drop(fd);
    }
}

void PollingHttpServer::closeIdle()
{
    const Clock::time_point now = Clock::now();
    // drop erases from connections, which would invalidate the iterator of the loop below, so the
    // sockets are collected first.
    std::vector<int> idle;
    for (const auto &[fd, connection] : connections) {
        if (!connection.busy && connection.idleUntil <= now)
            idle.push_back(fd);
    }
    for (const int fd : idle)
        drop(fd);
}

void PollingHttpServer::drop(int fd)
{
    ::epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
    // Erasing destroys the stream, whose destructor closes the socket, and the number can then be
    // reused; the epoll removal comes first, while fd still names this client.
    connections.erase(fd);
}

// Waiting clients are cut off at once; workers finish the answers they are writing (a client
// that stalls them gets a closed socket) before the connections go.
void PollingHttpServer::closeEverything()
{
    // Runs again from the destructor after serve; listenFd at -1, workersStopped and the empty map
    // leave the second call nothing to do.
    if (listenFd >= 0)
        ::close(listenFd);
    listenFd = -1;
    for (auto &entry : connections)
        entry.second.stream->shutdownNow();
    // Joining the workers has to precede clear, because their jobs hold references into the map.
    if (!workersStopped)
        workers.shutdown();
    workersStopped = true;
    connections.clear();
}
