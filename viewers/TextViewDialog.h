#ifndef TEXTVIEWDIALOG_H
#define TEXTVIEWDIALOG_H

#include "ViewerDialog.h"

namespace Ui {
class TextViewDialog;
}

// Shows a text document item and stores it back, or writes a new one. Accepted means the
// archive holds the text (for a new document under the id in itemId()); Rejected means
// nothing was stored. Only plain text is ever shown or stored.
class TextViewDialog : public ViewerDialog
{
    Q_OBJECT
public:
    TextViewDialog(std::shared_ptr<ItemStore> store, bool isNew, QWidget *parent = nullptr);
    ~TextViewDialog() override;

    void setDocumentText(const QString &text);
    void setItemId(int id);
    int itemId() const;
    // The name that "另存为" proposes.
    void setFileName(const QString &name);
    bool hasChanges() const override;

public slots:
    void openFile();
    void saveToFile();
    void docFinished();
    // "取消", Esc and the title bar's button: changed text goes only if the user agrees.
    void reject() override;

protected:
    void forgetContent() override;

private:
    bool changesMayGo();
    void storeExisting(const QString &text);
    void storeNew(const QString &text);

    Ui::TextViewDialog *ui;
    bool m_isNew;
    int m_itemId = 0;
    QString m_fileName;
};

#endif // TEXTVIEWDIALOG_H
