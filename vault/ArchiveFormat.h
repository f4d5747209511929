#ifndef ARCHIVEFORMAT_H
#define ARCHIVEFORMAT_H

#include "ArchiveKey.h"

#include <QString>

// The archive file layout shared with the phone: three tables, one index, one description row.
class ArchiveFormat
{
public:
    // Creates the file at path under key, with its tables and description row. The file name
    // (final path component) becomes archivesID. False when the key is empty, any step failed
    // or the file came out in clear; a file this call made is then removed again, so no
    // archive without its description row, and none without its key, is left in the vault. A
    // new file is readable by the owner only.
    static bool create(const QString &path, const ArchiveKey &key, const QString &archiveName,
                       const QString &kindWord);
    // True when the file at path opens with key and has its description row: it is an
    // archive under that key. Reads only the first pages.
    static bool opensWith(const QString &path, const ArchiveKey &key);
    // opensWith, and SQLite's own check of every page: a file cut off or made of other bytes
    // fails it. Read through the SQLite VFS vfs when one is named.
    static bool isWholeArchive(const QString &path, const ArchiveKey &key,
                               const char *vfs = nullptr);
    // SQLite would take a journal left beside an archive for one of the file that replaces it
    // and roll its pages back into that file. True when there is none (any more).
    static bool removeStaleJournal(const QString &path);
    // Removes a database file that did not come to be, with its journal.
    static void removeWithJournal(const QString &path);
    // The text to bind for a stored text: never null, as a null QString is bound as SQL NULL
    // where the format stores ''.
    static QString storedText(const QString &text);

    static const char *const createArchivesInfo;
    static const char *const createItemLists;
    static const char *const createItemContents;
    static const char *const createContentsIndex;

private:
    static bool writeLayout(const QString &path, const ArchiveKey &key, const QString &archiveName,
                            const QString &kindWord);
};

#endif // ARCHIVEFORMAT_H
