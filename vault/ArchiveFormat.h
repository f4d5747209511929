#ifndef ARCHIVEFORMAT_H
#define ARCHIVEFORMAT_H

#include <QString>

// The archive file layout shared with the phone: three tables, one index, one description row.
class ArchiveFormat
{
public:
    // Creates the file at path under key, with its tables and description row. The file name
    // (final path component) becomes archivesID. False when the key is empty or any step
    // failed; a file this call made is then removed again, so no archive without its
    // description row is left in the vault. A new file is readable by the owner only.
    static bool create(const QString &path, const QString &key, const QString &archiveName,
                       const QString &kindWord);

    static const char *const createArchivesInfo;
    static const char *const createItemLists;
    static const char *const createItemContents;
    static const char *const createContentsIndex;

private:
    static bool createPrivateFile(const QString &path);
    static bool writeLayout(const QString &path, const QString &key, const QString &archiveName,
                            const QString &kindWord);
};

#endif // ARCHIVEFORMAT_H
