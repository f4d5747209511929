#ifndef ITEMCOMMANDS_H
#define ITEMCOMMANDS_H

#include "ItemRecord.h"
#include "Kinds.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class MainWindow;
class QListWidgetItem;
class QProgressDialog;
class SingleFileListItem;
class WaitingDialog;

// The main window's work on the items of the selected archive: listing them, opening them in
// their viewers or with the desktop's programs, adding and deleting them. Made for one
// command; it acts on the window's selection and item list.
class ItemCommands
{
public:
    explicit ItemCommands(MainWindow &window);

    void listArchive(QListWidgetItem *archiveEntry);
    void openItem(QListWidgetItem *entry);
    void addNewPass();
    void addNewText();
    // ItemKind::Image asks for a picture, any other kind for any file.
    void addFileOfKind(ItemKind kind);
    void addDroppedFiles(const QStringList &paths);
    void deleteItem(QListWidgetItem *entry);

private:
    // Rows of one listing built since its last turn.
    struct Batch
    {
        QString file;
        QList<SingleFileListItem *> rows = {};
        int listed = 0;
    };

    void selectAndList(QListWidgetItem *archiveEntry);
    void appendListedRows(const QList<ItemRecord> &records);
    bool appendBatch(Batch &batch);
    static std::unique_ptr<WaitingDialog> showWaiting();
    void openText(SingleFileListItem *row);
    void openImage(QListWidgetItem *entry, SingleFileListItem *row);
    void openPassword(SingleFileListItem *row);
    void refreshEdited(SingleFileListItem *row);
    bool addDroppedFile(const QString &path);
    std::unique_ptr<QProgressDialog> showAddProgress(int files);
    bool takeAddedFile(int result);

    MainWindow &window;
};

#endif // ITEMCOMMANDS_H
