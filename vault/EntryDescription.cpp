/*
 * Turns the five parts into labelled text and back. Both directions walk lineParts, which pairs
 * each label with its member, so a new one-line part needs an entry there. toText writes in table
 * order, while fromText takes the labelled lines in any order and leaves everything from the first
 * other line on as notes.
 */
#include "EntryDescription.h"

#include <QStringList>

#include <utility>

// The labels stay above lineParts, which copies them during initialisation, in order of
// definition.
const QString EntryDescription::usernameLabel = QStringLiteral("账号：");
const QString EntryDescription::urlLabel = QStringLiteral("网址：");
const QString EntryDescription::groupLabel = QStringLiteral("分组：");
const QString EntryDescription::totpLabel = QStringLiteral("两步验证密钥：");

namespace {
const QString notesLabel = QStringLiteral("备注：");

// The one-line parts in the order they are written.
std::pair<QString, QString EntryDescription::*> const lineParts[] = {
    {EntryDescription::usernameLabel, &EntryDescription::username},
    {EntryDescription::urlLabel, &EntryDescription::url},
    {EntryDescription::groupLabel, &EntryDescription::group},
    {EntryDescription::totpLabel, &EntryDescription::totp}};

// Notes that begin like a labelled line keep their label, so as not to be read as that line.
bool startsWithLabel(const QString &text)
{
    for (const auto &linePart : lineParts) {
        if (text.startsWith(linePart.first))
            return true;
    }
    return text.startsWith(notesLabel);
}
} // namespace

QString EntryDescription::toText() const
{
    QStringList lines;
    for (const auto &[label, part] : lineParts) {
        if (!(this->*part).isEmpty())
            lines << label + this->*part;
    }
    // Notes "账号：x" alone are written as "备注：账号：x"; bare, they would come back as the user name.
    if (!notes.isEmpty())
        lines << (lines.isEmpty() && !startsWithLabel(notes) ? notes : notesLabel + notes);
    return lines.join(QLatin1Char('\n'));
}

EntryDescription EntryDescription::fromText(const QString &text)
{
    EntryDescription description;
    int from = 0;
    while (from < text.size()) {
        const int feed = text.indexOf(QLatin1Char('\n'), from);
        const int end = feed < 0 ? text.size() : feed;
        const QStringRef line = text.midRef(from, end - from);
        bool known = false;
        for (const auto &[label, part] : lineParts) {
            // A part already filled is not overwritten: "账号：a", then "账号：b", gives username "a"
            // and notes "账号：b".
            if (line.startsWith(label) && (description.*part).isEmpty()) {
                description.*part = line.mid(label.size()).toString();
                known = true;
                break;
            }
        }
        if (!known)
            break;
        // Without a final line feed this passes the end: "网址：x" has size 4, from becomes 5, and
        // mid gives empty notes.
        from = end + 1;
    }
    const QString rest = text.mid(from);
    description.notes = rest.startsWith(notesLabel) ? rest.mid(notesLabel.size()) : rest;
    return description;
}
