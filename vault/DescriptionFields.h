#ifndef DESCRIPTIONFIELDS_H
#define DESCRIPTIONFIELDS_H

#include <QString>
#include <QUrl>
#include <QVector>

// The user name, address and two-step secret of a password entry, kept where the phone and
// earlier versions keep them: as labelled lines ("账号：…", "网址：…", "两步验证密钥：…") at
// the head of the description, in any order and among a "分组：…" line, each label once, as
// EntryDescription reads them. The rest of the description is everything else, in its order.
// Only what is changed is rewritten: a description keeps every character of what was not
// changed, its line ends and spaces included.
class DescriptionFields
{
public:
    enum Field
    {
        Username,
        Url,
        TwoStepSecret
    };

    explicit DescriptionFields(const QString &description = QString());

    // The value without the spaces around it; empty when the description has no such line.
    QString value(Field field) const;
    // Unchanged values leave the line as it is; an empty one removes it, and a field the
    // description lacks gets a line of its own among the labelled ones. A value is one line:
    // line breaks in it become spaces.
    void setValue(Field field, const QString &value);
    // The description without the fields' lines.
    QString rest() const;
    // A different rest follows the fields' lines in place of the old one.
    void setRest(const QString &rest);
    // The description with the changes.
    QString text() const;

    // The address as a link to open in a browser when it is a web address (http or https,
    // the scheme taken as http when missing); otherwise an invalid URL.
    static QUrl webAddress(const QString &address);

private:
    struct Line
    {
        int order; // of the label among the labelled lines: a Field or groupOrder
        QString text;
        QString ending; // "\n", "\r\n", or empty for the description's last line
    };
    static constexpr int groupOrder = -1;

    static const int writtenOrder[4];
    static QString labelOf(int order);
    // The order of the line's label; notLabelled for other lines.
    static int orderOf(const QString &line);
    static int rankOf(int order);
    int lineOf(int order) const;
    void parse(const QString &description);
    void addLine(Field field, const QString &value);

    QVector<Line> lines;
    QString tail;
    // For new lines: the description's own line end.
    QString lineEnding;
    bool endsWithoutLineEnd = true;
};

#endif // DESCRIPTIONFIELDS_H
