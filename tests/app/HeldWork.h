#ifndef HELDWORK_H
#define HELDWORK_H

#include <QSemaphore>
#include <QTimer>
#include <atomic>
#include <functional>

// Shows that a dialog's slow check runs off the GUI thread: the check (hold(), on whatever
// thread runs it) waits until the GUI thread has looked at the dialog meanwhile. Work run on the
// GUI thread would leave nobody to look: it waits out a deadline instead, and looked() says so.
class HeldWork
{
public:
    // look runs on the GUI thread while the work is held.
    explicit HeldWork(std::function<void()> look);

    // Called by the work: waits until look has run, or until the deadline.
    void hold();
    bool looked() const { return m_looked; }
    bool heldOffGuiThread() const { return m_offGuiThread; }

private:
    void lookIfHeld();

    std::function<void()> m_look;
    QSemaphore m_held;
    QSemaphore m_released;
    QTimer m_poll;
    bool m_looked = false;
    std::atomic<bool> m_offGuiThread{false};
};

#endif // HELDWORK_H
