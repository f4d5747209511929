#ifndef NEWARCHIVEDIALOG_H
#define NEWARCHIVEDIALOG_H

#include <QDialog>

namespace Ui {
class NewArchiveDialog;
}
class QRadioButton;
class VaultCatalogue;

// The form in which the user names a new archive and picks its kind; "确定" has the catalogue
// create the encrypted archive in the vault folder and list it.
class NewArchiveDialog : public QDialog
{
    Q_OBJECT
public:
    // The catalogue must outlive the dialog.
    explicit NewArchiveDialog(VaultCatalogue &catalogue, QWidget *parent = nullptr);
    ~NewArchiveDialog() override;

    QString archiveName() const;
    // The kind word of the checked kind button.
    QString typeName() const;
    // The file name (no folder) of the archive made by the last createNewDatabase().
    QString createdFile() const;

public slots:
    void createNewDatabase();

private:
    Ui::NewArchiveDialog *ui;
    VaultCatalogue &catalogue;
    QString m_createdFile;
};

#endif // NEWARCHIVEDIALOG_H
