#ifndef ENTRYSEARCHTEXT_H
#define ENTRYSEARCHTEXT_H

#include <QString>

// What the search field finds a password entry by beside its title: the user name, the
// address and the notes of its description, one a line. Never the password, and never a
// two-step secret, wherever in the description it stands.
class EntrySearchText
{
public:
    // From an entry's item content, as the archive holds it.
    static QString of(const QString &content);
};

#endif // ENTRYSEARCHTEXT_H
