/*
 * Measures the time since the last user input with an elapsed timer, and uses a single-shot timer
 * only to wake up and look at it. An event filter on the application feeds the first; checkIdle
 * decides whether to wait on or emit idle().
 */
#include "IdleWatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

using namespace std::chrono_literals;

namespace {
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
        return true;
    default:
        return false;
    }
}
} // namespace

IdleWatcher::IdleWatcher(int seconds, QObject *parent)
    : IdleWatcher(std::chrono::seconds(seconds), parent)
{
}

IdleWatcher::IdleWatcher(std::chrono::milliseconds interval, QObject *parent)
    : QObject(parent), interval(interval), timer(new QTimer(this))
{
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &IdleWatcher::checkIdle);
    QCoreApplication::instance()->installEventFilter(this);
    restartCount();
}

void IdleWatcher::setEnabled(bool enable)
{
    enabled = enable;
    if (enabled)
        restartCount();
    else
        timer->stop();
}

// Every event of the program passes here: input only notes the time, and the timer is
// re-armed when it runs out rather than restarted on each mouse movement.
bool IdleWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (enabled && isUserInput(event->type()))
        restartCount();
    // The base class returns false, so the events go on to their receivers.
    return QObject::eventFilter(watched, event);
}

void IdleWatcher::restartCount()
{
    // With no interval the timer is never started, so idle() cannot be emitted.
    if (interval <= 0ms)
        return;
    sinceInput.start();
    if (!timer->isActive())
        timer->start(interval);
}

void IdleWatcher::checkIdle()
{
    // With an interval of 60 s and input at 50 s, the timer runs out at 60 s, finds 10 s elapsed
    // and waits the 50 s left, so idle() comes at 110 s.
    const auto left = interval - std::chrono::milliseconds(sinceInput.elapsed());
    if (left > 0ms)
        timer->start(left);
    else
        emit idle();
}
