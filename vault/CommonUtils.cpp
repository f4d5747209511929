/*
 * Builds vault paths and file names, converts times and archive kinds to and from their text,
 * sorts files by suffix and makes thumbnails. A time text is read in up to three steps: a quick
 * reader for the exact stored layout, then the general parser, then, in timeFromText() only, a
 * fixed fallback date. The functions keep no state apart from constant word lists.
 */
#include "CommonUtils.h"

#include "BoundedImage.h"
#include "StorageFolders.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QStringList>
#include <QUuid>
#include <algorithm>

// writtenTime() has this layout built into its character positions, so the two must change
// together.
const QString CommonUtils::timePattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString CommonUtils::vaultFolderName = QStringLiteral("data");
const QString CommonUtils::tempFolderName = QStringLiteral("temp");
// Must stay in lower case: fileKindOf() lowers a file's suffix before comparing it with this.
const QString CommonUtils::passwordSuffix = QStringLiteral("pass");

namespace {
const QStringList &archiveKindWords()
{
    // A word's position is its kind number in both directions, so "photo" is 2. Reordering the
    // list or inserting a word would change which kind each word stands for.
    static const QStringList words = {QStringLiteral("password"), QStringLiteral("document"),
                                      QStringLiteral("photo"), QStringLiteral("sound"),
                                      QStringLiteral("other")};
    return words;
}
} // namespace

// Beside the program, unless its folder cannot hold it (StorageFolders).
QString CommonUtils::vaultFolderPath()
{
    return StorageFolders::base() + QLatin1Char('/') + vaultFolderName;
}

QString CommonUtils::vaultFilePath(const QString &fileName)
{
    return vaultFolderPath() + QLatin1Char('/') + fileName;
}

// The user's private runtime folder where there is one (StorageFolders).
QString CommonUtils::tempFolderPath()
{
    return StorageFolders::exportRoot();
}

QString CommonUtils::newArchiveFileName()
{
    // The UUID text has 38 characters; without its braces and four hyphens 32 hex digits remain,
    // which makes a name of 36 characters with the suffix.
    QString name = QUuid::createUuid().toString();
    name.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    return name + QStringLiteral(".dat");
}

QString CommonUtils::currentTimeText()
{
    return timeText(QDateTime::currentDateTime());
}

QString CommonUtils::timeText(const QDateTime &time)
{
    return QLocale::c().toString(time, timePattern);
}

namespace {
// The number written by the digits of text from position to position + length; -1 when one of
// them is no ASCII digit.
int digitsAt(const QString &text, int position, int length)
{
    int value = 0;
    for (int i = position; i < position + length; ++i) {
        // Comparing code units refuses digits of other scripts, which QChar::isDigit() would
        // accept. The range must lie inside text; writtenTime() ensures that by its length check.
        const ushort c = text.at(i).unicode();
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The time of a text exactly as the archives write it ("2024-01-31 09:05:00"); invalid for any
// other text, and for a local time that does not exist as written. The general parser is many
// times slower, and every painted item row reads its time.
QDateTime writtenTime(const QString &text)
{
    // The length is tested first, so that the at() calls after it stay in range.
    if (text.size() != 19 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-') ||
        text.at(10) != QLatin1Char(' ') || text.at(13) != QLatin1Char(':') ||
        text.at(16) != QLatin1Char(':'))
        return {};
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    // A field that is not all digits reads as -1 and the others are zero or more, so the smallest
    // value tells whether one failed.
    if (std::min({year, month, day, hour, minute, second}) < 0)
        return {};
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return {};
    // Where clocks jump from 02:00 to 03:00, a written 02:30 may come back as 03:30. Comparing
    // both halves with what was read catches such a shift.
    const QDateTime written(date, time);
    return written.date() == date && written.time() == time ? written : QDateTime();
}
} // namespace

QDateTime CommonUtils::parsedTime(const QString &text)
{
    const QDateTime written = writtenTime(text);
    return written.isValid() ? written : QLocale::c().toDateTime(text, timePattern);
}

QDateTime CommonUtils::fallbackTime()
{
    return parsedTime(QStringLiteral("2010-01-01 01:01:01"));
}

// Trimming lets a text with stray spaces or a line end around it still take the quick path. An
// unreadable text gives the fallback date, which callers can't tell from a real one; parsedTime()
// reports it as invalid instead.
QDateTime CommonUtils::timeFromText(const QString &text)
{
    const QDateTime time = parsedTime(text.trimmed());
    return time.isValid() ? time : fallbackTime();
}

// The match is exact, case included: "Photo" is not found and gives -1.
ArchiveKind CommonUtils::archiveKindCode(const QString &word)
{
    // An unknown word has no index, which reads as "other".
    return archiveKindFromNumber(archiveKindWords().indexOf(word));
}

QString CommonUtils::archiveKindWord(ArchiveKind kind)
{
    return archiveKindWords().value(kindNumber(kind), QStringLiteral("other"));
}

// Goes by the name alone; the content is not opened. Only the part after the last dot counts, in
// any case: "SCAN.JPG" is an image, while "a.txt.zip" and a name without a dot are other files.
ItemKind CommonUtils::fileKindOf(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    static const QStringList text = {"txt", "ini", "xml"};
    static const QStringList word = {"doc", "docx"};
    static const QStringList sheet = {"xls", "xlsx"};
    static const QStringList image = {"jpg", "jpeg", "png", "gif", "bmp", "tiff"};
    if (text.contains(suffix))
        return ItemKind::PlainText;
    if (suffix == passwordSuffix)
        return ItemKind::PasswordEntry;
    if (word.contains(suffix))
        return ItemKind::WordDocument;
    if (sheet.contains(suffix))
        return ItemKind::Spreadsheet;
    if (image.contains(suffix))
        return ItemKind::Image;
    return ItemKind::OtherFile;
}

QString CommonUtils::storedText(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString CommonUtils::finalPathComponent(const QString &name)
{
    // The later of the two separators wins, so a name mixing them is cut correctly. With neither,
    // -1 + 1 keeps the whole name; a name ending in a separator gives an empty text.
    const int slash = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(slash + 1);
}

QString CommonUtils::thumbnailBase64(const QString &imagePath, int side)
{
    if (!QFileInfo::exists(imagePath))
        return QString();
    const QImage image = BoundedImage::fromFile(imagePath, QSize(side, side));
    if (image.isNull())
        return QString();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The decoded picture already fits the square, so this matters for smaller ones: with side 64,
    // 20 × 10 becomes 64 × 32.
    if (!image.scaled(side, side, Qt::KeepAspectRatio, Qt::FastTransformation)
             .save(&buffer, "PNG", 64))
        return QString();
    return QString::fromLatin1(png.toBase64());
}
