#ifndef DESKTOPTRASH_H
#define DESKTOPTRASH_H

#include <QString>

// The desktop's trash, where deleted files can be restored from.
class DesktopTrash
{
public:
    // False, with the file left where it was, when the desktop has no trash for it.
    static bool moveToTrash(const QString &file);

private:
    static bool homeTrashUsable();
};

#endif // DESKTOPTRASH_H
