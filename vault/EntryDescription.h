#ifndef ENTRYDESCRIPTION_H
#define ENTRYDESCRIPTION_H

#include <QString>

// What another password safe keeps beside a password, as readable lines of an entry's
// description: "账号：…", "网址：…", "分组：…", "两步验证密钥：…" and last "备注：…", whose
// text may span lines. Empty parts have no line, and notes alone go without their label, so
// that a description typed in the editor is read back as it was written.
class EntryDescription
{
public:
    QString username;
    QString url;
    QString group;
    QString totp;
    QString notes;

    // The labels of the one-line parts, as they begin their lines.
    static const QString usernameLabel;
    static const QString urlLabel;
    static const QString groupLabel;
    static const QString totpLabel;

    QString toText() const;
    // Reads the lines toText writes; a description written otherwise is read as notes from
    // its first line that is none of them.
    static EntryDescription fromText(const QString &text);
};

#endif // ENTRYDESCRIPTION_H
