#ifndef DESKTOPFILES_H
#define DESKTOPFILES_H

#include "ArchiveKey.h"
#include "Kinds.h"

#include <QString>

class QWidget;

// Items exchanged with the desktop's files: a file the user picks or drops goes into an
// archive, an item goes out to the desktop's program for its type.
class DesktopFiles
{
public:
    // Exports the item into this run's export folder (ExportFolder) and opens it there with
    // the desktop's program for its type.
    static void openItemExternally(const QString &path, const ArchiveKey &key, int itemId,
                                   const QString &fileName);
    // Asks for a file (a picture for ItemKind::Image) and adds it with addFileFromDisk.
    static int addFileItem(QWidget *parent, const QString &path, const ArchiveKey &key,
                           ItemKind addKind);
    // Adds the file at filePath as an item named after it, of the kind its suffix gives;
    // withThumbnail stores a picture's thumbnail with it. Refused with a message (-2): a file
    // over maxFileSize, anything that is not a readable plain file, and a file that turns out
    // to hold more or less than the size it reports.
    static int addFileFromDisk(QWidget *parent, const QString &path, const ArchiveKey &key,
                               const QString &filePath, bool withThumbnail);
};

#endif // DESKTOPFILES_H
