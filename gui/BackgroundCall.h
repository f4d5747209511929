#ifndef BACKGROUNDCALL_H
#define BACKGROUNDCALL_H

#include <functional>

// Runs slow work (deriving a key from a passphrase takes about a second) on a thread of its own
// while the calling GUI thread goes on handling events, so that windows repaint and can show
// that something is under way. The caller waits for the work as for a function call.
class BackgroundCall
{
public:
    // Returns once work has ended. False when the program was told to quit meanwhile: the work
    // has ended too, but the caller should not carry on with its outcome.
    static bool run(const std::function<void()> &work);
};

#endif // BACKGROUNDCALL_H
