#ifndef IMPORTPREVIEWDIALOG_H
#define IMPORTPREVIEWDIALOG_H

#include <QDialog>

class PasswordImport;

namespace Ui {
class ImportPreviewDialog;
}

// What a CSV file holds, before anything is stored: how many entries, whether it was read as
// GB18030, how many rows cannot be read and where, the first entries with their passwords masked,
// and the archive to store them in: a new one (the default) or the selected one. "导入" stores,
// "取消" stores nothing. Closed otherwise than by "导入" ("取消", the lock), it wipes the entries
// read and forgets what it showed at once, without waiting for its loop to return.
class ImportPreviewDialog : public QDialog
{
    Q_OBJECT
public:
    // Rows shown of the entries.
    static constexpr int previewRows = 5;

    // selectedArchive: the selected archive's name; empty when none is selected.
    // The import must outlive the dialog.
    ImportPreviewDialog(PasswordImport &import, const QString &selectedArchive,
                        QWidget *parent = nullptr);
    ~ImportPreviewDialog() override;

    // "从 <source> 导入"
    static QString newArchiveName(const QString &source);
    bool intoNewArchive() const;

public slots:
    void done(int result) override;

private:
    void showEntries(const PasswordImport &import);
    void showUnreadable(const PasswordImport &import);

    Ui::ImportPreviewDialog *ui;
    PasswordImport &import;
};

#endif // IMPORTPREVIEWDIALOG_H
