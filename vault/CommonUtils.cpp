#include "CommonUtils.h"

#include <QCoreApplication>
#include <QFileInfo>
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

QString CommonUtils::vaultFolderPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + vaultFolderName;
}

QString CommonUtils::tempFolderPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + tempFolderName;
}

QString CommonUtils::newArchiveFileName()
{
    QString name = QUuid::createUuid().toString();
    name.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    return name + QStringLiteral(".dat");
}

QString CommonUtils::currentTimeText()
{
    return QDateTime::currentDateTime().toString(timePattern);
}

QDateTime CommonUtils::fallbackTime()
{
    return QDateTime::fromString(QStringLiteral("2010-01-01 01:01:01"), timePattern);
}

QDateTime CommonUtils::timeFromText(const QString &text)
{
    const QDateTime time = QDateTime::fromString(text.trimmed(), timePattern);
    return time.isValid() ? time : fallbackTime();
}

int CommonUtils::archiveKindCode(const QString &word)
{
    const int index = archiveKindWords().indexOf(word);
    return index < 0 ? 4 : index;
}

QString CommonUtils::archiveKindWord(int kind)
{
    return archiveKindWords().value(kind, QStringLiteral("other"));
}

int CommonUtils::fileKindOf(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    static const QStringList text = {"txt", "ini", "xml"};
    static const QStringList word = {"doc", "docx"};
    static const QStringList sheet = {"xls", "xlsx"};
    static const QStringList image = {"jpg", "jpeg", "png", "gif", "bmp", "tiff"};
    if (text.contains(suffix))
        return 2;
    if (suffix == passwordSuffix)
        return 1;
    if (word.contains(suffix))
        return 4;
    if (sheet.contains(suffix))
        return 5;
    if (image.contains(suffix))
        return 3;
    return 6;
}

QString CommonUtils::archiveKindIcon(int kind, bool active)
{
    return QStringLiteral(":/image/") + archiveKindWord(kind) +
           (active ? QStringLiteral(".png") : QStringLiteral("_0.png"));
}

QString CommonUtils::fileKindIcon(int kind)
{
    switch (kind) {
    case 1:
        return QStringLiteral(":/image/lock.png");
    case 2:
        return QStringLiteral(":/image/text.png");
    case 3:
        return QStringLiteral(":/image/image.png");
    case 4:
        return QStringLiteral(":/image/word.png");
    case 5:
        return QStringLiteral(":/image/excel.png");
    default:
        return QStringLiteral(":/image/file.png");
    }
}

QString CommonUtils::finalPathComponent(const QString &name)
{
    const int slash = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(slash + 1);
}
