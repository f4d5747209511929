#include "DescriptionFields.h"

#include "EntryDescription.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

namespace {
const QChar lineFeed = QLatin1Char('\n');
const QString crLf = QStringLiteral("\r\n");
const int notLabelled = -2;

QString oneLine(const QString &value)
{
    QString line = value;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(lineFeed, QLatin1Char(' '));
    return line.trimmed();
}
} // namespace

// Every label of a labelled line, in the order the import writes them.
const int DescriptionFields::writtenOrder[] = {Username, Url, groupOrder, TwoStepSecret};

DescriptionFields::DescriptionFields(const QString &description)
{
    parse(description);
}

QString DescriptionFields::labelOf(int order)
{
    switch (order) {
    case Username:
        return EntryDescription::usernameLabel;
    case Url:
        return EntryDescription::urlLabel;
    case TwoStepSecret:
        return EntryDescription::totpLabel;
    default:
        return EntryDescription::groupLabel;
    }
}

int DescriptionFields::orderOf(const QString &line)
{
    for (const int order : writtenOrder) {
        if (line.startsWith(labelOf(order)))
            return order;
    }
    return notLabelled;
}

int DescriptionFields::rankOf(int order)
{
    return int(std::find(std::begin(writtenOrder), std::end(writtenOrder), order) -
               std::begin(writtenOrder));
}

int DescriptionFields::lineOf(int order) const
{
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].order == order)
            return i;
    }
    return -1;
}

// The labelled lines at the head, each label once: a repeated label, like any other line,
// begins the rest.
void DescriptionFields::parse(const QString &description)
{
    lineEnding = description.contains(crLf) ? crLf : QString(lineFeed);
    endsWithoutLineEnd = !description.endsWith(lineFeed);
    int from = 0;
    while (from < description.size()) {
        const int feed = description.indexOf(lineFeed, from);
        const int end = feed < 0 ? description.size() : feed;
        Line line{notLabelled, description.mid(from, end - from), QString()};
        if (feed >= 0)
            line.ending = line.text.endsWith(QLatin1Char('\r')) ? crLf : QString(lineFeed);
        if (line.ending == crLf)
            line.text.chop(1);
        line.order = orderOf(line.text);
        if (line.order == notLabelled || lineOf(line.order) >= 0)
            break;
        lines.append(line);
        from = end + 1;
    }
    tail = description.mid(from);
}

QString DescriptionFields::value(Field field) const
{
    const int line = lineOf(field);
    return line < 0 ? QString() : lines[line].text.mid(labelOf(field).size()).trimmed();
}

void DescriptionFields::setValue(Field field, const QString &value)
{
    if (value.trimmed() == this->value(field))
        return;
    const QString newValue = oneLine(value);
    const int line = lineOf(field);
    if (line < 0)
        addLine(field, newValue);
    else if (newValue.isEmpty())
        lines.removeAt(line);
    else
        lines[line].text = labelOf(field) + newValue;
}

// Before the first labelled line that the import writes after it.
void DescriptionFields::addLine(Field field, const QString &value)
{
    const auto after = std::find_if(lines.begin(), lines.end(), [field](const Line &line) {
        return rankOf(line.order) > rankOf(field);
    });
    lines.insert(after, Line{field, labelOf(field) + value, QString()});
}

// A line end is the rest's only when more of the rest follows it: where a "分组：" line ends
// the description, whether a line end follows depends on the fields' lines after it.
QString DescriptionFields::rest() const
{
    QStringList parts;
    for (const Line &line : lines) {
        if (line.order == groupOrder)
            parts << line.text << line.ending;
    }
    if (tail.isEmpty() && !parts.isEmpty())
        parts.removeLast();
    return parts.join(QString()) + tail;
}

void DescriptionFields::setRest(const QString &rest)
{
    if (rest == this->rest())
        return;
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const Line &line) { return line.order == groupOrder; }),
                lines.end());
    tail = rest;
}

// Lines keep their own ends; a line that has become the last one ends as the description did.
QString DescriptionFields::text() const
{
    QString text;
    for (int i = 0; i < lines.size(); ++i) {
        const bool last = i == lines.size() - 1 && tail.isEmpty();
        QString ending = lines[i].ending;
        // A carriage return the line ends with stays its own: a line feed alone after it
        // would make the two a line end.
        if (ending.isEmpty())
            ending = lines[i].text.endsWith(QLatin1Char('\r')) ? crLf : lineEnding;
        if (last && endsWithoutLineEnd)
            ending.clear();
        text += lines[i].text + ending;
    }
    return text + tail;
}

QUrl DescriptionFields::webAddress(const QString &address)
{
    const QUrl url = QUrl::fromUserInput(address.trimmed());
    const bool web =
        url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    return url.isValid() && web && !url.host().isEmpty() ? url : QUrl();
}
