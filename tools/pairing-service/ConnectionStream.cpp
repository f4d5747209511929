/*
 * Carries the bytes of one client socket between the kernel and httplib, with a string buffer and
 * a read cursor in between. The serving loop fills the buffer through receiveAvailable and asks
 * hasRequestHead whether an answer can start; the worker then takes the bytes through read, which
 * goes to the socket only once the buffer is used up. Bytes left over stay for the next request.
 * Nothing here locks, so only one thread at a time may use the buffer.
 */
#include "ConnectionStream.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A request head longer than this is handed to httplib as it is, which refuses it.
const std::size_t maxHeadBytes = 16 * 1024;
const std::size_t receiveBlock = 4096;

void addressOf(const sockaddr_storage &address, std::string &ip, int &port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    // Another address family leaves port alone and gives an empty ip.
    ip = text;
}
} // namespace

ConnectionStream::ConnectionStream(int socket, std::chrono::milliseconds timeout)
    : fd(socket), timeout(timeout)
{
}

ConnectionStream::~ConnectionStream()
{
    ::close(fd);
}

bool ConnectionStream::waitFor(short events) const
{
    pollfd entry{fd, events, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, int(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    // An error or hang-up also makes poll return above zero, so the recv or send that follows
    // reports it; zero means the timeout ran out.
    return ready > 0;
}

bool ConnectionStream::is_readable() const
{
    return hasBufferedInput() || waitFor(POLLIN);
}

bool ConnectionStream::is_writable() const
{
    return waitFor(POLLOUT);
}

ssize_t ConnectionStream::fill()
{
    // read calls this only with everything consumed, so clearing loses no unread byte and the
    // buffer restarts at offset zero.
    if (consumed == input.size()) {
        input.clear();
        consumed = 0;
    }
    char block[receiveBlock];
    for (;;) {
        const ssize_t n = ::recv(fd, block, sizeof block, 0);
        if (n > 0)
            input.append(block, std::size_t(n));
        if (n >= 0 || (errno != EAGAIN && errno != EINTR))
            return n;
        if (errno == EAGAIN && !waitFor(POLLIN))
            return -1;
    }
}

ssize_t ConnectionStream::read(char *ptr, size_t size)
{
    if (!hasBufferedInput()) {
        const ssize_t n = fill();
        if (n <= 0)
            return n;
    }
    // Hands out buffered bytes only and does not wait for more to fill size: with 300 pending and
    // a size of 100, three calls drain them without touching the socket.
    const std::size_t count = std::min(size, input.size() - consumed);
    std::memcpy(ptr, input.data() + consumed, count);
    consumed += count;
    return ssize_t(count);
}

ssize_t ConnectionStream::write(const char *ptr, size_t size)
{
    if (!is_writable())
        return -1;
    const ssize_t n = ::send(fd, ptr, size, MSG_NOSIGNAL);
    // A full send buffer is not a failure: httplib calls again, which waits for room.
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    return n;
}

void ConnectionStream::get_remote_ip_and_port(std::string &ip, int &port) const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        addressOf(address, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string &ip, int &port) const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        addressOf(address, ip, port);
}

socket_t ConnectionStream::socket() const
{
    return fd;
}

ConnectionStream::Received ConnectionStream::receiveAvailable()
{
    char block[receiveBlock];
    for (;;) {
        const ssize_t n = ::recv(fd, block, sizeof block, 0);
        if (n > 0) {
            input.append(block, std::size_t(n));
            // Stopping above 16384 pending bytes bounds the buffer: from exactly 16384, one more
            // block of 4096 gives at most 20480.
            if (input.size() - consumed > maxHeadBytes)
                return Received::Data;
            continue;
        }
        // Earlier blocks of this call are already in the buffer, so a complete request can be
        // waiting there even when Closed or Failed is returned.
        if (n == 0)
            return Received::Closed;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN ? Received::Data : Received::Failed;
    }
}

bool ConnectionStream::hasRequestHead() const
{
    const std::size_t pending = input.size() - consumed;
    if (pending > maxHeadBytes)
        return true;
    const char *start = input.data() + consumed;
    const std::string_view buffered(start, pending);
    return buffered.find("\r\n\r\n") != std::string_view::npos ||
           buffered.find("\n\n") != std::string_view::npos;
}

void ConnectionStream::shutdownNow()
{
    ::shutdown(fd, SHUT_RDWR);
}
