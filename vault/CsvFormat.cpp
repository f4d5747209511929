/*
 * Tells which program wrote a CSV export from its header row and finds where each part of an entry
 * stands. recognise() returns the first known format whose required columns are all there;
 * partIndexes() of that format, given the same header, then yields the positions for reading the
 * records. Both compare names trimmed and in lower case.
 */
#include "CsvFormat.h"

namespace {
QStringList words(const char *text)
{
    // split() keeps empty pieces, and the column lists rely on it: ",username,password,url,,,"
    // gives seven entries, one for each Part, with the missing ones empty.
    return QString::fromLatin1(text).split(QLatin1Char(','));
}

// The columns are given in the order of CsvFormat::Part.
CsvFormat format(const char *name, const char *required, const char *columns)
{
    return {QString::fromLatin1(name), words(required), words(columns)};
}

// Keeps the number and order of the names, so an index found here also holds for the original
// header.
QStringList normalised(const QStringList &header)
{
    QStringList names;
    for (const QString &name : header)
        names << name.trimmed().toLower();
    return names;
}
} // namespace

// A format whose required columns include another's comes before it: LastPass's header holds
// Chrome's, KeePassXC's holds 1Password's.
const QList<CsvFormat> &CsvFormat::known()
{
    static const QList<CsvFormat> formats = {
        format("Bitwarden", "name,login_uri,login_username,login_password",
               "name,login_username,login_password,login_uri,notes,folder,login_totp"),
        format("KeePassXC", "group,title,username,password,url",
               "title,username,password,url,notes,group,totp"),
        format("LastPass", "url,username,password,extra,name,grouping",
               "name,username,password,url,extra,grouping,totp"),
        format("Firefox", "url,username,password,httprealm,formactionorigin",
               ",username,password,url,,,"),
        format("1Password", "title,url,username,password",
               "title,username,password,url,notes,,otpauth"),
        format("Chrome/Edge", "name,url,username,password", "name,username,password,url,note,,"),
    };
    return formats;
}

const CsvFormat &CsvFormat::bitwarden()
{
    // Relies on Bitwarden standing first in known().
    return known().first();
}

QStringList CsvFormat::bitwardenHeader()
{
    // Holds the four columns Bitwarden's format requires, so recognise() accepts this header too.
    return words("folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
                 "login_password,login_totp");
}

const CsvFormat *CsvFormat::recognise(const QStringList &header)
{
    const QStringList names = normalised(header);
    for (const CsvFormat &format : known()) {
        // Column order and additional columns don't matter; one missing required name rules the
        // format out.
        bool all = true;
        for (const QString &column : format.required)
            all = all && names.contains(column);
        if (all)
            return &format;
    }
    return nullptr;
}

QString CsvFormat::expectedColumns()
{
    QStringList lines;
    for (const CsvFormat &format : known())
        lines << format.name + QStringLiteral("：") + format.required.join(QStringLiteral(", "));
    return lines.join(QLatin1Char('\n'));
}

QVector<int> CsvFormat::partIndexes(const QStringList &header) const
{
    const QStringList names = normalised(header);
    QVector<int> indexes;
    // For Chrome's format, the header "name,url,username,password,note" gives 0, 2, 3, 1, 4, -1,
    // -1. The empty test keeps a part the format lacks from matching a header cell without a name.
    for (const QString &column : columns)
        indexes << (column.isEmpty() ? -1 : int(names.indexOf(column)));
    return indexes;
}
