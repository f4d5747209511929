#include "ProgressPacer.h"

#include <limits>
#include <utility>

namespace {
// Upload sizes are the phone's word, not the bytes received: a total beyond 64 bits stops at
// the limit instead of overflowing.
qint64 addStatedSize(qint64 progress, qint64 statedSize)
{
    qint64 sum = 0;
    if (!__builtin_add_overflow(progress, statedSize, &sum))
        return sum;
    return statedSize > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}
} // namespace

const int ProgressPacer::intervalMs = 5;

ProgressPacer::ProgressPacer(Report report) : report(std::move(report)) {}

void ProgressPacer::advance(qint64 bytes)
{
    progress = addStatedSize(progress, bytes);
    unreported = true;
    if (!sinceReport.isValid() || sinceReport.elapsed() >= intervalMs)
        reportNow();
}

void ProgressPacer::finish()
{
    if (unreported)
        reportNow();
}

void ProgressPacer::reportNow()
{
    report(progress);
    unreported = false;
    sinceReport.start();
}
