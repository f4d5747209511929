#ifndef COMMONUTILS_H
#define COMMONUTILS_H

#include "ItemRecord.h"
#include "Kinds.h"

#include <QDateTime>
#include <QObject>
#include <QString>

// Static helpers for paths, names, times, kinds and thumbnails. Never instantiated for work.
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
    // The path of the vault's file of that name: the one place that joins the two.
    static QString vaultFilePath(const QString &fileName);
    // The root under which each run exports items into a folder of its own (ExportFolder).
    static QString tempFolderPath();
    static QString newArchiveFileName();
    // Time texts are stored, sent and compared, so they are always written and read with the
    // C locale's digits, whatever the user's locale.
    static QString currentTimeText();
    static QString timeText(const QDateTime &time);
    // Invalid when text is not a time text.
    static QDateTime parsedTime(const QString &text);
    static QDateTime timeFromText(const QString &text);
    static QDateTime fallbackTime();
    static ArchiveKind archiveKindCode(const QString &word);
    static QString archiveKindWord(ArchiveKind kind);
    static ItemKind fileKindOf(const QString &fileName);
    // The text to bind for a stored text: never null, as a null QString is bound as SQL NULL
    // where the format stores ''.
    static QString storedText(const QString &text);
    // The part after the last "/" or "\\"; the whole text when it has neither.
    static QString finalPathComponent(const QString &name);

    // The picture as Base64 PNG text that fits side × side, smaller pictures enlarged; empty
    // when the file is no picture or one of absurd size (BoundedImage).
    static QString thumbnailBase64(const QString &imagePath, int side);
    // Added pictures are stored with a thumbnail of this side, the most a list row shows.
    static constexpr int rowThumbnailSide = 64;
};

#endif // COMMONUTILS_H
