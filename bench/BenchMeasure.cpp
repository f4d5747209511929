/*
 * Measures the time and peak memory growth of some work in a forked child, so that one run's
 * memory does not raise the next one's peak. The child sends its result through a pipe; the parent
 * returns a default Measure when that does not arrive whole.
 */
#include "BenchMeasure.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>

#include <algorithm>

#include <sys/wait.h>
#include <unistd.h>

namespace BenchMeasure {

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

Measure inChild(const std::function<bool()> &work)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        const bool peakReset = resetPeak();
        // After a reset the peak starts from the current size; without one, growth counts only
        // above the old peak.
        const qint64 before = peakReset ? statusKiB("VmRSS:") : statusKiB("VmHWM:");
        QElapsedTimer timer;
        timer.start();
        Measure result;
        result.ok = work();
        result.seconds = timer.nsecsElapsed() / 1e9;
        result.peakGrowthMiB = (statusKiB("VmHWM:") - before) / 1024.0;
        const bool written = write(channel[1], &result, sizeof result) == sizeof result;
        _exit(written ? 0 : 1);
    }
    // With its own write end open, the parent's read would never see the end of a child that died
    // silently.
    close(channel[1]);
    Measure result;
    if (read(channel[0], &result, sizeof result) != sizeof result)
        result = Measure();
    close(channel[0]);
    waitpid(pid, nullptr, 0);
    return result;
}

double median(std::vector<double> values)
{
    // An even count gives the upper middle value: 1, 2, 3, 4 yields 3.
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace BenchMeasure
