/*
 * Keeps the desktop's account of one sync run: which planned transfers are still open and which
 * failed. Starting a run copies the plan; the service's reports then settle its entries one by
 * one. The phone's last poll, the desktop or the silence timer ends the run, and all three go
 * through finish(), which reports whatever is still open as failed.
 */
#include "SyncRunWatch.h"

#include "ServerService.h"
#include "SyncPlan.h"
#include "SyncRun.h"

#include <algorithm>

constexpr std::chrono::seconds SyncRunWatch::defaultSilenceLimit;

// With the default limit of 60 s a tenth would be 6 s, so the timer ticks every second; a limit of
// 500 ms gives a tick of 50 ms.
SyncRunWatch::SyncRunWatch(SyncRun &run, std::chrono::milliseconds silenceLimit, QObject *parent)
    : QObject(parent), run(run), silenceLimit(silenceLimit)
{
    // A silent run ends at most a tenth of the limit (and a second) late.
    timer.setInterval(std::clamp<std::chrono::milliseconds>(
        silenceLimit / 10, std::chrono::milliseconds(10), std::chrono::seconds(1)));
    connect(&timer, &QTimer::timeout, this, &SyncRunWatch::checkSilence);
    timer.start();
}

void SyncRunWatch::startRun(const SyncPlan &plan, const QString &phoneHost)
{
    // Must come first: the old run's report still needs the names and failures that are replaced
    // below.
    endRun();
    run.clearSyncMap();
    unsettled = plan.operations();
    names = plan.names();
    failed.clear();
    transfers = unsettled.size();
    for (auto it = unsettled.cbegin(); it != unsettled.cend(); ++it)
        run.setSyncOperation(it.key(), it.value());
    // Started only once its operations are set, because a poll that finds a running sync with
    // nothing to hand out announces its end.
    run.start(phoneHost);
    emit transfersDone(0, transfers);
}

bool SyncRunWatch::isRunning() const
{
    return run.isSyncing();
}

void SyncRunWatch::follow(const ServerService &server)
{
    connect(&server, &ServerService::syncFinished, this, &SyncRunWatch::phoneFinished);
    connect(&server, &ServerService::progressSync, this, &SyncRunWatch::transferProgressed);
    connect(&server, &ServerService::archivePlaced, this, &SyncRunWatch::archivePlaced);
    connect(&server, &ServerService::archiveSent, this, &SyncRunWatch::archiveSent);
    connect(&server, &ServerService::uploadFailed, this, &SyncRunWatch::uploadFailed);
    connect(&server, &ServerService::downloadFailed, this, &SyncRunWatch::downloadFailed);
}

void SyncRunWatch::phoneFinished()
{
    if (run.isSyncing())
        finish(false);
}

void SyncRunWatch::endRun()
{
    // With no run going, the map is still cleared but no signal is emitted.
    if (run.isSyncing())
        finish(false);
    else
        run.clearSyncMap();
}

// Reports of a run that has ended, or of one this owner did not start, count for nothing.
void SyncRunWatch::transferProgressed(qlonglong progress, const QString &fileName,
                                      int syncOperation)
{
    if (run.isSyncing())
        emit progressed(progress, fileName, syncOperation);
}

void SyncRunWatch::archivePlaced(const QString &fileName)
{
    settle(fileName, SyncOperation::PhoneToPc, true);
}

void SyncRunWatch::archiveSent(const QString &fileName)
{
    settle(fileName, SyncOperation::PcToPhone, true);
}

void SyncRunWatch::uploadFailed(const QString &fileName)
{
    settle(fileName, SyncOperation::PhoneToPc, false);
}

void SyncRunWatch::downloadFailed(const QString &fileName)
{
    settle(fileName, SyncOperation::PcToPhone, false);
}

void SyncRunWatch::settle(const QString &fileName, SyncOperation operation, bool succeeded)
{
    // The direction must match as well: a failed download does not settle a file planned as an
    // upload.
    if (!run.isSyncing() || unsettled.value(fileName) != operation)
        return;
    unsettled.remove(fileName);
    if (!succeeded)
        failed << names.value(fileName, fileName);
    // Failures count as done too: with 5 planned and 3 still open, this reports 2 of 5.
    emit transfersDone(transfers - unsettled.size(), transfers);
}

// What was refused, cut off or never happened failed: it is still unsettled at the end.
void SyncRunWatch::finish(bool phoneSilent)
{
    run.clearSyncMap();
    for (auto it = unsettled.cbegin(); it != unsettled.cend(); ++it)
        failed << names.value(it.key(), it.key());
    unsettled.clear();
    // The list is copied and the members are emptied before the signals, so a directly connected
    // slot can start the next run without changing this report.
    const QStringList report = failed;
    failed.clear();
    emit runEnded();
    emit runReported(report, phoneSilent);
}

void SyncRunWatch::checkSilence()
{
    if (run.isSyncing() && run.silentMs() >= silenceLimit.count())
        finish(true);
}
