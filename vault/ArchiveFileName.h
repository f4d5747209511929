#ifndef ARCHIVEFILENAME_H
#define ARCHIVEFILENAME_H

#include <QString>

// The names of archive files in the vault folder: new ones are made up, and names that come
// from elsewhere are cut down to their last component before they name a file.
class ArchiveFileName
{
public:
    // 32 hexadecimal digits and ".dat", unlike any name made before.
    static QString fresh();
    // The part after the last "/" or "\\"; the whole text when it has neither.
    static QString finalPathComponent(const QString &name);
};

#endif // ARCHIVEFILENAME_H
