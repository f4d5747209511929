#ifndef JSONOBJECTTEXT_H
#define JSONOBJECTTEXT_H

#include <QByteArray>
#include <QJsonObject>

// Reads a JSON object that arrives from the network. Qt 5.15's parser leaks the earlier value
// of a repeated key when that value is an object or an array, so text is first walked here and
// handed to Qt only when it is well-formed and no object in it repeats a key. A repeated key is
// ambiguous anyway: the text is refused.
class JsonObjectText
{
public:
    // The object text holds; ok (when given) says whether text was one such object.
    static QJsonObject parse(const QByteArray &text, bool *ok = nullptr);

private:
    explicit JsonObjectText(const QByteArray &text) : text(text) {}

    bool wholeTextIsObject();
    bool value(int depth);
    bool object(int depth);
    bool array(int depth);
    bool string(QString *decoded);
    bool escape(QString *decoded);
    bool number();
    bool literal(const char *word);
    bool digits();
    void skipSpace();
    bool take(char c);
    char peek() const { return at < text.size() ? text.at(at) : '\0'; }

    const QByteArray &text;
    int at = 0;
};

#endif // JSONOBJECTTEXT_H
