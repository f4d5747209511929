#ifndef TRANSFERDEADLINE_H
#define TRANSFERDEADLINE_H

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace grpc {
class ServerContext;
}

// Cancels a transfer call whose peer has gone quiet: the first chunk must move within firstLimit
// of the start, each later one within limit of the one before. A cancelled call's pending read or
// write returns at once, so its handler ends, releases the service and stores nothing. It watches
// the stream only: once the last chunk has moved it is disarmed, so that what the desktop does
// then (an upload's check) is never cut off by it.
class TransferDeadline
{
public:
    TransferDeadline(grpc::ServerContext *context, std::chrono::milliseconds firstLimit,
                     std::chrono::milliseconds limit);
    ~TransferDeadline();
    TransferDeadline(const TransferDeadline &) = delete;
    TransferDeadline &operator=(const TransferDeadline &) = delete;

    // A chunk has moved: the next one has the whole limit again.
    void restart();
    // The stream has ended: cancels nothing from now on. False when it had cancelled the call
    // already.
    bool disarm();

private:
    bool expired() const;
    void watch();

    grpc::ServerContext *const context;
    const std::chrono::milliseconds limit;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::chrono::steady_clock::time_point due;
    bool stopping = false;
    bool hasExpired = false;
    std::thread watcher;
};

#endif // TRANSFERDEADLINE_H
