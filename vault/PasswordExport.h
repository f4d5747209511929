#ifndef PASSWORDEXPORT_H
#define PASSWORDEXPORT_H

#include <QString>

class ItemStore;

// Writes an archive's password entries to a CSV file in Bitwarden's layout, which the other
// safes and the browsers import, and which PasswordImport reads back as the same entries.
class PasswordExport
{
public:
    // The number of entries written; -1 when the file was not written (it is written whole or
    // not at all, readable by its owner only). The entries go to a new file beside path, which
    // replaces path only if path is not a link when it is renamed over it.
    static int write(const ItemStore &store, const QString &path);
};

#endif // PASSWORDEXPORT_H
