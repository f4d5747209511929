#ifndef BENCHMEASURE_H
#define BENCHMEASURE_H

#include <QtGlobal>

#include <functional>
#include <vector>

// What the benchmark programs measure of themselves: resident memory from /proc, a piece of
// work run in a forked child, so that its peak memory is its own and not the parent's, and the
// median of their rounds.
namespace BenchMeasure {

struct Measure
{
    double seconds = 0;
    double peakGrowthMiB = 0;
    bool ok = false;
};

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); -1 when it cannot be read.
qint64 statusKiB(const char *field);
// Resets the peak (VmHWM) to the current resident size, so that the peak measures what follows.
bool resetPeak();
// Runs work in a forked child and returns its time, its peak memory growth and its outcome.
Measure inChild(const std::function<bool()> &work);
// The middle value of the rounds' figures; 0 for none.
double median(std::vector<double> values);

} // namespace BenchMeasure

#endif // BENCHMEASURE_H
