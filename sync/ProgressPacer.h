#ifndef PROGRESSPACER_H
#define PROGRESSPACER_H

#include <QElapsedTimer>
#include <QtGlobal>
#include <functional>

// Paces the progress reports of one transfer: the first block is reported at once, later ones
// at most once per interval, and finish() reports the total if it has not been reported yet.
// One queued signal per 1 KiB block would flood the window's event queue and slow the
// transfer itself; the figures shown stay the same.
class ProgressPacer
{
public:
    using Report = std::function<void(qint64 progress)>;
    static const int intervalMs;

    explicit ProgressPacer(Report report);

    void advance(qint64 bytes);
    void finish();

private:
    void reportNow();

    Report report;
    QElapsedTimer sinceReport;
    qint64 progress = 0;
    bool unreported = false;
};

#endif // PROGRESSPACER_H
