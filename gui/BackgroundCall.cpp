#include "BackgroundCall.h"

#include <QEventLoop>
#include <thread>

bool BackgroundCall::run(const std::function<void()> &work)
{
    // Any other exit code is the program quitting, which ends every running event loop.
    constexpr int workEnded = 1;
    QEventLoop loop;
    BackgroundCall call;
    connect(
        &call, &BackgroundCall::workEnded, &loop, [&loop] { loop.exit(workEnded); },
        Qt::QueuedConnection);
    std::thread worker([&work, &call] {
        work();
        emit call.workEnded();
    });
    const int exitCode = loop.exec();
    // Both outlive the worker's last use of the signal; an exit still queued dies with the loop.
    worker.join();
    return exitCode == workEnded;
}
