#ifndef NEWARCHIVEDIALOG_H
#define NEWARCHIVEDIALOG_H

#include "ArchiveKey.h"

#include <QDialog>

namespace Ui {
class NewArchiveDialog;
}
class QRadioButton;

// The form in which the user names a new archive and picks its kind; "确定" creates the
// encrypted archive file in the vault folder.
class NewArchiveDialog : public QDialog
{
    Q_OBJECT
public:
    explicit NewArchiveDialog(QWidget *parent = nullptr);
    ~NewArchiveDialog() override;

    // The vault the archive is made in: its folder, and the key its archives open with.
    void setVault(const QString &folder, const ArchiveKey &key);
    QString archiveName() const;
    // The kind word of the checked kind button.
    QString typeName() const;
    // The file name (no folder) of the archive made by the last createNewDatabase().
    QString createdFile() const;

public slots:
    void createNewDatabase();

private:
    Ui::NewArchiveDialog *ui;
    QString m_folder;
    ArchiveKey m_key;
    QString m_createdFile;
};

#endif // NEWARCHIVEDIALOG_H
