/*
 * Packs a password and its description into one text with a tag before each, splits such a text
 * again, and converts between an entry's title and its item name.
 */
#include "PasswordEntry.h"

const QString PasswordEntry::suffix = QStringLiteral("pass");

QString PasswordEntry::tag()
{
    return QLatin1Char('[') + suffix + QLatin1Char(']');
}

PasswordEntry PasswordEntry::fromContent(const QString &content)
{
    const QString passTag = tag();
    // "[pass]abc[pass]my bank" splits at the second tag: the password is "abc", the description
    // "my bank".
    const int last = content.lastIndexOf(passTag);
    if (last < 0)
        return {};
    return {passwordOf(content), content.mid(last + passTag.size())};
}

QString PasswordEntry::passwordOf(const QString &content)
{
    const QString passTag = tag();
    const int last = content.lastIndexOf(passTag);
    // The part before the last tag still begins with the first one, which remove takes out.
    return last < 0 ? QString() : content.left(last).remove(passTag);
}

// Written into one buffer of its final size, so that no partial copy of the password is let go
// of unzeroed on the way.
QString PasswordEntry::toContent() const
{
    const QString passTag = tag();
    QString content;
    content.reserve(2 * passTag.size() + password.size() + description.size());
    content.append(passTag).append(password).append(passTag).append(description);
    return content;
}

QString PasswordEntry::itemName(const QString &title)
{
    return title + QLatin1Char('.') + suffix;
}

QString PasswordEntry::titleOf(const QString &itemName)
{
    const QString ending = QLatin1Char('.') + suffix;
    // Only one ending goes, and case counts: "a.pass.pass" gives "a.pass", while "a.PASS" stays
    // whole.
    return itemName.endsWith(ending) ? itemName.chopped(ending.size()) : itemName;
}
