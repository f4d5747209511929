#include "BackgroundCall.h"

#include <QEventLoop>
#include <QMetaObject>
#include <thread>

bool BackgroundCall::run(const std::function<void()> &work)
{
    // Any other exit code is the program quitting, which ends every running event loop.
    constexpr int workEnded = 1;
    QEventLoop loop;
    std::thread worker([&work, &loop] {
        work();
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.exit(workEnded); }, Qt::QueuedConnection);
    });
    const int exitCode = loop.exec();
    // The loop outlives the worker's last use of it: an exit still queued dies with the loop.
    worker.join();
    return exitCode == workEnded;
}
