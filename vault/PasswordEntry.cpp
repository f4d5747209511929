#include "PasswordEntry.h"

const QString PasswordEntry::suffix = QStringLiteral("pass");

QString PasswordEntry::tag()
{
    return QLatin1Char('[') + suffix + QLatin1Char(']');
}

PasswordEntry PasswordEntry::fromContent(const QString &content)
{
    const QString passTag = tag();
    const int last = content.lastIndexOf(passTag);
    if (last < 0)
        return {};
    const int descriptionStart = last + passTag.size();
    return {content.left(descriptionStart).remove(passTag), content.mid(descriptionStart)};
}

QString PasswordEntry::toContent() const
{
    const QString passTag = tag();
    return passTag + password + passTag + description;
}

QString PasswordEntry::itemName(const QString &title)
{
    return title + QLatin1Char('.') + suffix;
}

QString PasswordEntry::titleOf(const QString &itemName)
{
    const QString ending = QLatin1Char('.') + suffix;
    return itemName.endsWith(ending) ? itemName.chopped(ending.size()) : itemName;
}
