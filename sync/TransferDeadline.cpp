/*
 * Runs a watcher thread beside a transfer call and cancels the call once the due time passes. The
 * mutex guards due, stopping and hasExpired, which the handler and the watcher share. The context
 * must stay valid until disarm has joined the watcher.
 */
#include "TransferDeadline.h"

#include <grpcpp/server_context.h>

TransferDeadline::TransferDeadline(grpc::ServerContext *context,
                                   std::chrono::milliseconds firstLimit,
                                   std::chrono::milliseconds limit)
    : context(context), limit(limit), due(std::chrono::steady_clock::now() + firstLimit)
{
    watcher = std::thread([this] { watch(); });
}

TransferDeadline::~TransferDeadline()
{
    disarm();
}

bool TransferDeadline::disarm()
{
    {
        std::lock_guard<std::mutex> locker(mutex);
        stopping = true;
    }
    // The mutex is already released here: the watcher must take it again to leave its wait, so
    // joining while holding it would deadlock.
    changed.notify_one();
    if (watcher.joinable())
        watcher.join();
    return !expired();
}

void TransferDeadline::restart()
{
    std::lock_guard<std::mutex> locker(mutex);
    due = std::chrono::steady_clock::now() + limit;
}

bool TransferDeadline::expired() const
{
    std::lock_guard<std::mutex> locker(mutex);
    return hasExpired;
}

// Sleeps until the current due time; a restart meanwhile only moves the next wake-up.
void TransferDeadline::watch()
{
    std::unique_lock<std::mutex> locker(mutex);
    while (!stopping) {
        if (std::chrono::steady_clock::now() >= due) {
            hasExpired = true;
            context->TryCancel();
            return;
        }
        changed.wait_until(locker, due);
    }
}
