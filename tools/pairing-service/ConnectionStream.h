#ifndef CONNECTIONSTREAM_H
#define CONNECTIONSTREAM_H

#include <httplib.h>

#include <chrono>
#include <string>

// One client connection (a non-blocking socket, owned and closed here) as httplib reads and
// writes it. Between requests the poller gathers what the client sends into the input buffer,
// without a thread; the worker that answers reads from that buffer first. Every wait for the
// client is bounded by the timeout, so a stalled client holds a worker only that long.
class ConnectionStream : public httplib::Stream
{
public:
    enum class Received
    {
        Data,   // bytes arrived, or none yet
        Closed, // the client closed its side
        Failed
    };

    ConnectionStream(int socket, std::chrono::milliseconds timeout);
    ~ConnectionStream() override;
    ConnectionStream(const ConnectionStream &) = delete;
    ConnectionStream &operator=(const ConnectionStream &) = delete;

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char *ptr, size_t size) override;
    ssize_t write(const char *ptr, size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    socket_t socket() const override;

    // Takes what the client has sent so far into the input buffer, without waiting.
    Received receiveAvailable();
    // True when the buffer holds the head of a request (its header lines up to the blank
    // line), or more than a head may be: then the request is answered, or refused, at once.
    bool hasRequestHead() const;
    bool hasBufferedInput() const { return consumed < input.size(); }
    // Ends both directions at once: a worker waiting on this client returns at once.
    void shutdownNow();

private:
    bool waitFor(short events) const;
    // Reads into the buffer, waiting up to the timeout; the recv result.
    ssize_t fill();

    const int fd;
    const std::chrono::milliseconds timeout;
    std::string input;
    std::size_t consumed = 0;
};

#endif // CONNECTIONSTREAM_H
