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

const QString CommonUtils::timePattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString CommonUtils::vaultFolderName = QStringLiteral("data");
const QString CommonUtils::tempFolderName = QStringLiteral("temp");
const QString CommonUtils::passwordSuffix = QStringLiteral("pass");

namespace {
const QStringList &archiveKindWords()
{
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

QDateTime CommonUtils::parsedTime(const QString &text)
{
    return QLocale::c().toDateTime(text, timePattern);
}

QDateTime CommonUtils::fallbackTime()
{
    return parsedTime(QStringLiteral("2010-01-01 01:01:01"));
}

QDateTime CommonUtils::timeFromText(const QString &text)
{
    const QDateTime time = parsedTime(text.trimmed());
    return time.isValid() ? time : fallbackTime();
}

ArchiveKind CommonUtils::archiveKindCode(const QString &word)
{
    // An unknown word has no index, which reads as "other".
    return archiveKindFromNumber(archiveKindWords().indexOf(word));
}

QString CommonUtils::archiveKindWord(ArchiveKind kind)
{
    return archiveKindWords().value(kindNumber(kind), QStringLiteral("other"));
}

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
    if (!image.scaled(side, side, Qt::KeepAspectRatio, Qt::FastTransformation)
             .save(&buffer, "PNG", 64))
        return QString();
    return QString::fromLatin1(png.toBase64());
}
