#ifndef COMMONUTILS_H
#define COMMONUTILS_H

#include <QDateTime>
#include <QObject>
#include <QString>

// Static helpers for paths, names, times, kinds and icons, and the item operations on
// archive files. Never instantiated for work.
class CommonUtils : public QObject
{
    Q_OBJECT
public:
    explicit CommonUtils(QObject *parent = nullptr) : QObject(parent) {}

    static const QString timePattern;
    static const QString vaultFolderName;
    static const QString tempFolderName;
    static const QString passwordSuffix;

    static QString vaultFolderPath();
    static QString tempFolderPath();
    static QString newArchiveFileName();
    static QString currentTimeText();
    static QDateTime timeFromText(const QString &text);
    static QDateTime fallbackTime();
    static int archiveKindCode(const QString &word);
    static QString archiveKindWord(int kind);
    static int fileKindOf(const QString &fileName);
    static QString archiveKindIcon(int kind, bool active);
    static QString fileKindIcon(int kind);
    // The part after the last "/" or "\\"; the whole text when it has neither.
    static QString finalPathComponent(const QString &name);
};

#endif // COMMONUTILS_H
