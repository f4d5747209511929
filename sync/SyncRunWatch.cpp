#include "SyncRunWatch.h"

#include "SyncRun.h"

#include <algorithm>

constexpr std::chrono::seconds SyncRunWatch::defaultSilenceLimit;

SyncRunWatch::SyncRunWatch(SyncRun &run, std::chrono::milliseconds silenceLimit, QObject *parent)
    : QObject(parent), run(run), silenceLimit(silenceLimit)
{
    // A silent run ends at most a tenth of the limit (and a second) late.
    timer.setInterval(std::clamp<std::chrono::milliseconds>(
        silenceLimit / 10, std::chrono::milliseconds(10), std::chrono::seconds(1)));
    connect(&timer, &QTimer::timeout, this, &SyncRunWatch::checkSilence);
    timer.start();
}

void SyncRunWatch::phoneFinished()
{
    if (run.isSyncing())
        endRun();
}

void SyncRunWatch::endRun()
{
    const bool wasSyncing = run.isSyncing();
    run.clearSyncMap();
    if (wasSyncing)
        emit runEnded();
}

// The lock goes first: it must not wait behind the message about the phone.
void SyncRunWatch::checkSilence()
{
    if (!run.isSyncing() || run.silentMs() < silenceLimit.count())
        return;
    run.clearSyncMap();
    emit runEnded();
    emit runAbandoned();
}
