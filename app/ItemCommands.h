#ifndef ITEMCOMMANDS_H
#define ITEMCOMMANDS_H

#include "ItemModel.h"
#include "ItemRecord.h"
#include "Kinds.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class ArchiveView;
class ClipboardGuard;
class ExportFolder;
class ItemStore;
class QProgressDialog;

// The work on the items of the selected archive: opening them in their viewers
// or with the desktop's programs, adding and deleting them. Made for one command; it acts on
// the view's selection and item list, whose rows follow what the store commits. Password
// entries are opened with the clipboard guard.
class ItemCommands
{
public:
    ItemCommands(ArchiveView &view, ClipboardGuard &clipboardGuard, ExportFolder &exports);

    // Rows of the item list's model.
    void openItem(int row);
    void addNewPass();
    void addNewText();
    // ItemKind::Image asks for a picture, any other kind for any file.
    void addFileOfKind(ItemKind kind);
    void addDroppedFiles(const QStringList &paths);
    void deleteItem(int row);

private:
    // The window over the view, parent of the dialogs.
    QWidget *window() const;
    ItemStore &store() const;
    void openText(int row);
    void openImage(int row);
    void openPassword(int row);
    const ItemRecord &recordAt(int row) const;
    ItemModel &items() const;
    bool addDroppedFile(const QString &path);
    std::unique_ptr<QProgressDialog> showAddProgress(int files);
    bool takeAddedFile(int result);

    ArchiveView &view;
    ClipboardGuard &clipboardGuard;
    ExportFolder &exports;
};

#endif // ITEMCOMMANDS_H
