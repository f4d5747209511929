#ifndef ARCHIVECOMMANDS_H
#define ARCHIVECOMMANDS_H

#include "ArchiveVersions.h"

#include <QString>

class ArchivesListItem;
class ArchiveView;
class QWidget;

// The commands on whole archives: creating, renaming, deleting (to the desktop's
// trash where there is one), compacting and putting a kept version back.
// Made for one command. Each acts on the archive list's current row and on that row's file,
// and changes the row only as far as the archive file really changed.
class ArchiveCommands
{
public:
    explicit ArchiveCommands(ArchiveView &view);

    void addNew();
    void renameCurrent();
    void deleteCurrent();
    void compressCurrent();
    void restoreCurrentVersion();

private:
    // The current row, once an archive is selected; null (after the message) otherwise.
    ArchivesListItem *currentRow(const QString &commandTitle) const;
    QString fileOf(const ArchivesListItem *row) const;
    // The window over the view, parent of the dialogs.
    QWidget *window() const;
    // The version the user chooses from the list; false when none is chosen.
    bool chooseVersion(const QList<ArchiveVersions::Version> &versions,
                       ArchiveVersions::Version &chosen) const;
    void removeArchive(const QString &file, bool toTrash, const QString &title,
                       const QString &name);

    ArchiveView &view;
};

#endif // ARCHIVECOMMANDS_H
