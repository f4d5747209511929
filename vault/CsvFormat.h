#ifndef CSVFORMAT_H
#define CSVFORMAT_H

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

// The CSV layout of another password safe's or a browser's export, told by its header row:
// which columns hold the parts of an entry.
class CsvFormat
{
public:
    enum Part
    {
        Title,
        Username,
        Password,
        Url,
        Notes,
        Group,
        Totp,
        PartCount
    };

    QString name;
    // The header names, in lower case, that tell the format; every one must be present.
    QStringList required;
    // The column of each part, in lower case; empty for a part the format does not have.
    QStringList columns;

    // The known formats, the most particular first.
    static const QList<CsvFormat> &known();
    // The format whose required columns the header has; null when none.
    static const CsvFormat *recognise(const QStringList &header);
    // Each format's name and required columns, one a line, for the user.
    static QString expectedColumns();
    // The header's index of each part; -1 for a part it does not hold.
    QVector<int> partIndexes(const QStringList &header) const;
    // The layout exports are written in.
    static const CsvFormat &bitwarden();
    // Bitwarden's full header row, in order.
    static QStringList bitwardenHeader();
};

#endif // CSVFORMAT_H
