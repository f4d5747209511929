/*
 * Asks the kernel to shut two routes to the process's memory and reports whether both requests
 * succeeded.
 */
#include "ProcessProtection.h"

#include <QtGlobal>

#include <sys/prctl.h>
#include <sys/resource.h>

bool ProcessProtection::keepMemoryPrivate()
{
    const rlimit noCore{0, 0};
    const bool coreOff = ::setrlimit(RLIMIT_CORE, &noCore) == 0;
    const bool undumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    // Both calls have already run here, so one failing does not skip the other.
    if (!coreOff || !undumpable)
        qWarning("Brisallo: core files or debugger access could not be switched off");
    return coreOff && undumpable;
}
