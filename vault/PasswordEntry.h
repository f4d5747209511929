#ifndef PASSWORDENTRY_H
#define PASSWORDENTRY_H

#include <QString>

// A password entry's secret and description, and how both are packed into one item content:
// the pass tag, the password, the pass tag again, the description. There are no other
// separators and no escaping, so reading splits at the last tag and drops every tag before it.
class PasswordEntry
{
public:
    // "pass", the suffix of an entry's item name.
    static const QString suffix;
    // "[pass]", made from the same word as the entry's name suffix.
    static QString tag();

    // Contents without a tag give an empty entry.
    static PasswordEntry fromContent(const QString &content);
    // The password fromContent reads, without a copy of the description.
    static QString passwordOf(const QString &content);
    QString toContent() const;

    // An entry's item name: its title and ".pass".
    static QString itemName(const QString &title);
    // The title an item name stands for: the name without its trailing ".pass".
    static QString titleOf(const QString &itemName);

    QString password;
    QString description;
};

#endif // PASSWORDENTRY_H
