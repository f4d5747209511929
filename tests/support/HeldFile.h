#ifndef HELDFILE_H
#define HELDFILE_H

#include <QString>

// A file as it was when this was made, found by its identity rather than its name: whether
// this process still holds it open after it was renamed, replaced or removed.
class HeldFile
{
public:
    explicit HeldFile(const QString &path);

    bool exists() const { return found; }
    // True when one of the process's descriptors is open on the file.
    bool isHeld() const;

private:
    bool found = false;
    quint64 device = 0;
    quint64 inode = 0;
};

#endif // HELDFILE_H
