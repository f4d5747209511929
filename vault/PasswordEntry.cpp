#include "PasswordEntry.h"

#include "CommonUtils.h"

QString PasswordEntry::tag()
{
    return QLatin1Char('[') + CommonUtils::passwordSuffix + QLatin1Char(']');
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
    return title + QLatin1Char('.') + CommonUtils::passwordSuffix;
}

QString PasswordEntry::titleOf(const QString &itemName)
{
    const QString suffix = QLatin1Char('.') + CommonUtils::passwordSuffix;
    return itemName.endsWith(suffix) ? itemName.chopped(suffix.size()) : itemName;
}
