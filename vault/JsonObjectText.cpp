/*
 * Parses a JSON object in two passes: a strict recursive-descent check of the whole text, then
 * Qt's parser, which builds the result only when the check passed. The check adds what Qt does not
 * report, a key repeated within one object. Its methods share one cursor, at, which moves forward
 * only; a failing method leaves it where it stopped, so a false must end the whole check.
 */
#include "JsonObjectText.h"

#include <QJsonDocument>
#include <QSet>
#include <QString>

namespace {
// Qt's own limit: deeper text is refused by its parser as well.
constexpr int MaxDepth = 1024;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

QJsonObject JsonObjectText::parse(const QByteArray &text, bool *ok)
{
    QJsonObject result;
    bool parsed = JsonObjectText(text).wholeTextIsObject();
    if (parsed) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        parsed = error.error == QJsonParseError::NoError && document.isObject();
        if (parsed)
            result = document.object();
    }
    // An empty object is returned both for a failure and for the text {}, so only ok tells them
    // apart.
    if (ok)
        *ok = parsed;
    return result;
}

bool JsonObjectText::wholeTextIsObject()
{
    skipSpace();
    if (peek() != '{' || !value(0))
        return false;
    skipSpace();
    return at == text.size();
}

bool JsonObjectText::value(int depth)
{
    // The outermost object is checked at depth 0 and each container adds one, which bounds the
    // recursion: a value inside 1024 containers passes, one inside 1025 is refused.
    if (depth > MaxDepth)
        return false;
    skipSpace();
    switch (peek()) {
    case '{':
        return object(depth + 1);
    case '[':
        return array(depth + 1);
    case '"':
        return string(nullptr);
    case 't':
        return literal("true");
    case 'f':
        return literal("false");
    case 'n':
        return literal("null");
    default:
        return number();
    }
}

bool JsonObjectText::object(int depth)
{
    take('{');
    skipSpace();
    if (take('}'))
        return true;
    // Keys are compared as Qt will store them, so that two spellings of one key count as one.
    QSet<QByteArray> keys;
    // A comma demands another member, so {"a":1,} fails where string() finds the closing brace.
    do {
        skipSpace();
        QString key;
        if (!string(&key))
            return false;
        const QByteArray stored = key.toUtf8();
        if (keys.contains(stored))
            return false;
        keys.insert(stored);
        skipSpace();
        if (!take(':') || !value(depth))
            return false;
        skipSpace();
    } while (take(','));
    return take('}');
}

bool JsonObjectText::array(int depth)
{
    take('[');
    skipSpace();
    if (take(']'))
        return true;
    do {
        if (!value(depth))
            return false;
        skipSpace();
    } while (take(','));
    return take(']');
}

bool JsonObjectText::string(QString *decoded)
{
    if (!take('"'))
        return false;
    int runStart = at;
    while (at < text.size()) {
        const char c = text.at(at);
        if (c == '"' || c == '\\') {
            // Neither a quote nor a backslash byte occurs inside a multi-byte UTF-8 character, so
            // a run cut here decodes whole.
            if (decoded)
                decoded->append(QString::fromUtf8(text.constData() + runStart, at - runStart));
            ++at;
            if (c == '"')
                return true;
            if (!escape(decoded))
                return false;
            // The next run starts after the escape, whose decoded character is already appended.
            runStart = at;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // The cast matters where char is signed: without it, bytes from 0x80 up would be
            // negative and refused as control characters.
            return false;
        } else {
            ++at;
        }
    }
    return false;
}

bool JsonObjectText::escape(QString *decoded)
{
    // The two tables pair up by index: n and the newline are both at 5.
    static const QByteArray simple("\"\\/bfnrt");
    static const QByteArray meaning("\"\\/\b\f\n\r\t");
    const int index = simple.indexOf(peek());
    if (peek() != '\0' && index >= 0) {
        if (decoded)
            decoded->append(QLatin1Char(meaning.at(index)));
        ++at;
        return true;
    }
    if (!take('u') || at + 4 > text.size())
        return false;
    int unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexValue(text.at(at++));
        if (digit < 0)
            return false;
        // The digits 0041 give 0, 0, 4, then 65, the letter A.
        unit = unit * 16 + digit;
    }
    if (decoded)
        decoded->append(QChar(static_cast<ushort>(unit)));
    return true;
}

bool JsonObjectText::number()
{
    take('-');
    // A leading zero stands alone: in 01 the number ends after 0, and the caller fails on the 1
    // left over.
    if (!take('0') && !digits())
        return false;
    if (take('.') && !digits())
        return false;
    if (take('e') || take('E')) {
        if (!take('+'))
            take('-');
        return digits();
    }
    return true;
}

bool JsonObjectText::digits()
{
    const int start = at;
    while (isDigit(peek()))
        ++at;
    return at > start;
}

bool JsonObjectText::literal(const char *word)
{
    for (; *word; ++word) {
        if (!take(*word))
            return false;
    }
    return true;
}

void JsonObjectText::skipSpace()
{
    while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')
        ++at;
}

bool JsonObjectText::take(char c)
{
    if (c == '\0' || peek() != c)
        return false;
    ++at;
    return true;
}
