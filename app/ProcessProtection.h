#ifndef PROCESSPROTECTION_H
#define PROCESSPROTECTION_H

// While the vault is unlocked the program's memory holds its key and the items shown. A crash
// must not write that memory into a core file, and other programs of the same user must not
// read it through a debugger's access (ptrace).
class ProcessProtection
{
public:
    // Switches core files off for good (soft and hard limit 0) and makes the process
    // undumpable, which also refuses ptrace attachment to anyone without CAP_SYS_PTRACE. False
    // (with a warning) when either could not be done.
    static bool keepMemoryPrivate();
};

#endif // PROCESSPROTECTION_H
