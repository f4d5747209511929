#ifndef DESKTOPFILES_H
#define DESKTOPFILES_H

#include "Kinds.h"

#include <QString>

class ExportFolder;
class ItemStore;
class QWidget;

// Items exchanged with the desktop's files, through the archive's open store: a file the user
// picks or drops goes into the archive, an item goes out to the desktop's program for its type.
class DesktopFiles
{
public:
    // Exports the item into the run's export folder and opens it there with the desktop's
    // program for its type; says so when the desktop has none.
    static void openItemExternally(QWidget *parent, const ItemStore &store, ExportFolder &exports,
                                   int itemId, const QString &fileName);
    // Asks for a file (a picture for ItemKind::Image) and adds it with addFileFromDisk.
    static int addFileItem(QWidget *parent, ItemStore &store, ItemKind addKind);
    // Adds the file at filePath as an item named after it, of the kind its suffix gives;
    // withThumbnail stores a picture's thumbnail with it. Refused with a message (-2): a file
    // over maxFileSize, anything that is not a readable plain file, and a file that turns out
    // to hold more or less than the size it reports.
    static int addFileFromDisk(QWidget *parent, ItemStore &store, const QString &filePath,
                               bool withThumbnail);
};

#endif // DESKTOPFILES_H
