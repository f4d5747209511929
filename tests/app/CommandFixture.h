#ifndef COMMANDFIXTURE_H
#define COMMANDFIXTURE_H

#include "ArchiveRecord.h"
#include "ClipboardGuard.h"
#include "DialogScript.h"
#include "ExportFolder.h"
#include "ItemRecord.h"
#include "RowMenuDriver.h"
#include "StorageFolders.h"
#include "UserPrompt.h"
#include "VaultCatalogue.h"

#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QStringList>
#include <memory>

class ArchiveListView;
class ArchiveView;
class ItemListView;
class MainWindow;

// A shown main window over real archives in the vault folder beside the test, under the
// program's key, as pairing leaves it; no sync server runs. The modal dialogs go to `dialogs`;
// every message, question and file dialog is recorded, and questions and file dialogs take
// `answers` in order (then "否" and a cancel).
class CommandFixture
{
public:
    CommandFixture();
    ~CommandFixture();

    VaultCatalogue catalogue;
    // The window's, as the program's is; it goes after the window.
    std::unique_ptr<ClipboardGuard> clipboardGuard = std::make_unique<ClipboardGuard>();
    // The run's export folder, as the program's is; it goes after the window.
    ExportFolder exports{StorageFolders::exportRoot()};
    DialogScript dialogs;
    QStringList answers;
    QList<UserPrompt::Request> requests;
    QPointer<MainWindow> window;

    // A new archive under the program's key holding `textItems` items "item1.txt", ...;
    // its file name.
    static QString createArchive(const QString &name, int textItems = 0);
    static QString archivePath(const QString &fileName);
    void runSql(const QString &fileName, const QString &sql) const;
    // Makes SQLite refuse `operation` ("insert", "update", "delete") on `table` while running.
    void refuse(const QString &fileName, const QString &operation, const QString &table) const;

    MainWindow *openWindow();
    // The window's view of the open vault, whose slots carry out the commands.
    ArchiveView *view() const;
    ArchiveListView *archiveList() const;
    ItemListView *itemList() const;
    int itemCount() const;
    // The archive list's index of the archive with that name; invalid when it has none.
    QModelIndex archiveEntry(const QString &name) const;
    ArchiveRecordPtr archiveRecord(const QString &name) const;
    // Right-clicks the archive's row and chooses entry from its menu (none when empty).
    RowMenuDriver::Shown openArchiveMenu(const QString &name, const QString &entry);
    ItemRecord itemRecord(int row) const;
    // Triggers the window's menu entry with that object name; false when there is none.
    bool trigger(const QString &actionName) const;
    // Clicks the archive's entry as the mouse would.
    void click(const QString &archiveName);
    QStringList archiveNames() const;
    QStringList itemNames() const;
    QString statusText() const;
    // The texts the archive's row shows, unshortened, joined by "|".
    QString archiveRowText(const QString &name) const;
    // "critical <title>: <text>", "information ...", "question ..." in order.
    QStringList prompts() const;
};

#endif // COMMANDFIXTURE_H
