#ifndef ARCHIVECOMMANDS_H
#define ARCHIVECOMMANDS_H

#include <QString>

class ArchivesListItem;
class MainWindow;

// The main window's commands on whole archives: creating, renaming, deleting (to the desktop's
// trash where there is one) and compacting.
// Made for one command. Each acts on the archive list's current row and on that row's file,
// and changes the row only as far as the archive file really changed.
class ArchiveCommands
{
public:
    explicit ArchiveCommands(MainWindow &window);

    void addNew();
    void renameCurrent();
    void deleteCurrent();
    void compressCurrent();

private:
    // The current row, once an archive is selected; null (after the message) otherwise.
    ArchivesListItem *currentRow(const QString &commandTitle) const;
    static QString fileOf(const ArchivesListItem *row);
    void removeArchive(const QString &file, bool toTrash, const QString &title,
                       const QString &name);

    MainWindow &window;
};

#endif // ARCHIVECOMMANDS_H
