#ifndef SIZETEXT_H
#define SIZETEXT_H

#include <QString>

// A size as the lists show it, in the unit that fits: whole kibibytes below a mebibyte ("0k",
// "1023k"), then mebibytes or gibibytes with one decimal ("1.5M", "2.0G"). Every figure is
// rounded down, so a size is never shown larger than it is.
class SizeText
{
public:
    static QString of(qint64 bytes);
};

#endif // SIZETEXT_H
