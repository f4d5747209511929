#ifndef DESKTOPTRASH_H
#define DESKTOPTRASH_H

#include <QString>

// The desktop's trash, where deleted files can be restored from.
class DesktopTrash
{
public:
    // Whether the user's trash exists or can be made.
    static bool isAvailable();
    // False, with the file left where it was, when the desktop has no trash for it.
    static bool moveToTrash(const QString &file);
};

#endif // DESKTOPTRASH_H
