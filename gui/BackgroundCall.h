#ifndef BACKGROUNDCALL_H
#define BACKGROUNDCALL_H

#include <QObject>
#include <functional>

// Runs slow work (deriving a key from a passphrase takes about a second) on a thread of its own
// while the calling GUI thread goes on handling events, so that windows repaint and can show
// that something is under way. The caller waits for the work as for a function call.
class BackgroundCall : public QObject
{
    Q_OBJECT

public:
    // Returns once work has ended. False when the program was told to quit meanwhile: the work
    // has ended too, but the caller should not carry on with its outcome.
    static bool run(const std::function<void()> &work);

signals:
    // Emitted on the worker thread. The queued connection that answers it is made on the
    // calling thread, so nothing the worker creates is touched by the caller before the join.
    void workEnded();

private:
    BackgroundCall() = default;
};

#endif // BACKGROUNDCALL_H
