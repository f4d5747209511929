/*
 * Two semaphores pass the turn: hold() signals from the work and waits, while a timer on the GUI
 * thread polls, runs the look and lets the work go on.
 */
#include "HeldWork.h"

#include <QCoreApplication>
#include <QThread>
#include <utility>

namespace {
constexpr int pollMs = 10;
// Only a broken test waits this long.
constexpr int deadlineMs = 30000;
} // namespace

HeldWork::HeldWork(std::function<void()> look) : m_look(std::move(look))
{
    QObject::connect(&m_poll, &QTimer::timeout, [this] { lookIfHeld(); });
    m_poll.start(pollMs);
}

void HeldWork::hold()
{
    m_offGuiThread = QThread::currentThread() != QCoreApplication::instance()->thread();
    m_held.release();
    m_released.tryAcquire(1, deadlineMs);
}

void HeldWork::lookIfHeld()
{
    // Never waits, or the dialog would freeze.
    if (!m_held.tryAcquire())
        return;
    m_look();
    m_looked = true;
    m_released.release();
}
