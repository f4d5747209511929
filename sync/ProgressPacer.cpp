#include "ProgressPacer.h"

#include <utility>

const int ProgressPacer::intervalMs = 5;

ProgressPacer::ProgressPacer(Report report) : report(std::move(report)) {}

void ProgressPacer::advance(qint64 bytes)
{
    progress += bytes;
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
