#ifndef MUTEXLOCKER_H
#define MUTEXLOCKER_H

#include <QMutex>

#if defined(__SANITIZE_THREAD__)
#define BRISALLO_ANNOTATE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BRISALLO_ANNOTATE_TSAN 1
#endif
#endif
#ifdef BRISALLO_ANNOTATE_TSAN
#include <sanitizer/tsan_interface.h>
#endif

// Holds a QMutex for one scope, like QMutexLocker. Under ThreadSanitizer it also reports the
// hand-over: Debian's Qt is not instrumented, so a lock that waited in QMutex's contended
// path (inside the Qt library) would look unsynchronised and every such access a race.
class MutexLocker
{
public:
    explicit MutexLocker(QMutex *mutex) : m_mutex(mutex)
    {
        m_mutex->lock();
#ifdef BRISALLO_ANNOTATE_TSAN
        __tsan_acquire(m_mutex);
#endif
    }
    ~MutexLocker()
    {
#ifdef BRISALLO_ANNOTATE_TSAN
        __tsan_release(m_mutex);
#endif
        m_mutex->unlock();
    }
    MutexLocker(const MutexLocker &) = delete;
    MutexLocker &operator=(const MutexLocker &) = delete;

private:
    QMutex *m_mutex;
};

#endif // MUTEXLOCKER_H
