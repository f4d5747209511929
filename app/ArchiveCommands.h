#ifndef ARCHIVECOMMANDS_H
#define ARCHIVECOMMANDS_H

#include "ArchiveRecord.h"
#include "ArchiveVersions.h"

#include <QString>

class ArchiveView;
class QWidget;

// The commands on whole archives: creating, renaming, deleting (to the desktop's
// trash where there is one), compacting and putting a kept version back.
// Made for one command. Each acts on the archive it is given, by its file name; its row
// follows what the catalogue announces of the file.
class ArchiveCommands
{
public:
    explicit ArchiveCommands(ArchiveView &view);

    void addNew();
    void rename(const QString &fileName);
    void remove(const QString &fileName);
    void compress(const QString &fileName);
    void restoreVersion(const QString &fileName);

private:
    // The window over the view, parent of the dialogs.
    QWidget *window() const;
    // The version the user chooses from the list; false when none is chosen.
    bool chooseVersion(const QList<ArchiveVersions::Version> &versions,
                       ArchiveVersions::Version &chosen) const;
    void removeFile(const QString &fileName, bool toTrash, const QString &title,
                    const QString &name);

    ArchiveView &view;
};

#endif // ARCHIVECOMMANDS_H
