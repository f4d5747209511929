#ifndef PASSWORDVIEWDIALOG_H
#define PASSWORDVIEWDIALOG_H

#include "ViewerDialog.h"

class ClipboardGuard;

namespace Ui {
class PasswordViewDialog;
}

// Shows and edits a password entry (title, password, description, attached photo), or writes
// a new one. Accepted means the archive was written; Rejected means nothing was stored,
// photo changes included. The password starts masked and is shown only on request; it can be
// copied to the clipboard for a short while, or replaced by a generated one.
class PasswordViewDialog : public ViewerDialog
{
    Q_OBJECT
public:
    // The guard must outlive the dialog.
    PasswordViewDialog(std::shared_ptr<ItemStore> store, bool isNew, ClipboardGuard &clipboardGuard,
                       QWidget *parent = nullptr);
    ~PasswordViewDialog() override;

    // Shows the name without its trailing ".pass" as the title.
    void setEntryName(const QString &name);
    // The item name that "保存" stores: the title and ".pass".
    QString entryName() const;
    void setContent(const QString &content);
    void setItemId(int id);
    int itemId() const;
    // The stored photo; the user changes it with "附加照片" and "删除照片".
    void setPhoto(const QString &base64);
    QString photo() const;
    bool hasChanges() const override;

public slots:
    void doFinished();
    void addNewPic();
    void delPic();
    void copyPassword();
    void generatePassword();
    // "取消", Esc and the title bar's button: changes go only if the user agrees.
    void reject() override;

protected:
    void forgetContent() override;

private:
    void showPhoto(const QString &base64);
    QString currentContent() const;
    void storeNew(const QString &content, const QString &name);
    void rewrite(const QString &content, const QString &name);
    void viewPhoto();
    void attachPhotoFromFile();

    Ui::PasswordViewDialog *ui;
    ClipboardGuard &clipboardGuard;
    bool m_isNew;
    int m_itemId = 0;
    QString m_photo;
    // What the archive holds, to tell the user's changes by.
    QString m_storedTitle;
    QString m_storedContent;
    QString m_storedPhoto;
};

#endif // PASSWORDVIEWDIALOG_H
