#ifndef PASSWORDVIEWDIALOG_H
#define PASSWORDVIEWDIALOG_H

#include "DescriptionFields.h"
#include "ViewerDialog.h"

class ClipboardGuard;
class QTimer;

namespace Ui {
class PasswordViewDialog;
}

// Shows and edits a password entry (title, password, description, attached photo), or writes
// a new one. Accepted means the archive was written; Rejected means nothing was stored,
// photo changes included. The password starts masked and is shown only on request; it can be
// copied to the clipboard for a short while, or replaced by a generated one. The user name,
// the address and the two-step secret are fields of their own, kept in the description's
// labelled lines; the description field shows the rest. The current two-step code is shown
// with the seconds it stays valid; user name and code are copied like the password.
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
    void copyUsername();
    // Web addresses only, in the desktop's browser.
    void openAddress();
    void copyTwoStepCode();
    // The two-step secret from the clipboard's text, an image file's QR code or one on the
    // screen: a secret that is not valid is refused with a message and changes nothing.
    void pasteTwoStepSecret();
    void readTwoStepSecretFromImage();
    void readTwoStepSecretFromScreen();
    void removeTwoStepSecret();
    void refreshTwoStepCode();
    // "取消", Esc and the title bar's button: changes go only if the user agrees.
    void reject() override;

protected:
    void forgetContent() override;

private:
    void buildTwoStepRow();
    void connectFieldButtons();
    void showPhoto(const QString &base64);
    QString currentContent() const;
    QString currentDescription() const;
    void showTwoStepSecret(const QString &secret);
    bool adoptTwoStepSecret(const QString &text);
    void adoptTwoStepSecretFromCodes(const QStringList &texts, const QString &noCodeMessage);
    void refuseTwoStepSecret(const QString &reason);
    void updateFieldButtons();
    void storeNew(const QString &content, const QString &name);
    void rewrite(const QString &content, const QString &name);
    void viewPhoto();
    void attachPhotoFromFile();

    Ui::PasswordViewDialog *ui;
    ClipboardGuard &clipboardGuard;
    bool m_isNew;
    int m_itemId = 0;
    QString m_photo;
    // The description as read, to which the fields' changes are applied.
    DescriptionFields m_fields;
    // The rest of the description as the field showed it when it was read.
    QString m_shownRest;
    QString m_twoStepSecret;
    QTimer *codeTimer;
    // What the archive holds, to tell the user's changes by.
    QString m_storedTitle;
    QString m_storedContent;
    QString m_storedPhoto;
};

#endif // PASSWORDVIEWDIALOG_H
