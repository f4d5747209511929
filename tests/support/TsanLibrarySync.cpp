// ThreadSanitizer builds only. Qt, gRPC and Abseil are not instrumented, so the sanitizer does
// not see their locks order anything: it would report every QMutex-guarded access made from two
// threads, and every object that gRPC hands from one thread to another. These definitions take
// the place of the libraries' exported lock functions, call the libraries' own ones, and tell
// the sanitizer about each acquire and release, so that the lock discipline is checked for real.
#include <QMutex>
#include <absl/synchronization/mutex.h>
#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

namespace {
template <typename Function> Function libraryFunction(const char *symbol)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, symbol));
}

using LockFunction = void (*)(void *);
using TryLockFunction = bool (*)(void *);
} // namespace

// Each wrapper looks its library function up once, under its own static.
#define ACQUIRE_AFTER(symbol)                                                                      \
    static const auto real = libraryFunction<LockFunction>(symbol);                                \
    real(this);                                                                                    \
    __tsan_acquire(this)

#define ACQUIRE_AFTER_SUCCESS(symbol)                                                              \
    static const auto real = libraryFunction<TryLockFunction>(symbol);                             \
    const bool locked = real(this);                                                                \
    if (locked)                                                                                    \
        __tsan_acquire(this);                                                                      \
    return locked

#define RELEASE_BEFORE(symbol)                                                                     \
    static const auto real = libraryFunction<LockFunction>(symbol);                                \
    __tsan_release(this);                                                                          \
    real(this)

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    ACQUIRE_AFTER("_ZN6QMutex4lockEv");
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = libraryFunction<bool (*)(void *, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = real(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QMutex::unlock() noexcept
{
    RELEASE_BEFORE("_ZN6QMutex6unlockEv");
}

namespace absl {
ABSL_NAMESPACE_BEGIN

void Mutex::Lock()
{
    ACQUIRE_AFTER("_ZN4absl7debian35Mutex4LockEv");
}

void Mutex::ReaderLock()
{
    ACQUIRE_AFTER("_ZN4absl7debian35Mutex10ReaderLockEv");
}

bool Mutex::TryLock()
{
    ACQUIRE_AFTER_SUCCESS("_ZN4absl7debian35Mutex7TryLockEv");
}

bool Mutex::ReaderTryLock()
{
    ACQUIRE_AFTER_SUCCESS("_ZN4absl7debian35Mutex13ReaderTryLockEv");
}

void Mutex::Unlock()
{
    RELEASE_BEFORE("_ZN4absl7debian35Mutex6UnlockEv");
}

void Mutex::ReaderUnlock()
{
    RELEASE_BEFORE("_ZN4absl7debian35Mutex12ReaderUnlockEv");
}

// A wait releases the mutex and holds it again on return.
void CondVar::Wait(Mutex *mu)
{
    static const auto real =
        libraryFunction<void (*)(CondVar *, Mutex *)>("_ZN4absl7debian37CondVar4WaitEPNS0_5MutexE");
    __tsan_release(mu);
    real(this, mu);
    __tsan_acquire(mu);
}

bool CondVar::WaitWithTimeout(Mutex *mu, Duration timeout)
{
    static const auto real = libraryFunction<bool (*)(CondVar *, Mutex *, Duration)>(
        "_ZN4absl7debian37CondVar15WaitWithTimeoutEPNS0_5MutexENS0_8DurationE");
    __tsan_release(mu);
    const bool timedOut = real(this, mu, timeout);
    __tsan_acquire(mu);
    return timedOut;
}

bool CondVar::WaitWithDeadline(Mutex *mu, Time deadline)
{
    static const auto real = libraryFunction<bool (*)(CondVar *, Mutex *, Time)>(
        "_ZN4absl7debian37CondVar16WaitWithDeadlineEPNS0_5MutexENS0_4TimeE");
    __tsan_release(mu);
    const bool timedOut = real(this, mu, deadline);
    __tsan_acquire(mu);
    return timedOut;
}

ABSL_NAMESPACE_END
} // namespace absl
