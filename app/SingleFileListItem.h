#ifndef SINGLEFILELISTITEM_H
#define SINGLEFILELISTITEM_H

#include "ItemRecord.h"

#include <QPoint>
#include <QString>
#include <QWidget>
#include <memory>

class QListWidgetItem;

namespace Ui {
class SingleFileListItem;
}

// One row of the item list: kind icon or photo thumbnail, name, size and time, with rename
// and delete buttons. It renames its item and copies a password entry's password itself, and
// asks the main window to open or delete.
class SingleFileListItem : public QWidget
{
    Q_OBJECT
public:
    explicit SingleFileListItem(QWidget *parent = nullptr);
    ~SingleFileListItem() override;

    // The row's own record, created empty on first use.
    ItemRecord *record();
    void setFile(const QString &path);
    QString archiveFile() const;
    // Rows listed from several archives name theirs beside the item's name.
    void setArchiveName(const QString &name);
    void setKey(const QString &key);
    QString archiveKey() const;
    void setListItem(QListWidgetItem *item);
    QListWidgetItem *listItem() const;
    void refresh();

signals:
    void openParentFileItem(QListWidgetItem *item);
    void needRefreshArchiveInfo();
    void needDeleteItem(QListWidgetItem *item);

public slots:
    void onCustomContextMenuRequested(QPoint pos);
    void openItem();
    void renameItem();
    void deleteItem();
    // Password entries only: their password, to the clipboard for a short while.
    void copyPassword();

private:
    void showName();

    Ui::SingleFileListItem *ui;
    QString file;
    QString archiveName;
    QString key;
    std::unique_ptr<ItemRecord> m_record;
    QListWidgetItem *m_listItem = nullptr;
};

#endif // SINGLEFILELISTITEM_H
