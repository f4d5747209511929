#include "ListeningSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <grpcpp/server_builder.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const int backlog = 128;
// How long accepting pauses when the system has no room for another connection.
const int pauseAfterFailureMs = 100;

// address as a socket address; false when its host is not a numeric IPv4 or IPv6 address.
bool socketAddressOf(const QString &address, sockaddr_storage &socketAddress, socklen_t &length)
{
    const int colon = address.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const uint port = address.mid(colon + 1).toUInt(&portOk);
    const QString host = address.left(colon);
    if (colon < 0 || !portOk || port > 65535)
        return false;
    std::memset(&socketAddress, 0, sizeof socketAddress);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        auto *ipv6 = reinterpret_cast<sockaddr_in6 *>(&socketAddress);
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_port = htons(quint16(port));
        length = sizeof *ipv6;
        return ::inet_pton(AF_INET6, host.mid(1, host.size() - 2).toLatin1().constData(),
                           &ipv6->sin6_addr) == 1;
    }
    auto *ipv4 = reinterpret_cast<sockaddr_in *>(&socketAddress);
    ipv4->sin_family = AF_INET;
    ipv4->sin_port = htons(quint16(port));
    length = sizeof *ipv4;
    return ::inet_pton(AF_INET, host.toLatin1().constData(), &ipv4->sin_addr) == 1;
}

void setOption(int fd, int level, int option, int value)
{
    ::setsockopt(fd, level, option, &value, sizeof value);
}
} // namespace

ListeningSocket::ListeningSocket() : stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ListeningSocket::~ListeningSocket()
{
    if (socketFd >= 0)
        ::close(socketFd);
    if (stopFd >= 0)
        ::close(stopFd);
}

bool ListeningSocket::listen(const QString &address)
{
    sockaddr_storage socketAddress;
    socklen_t length = 0;
    if (!socketAddressOf(address, socketAddress, length))
        return false;
    socketFd = ::socket(socketAddress.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socketFd < 0)
        return false;
    // A restart finds the port free even while connections of the last run linger. No
    // SO_REUSEPORT: a second program on the port must fail to start rather than share it.
    setOption(socketFd, SOL_SOCKET, SO_REUSEADDR, 1);
    if (socketAddress.ss_family == AF_INET6)
        setOption(socketFd, IPPROTO_IPV6, IPV6_V6ONLY, 0);
    return ::bind(socketFd, reinterpret_cast<const sockaddr *>(&socketAddress), length) == 0 &&
           ::listen(socketFd, backlog) == 0;
}

int ListeningSocket::port() const
{
    sockaddr_storage socketAddress;
    socklen_t length = sizeof socketAddress;
    if (socketFd < 0 ||
        ::getsockname(socketFd, reinterpret_cast<sockaddr *>(&socketAddress), &length) != 0)
        return 0;
    if (socketAddress.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&socketAddress)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in *>(&socketAddress)->sin_port);
}

void ListeningSocket::acceptInto(grpc::experimental::ExternalConnectionAcceptor &acceptor)
{
    while (waitForConnection()) {
        const int connection = ::accept4(socketFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection < 0) {
            waitAfterFailedAccept();
            continue;
        }
        setOption(connection, IPPROTO_TCP, TCP_NODELAY, 1);
        grpc::experimental::ExternalConnectionAcceptor::NewConnectionParameters parameters;
        parameters.listener_fd = socketFd;
        parameters.fd = connection;
        // The server owns the connection from here, and closes it when it cannot take it.
        acceptor.HandleNewConnection(&parameters);
    }
}

// False once stop() was called.
bool ListeningSocket::waitForConnection()
{
    pollfd watched[2] = {{stopFd, POLLIN, 0}, {socketFd, POLLIN, 0}};
    while (::poll(watched, 2, -1) < 0) {
        if (errno != EINTR)
            return false;
    }
    return watched[0].revents == 0;
}

// A connection that left before it was taken costs nothing; a system out of descriptors or
// memory would make the next poll return at once, so the loop pauses (stop() still ends it).
void ListeningSocket::waitAfterFailedAccept()
{
    if (errno == EAGAIN || errno == ECONNABORTED || errno == EINTR)
        return;
    pollfd watched = {stopFd, POLLIN, 0};
    ::poll(&watched, 1, pauseAfterFailureMs);
}

void ListeningSocket::stop()
{
    const uint64_t one = 1;
    // Fails only when the counter would overflow, and then it is readable already.
    [[maybe_unused]] const ssize_t written = ::write(stopFd, &one, sizeof one);
}
