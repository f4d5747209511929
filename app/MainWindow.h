#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "ArchiveRecord.h"

#include <QMainWindow>
#include <QString>

class ArchivesListItem;
class ItemFinder;
class QLabel;
class QLayout;
class QListWidget;
class QListWidgetItem;
class QToolButton;
class SingleFileListItem;
class StatusNotice;
class VaultCatalogue;

namespace Ui {
class MainWindow;
}

// The program's single window: the tool bar, the archive list on the left, the item list of
// the selected archive on the right and the status bar, over the vault's catalogue.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // The catalogue must outlive the window.
    explicit MainWindow(VaultCatalogue &catalogue, QWidget *parent = nullptr);
    ~MainWindow() override;

    void fillArchiveList(bool rescan);
    void updateStatusBar();
    // Empties both lists, as when the phone is to be paired again.
    void clearLists();

signals:
    // The user asks to pair with the phone again.
    void pairingRequested();

public slots:
    void showNotice(const QString &text, int timeout);
    void archiveListItemClicked(QListWidgetItem *item);
    void openFileItem(QListWidgetItem *item);
    void updateArchiveInfo();
    void deleteFileItem(QListWidgetItem *item);
    void popAddMenu();
    void popOptionMenu();
    void addOtherFile();
    void addImageFile();
    void addNewPass();
    void addNewText();
    void addNewArchive();
    void renameArchive();
    void deleteArchive();
    void compressArchive();
    void restoreArchiveVersion();
    void openHelpUrl();

private:
    // The command bodies work on the selection and the two lists.
    friend class ArchiveCommands;
    friend class ItemCommands;
    friend class ItemFinder;

    void createMenus();
    QListWidget *createList(QWidget *frame, QLayout *layout, const QString &name);
    void popMenuUnder(QToolButton *button);
    void appendArchiveRow(const ArchiveRecordPtr &record);
    void connectArchiveRow(ArchivesListItem *row);
    void appendItemRow(SingleFileListItem *row);
    void appendItemRows(const QList<SingleFileListItem *> &rows);
    void placeListedRows(const QList<SingleFileListItem *> &rows);
    // Puts rows that know their archive on new entries of list, connected to the window.
    void placeItemRows(QListWidget *list, const QList<SingleFileListItem *> &rows);
    void appendItemById(int itemId);
    // The archive list's entry for the archive file at path; null when it has none.
    QListWidgetItem *archiveEntryOf(const QString &path) const;
    // Reads the archive file's summary into its own row and catalogue record.
    void refreshArchiveRow(const QString &path, const QString &key);
    // True when the selected archive's file exists; otherwise says so under title.
    bool archiveSelected(const QString &title);

    Ui::MainWindow *ui;
    VaultCatalogue &catalogue;
    QListWidget *archiveList;
    QListWidget *itemList;
    QString currentFile;
    QString currentKey;
    QString currentArchiveName;
    QLabel *countLabel;
    QLabel *statusLabel;
    // Passing notices, beside the two labels rather than over them.
    StatusNotice *noticeLabel;
    ItemFinder *finder;
};

#endif // MAINWINDOW_H
