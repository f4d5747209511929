/*
 * Edits a plain text that is kept as an item in the store, with import from and export to ordinary
 * files. The text lives in the editor widget alone, and the modified flag of its document serves
 * as the record of unsaved changes. changesMayGo() turns that flag into a question to the user,
 * asked before the text is replaced by a file or the dialog is cancelled. docFinished() is the way
 * into the store: it updates the existing item, or asks for a name and adds a new one.
 */
#include "TextViewDialog.h"

#include "ChangeNameDialog.h"
#include "ItemStore.h"
#include "KindIcons.h"
#include "UserPrompt.h"
#include "ui_TextViewDialog.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {
// Shared by the open and save dialogs, so both offer the same kinds of file.
const QString textFileFilter = QStringLiteral("文本文件 (*.txt);;所有文件 (*)");
} // namespace

TextViewDialog::TextViewDialog(std::shared_ptr<ItemStore> store, bool isNew, QWidget *parent)
    : ViewerDialog(std::move(store), parent), ui(new Ui::TextViewDialog), m_isNew(isNew)
{
    ui->setupUi(this);
    // Replaces the whole set of window flags, leaving a dialog with maximize and close buttons.
    // Changing the flags hides a window that is already visible, so this belongs in the
    // constructor.
    setWindowFlags(Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    connect(ui->tbOpen, &QToolButton::clicked, this, &TextViewDialog::openFile);
    connect(ui->tbSave, &QToolButton::clicked, this, &TextViewDialog::saveToFile);
    connect(ui->tbOK, &QToolButton::clicked, this, &TextViewDialog::docFinished);
    connect(ui->tbCancel, &QToolButton::clicked, this, &QDialog::reject);
    // The user came to read or type: a first key must not trigger a tool button.
    ui->textEdit->setFocus();
}

TextViewDialog::~TextViewDialog()
{
    delete ui;
}

// For text that is already in the archive: the flag is cleared after the text is set, so that
// loading does not count as an edit. openFile() does not use this method because it needs the
// opposite flag.
void TextViewDialog::setDocumentText(const QString &text)
{
    ui->textEdit->setPlainText(text);
    ui->textEdit->document()->setModified(false);
}

void TextViewDialog::setItemId(int id)
{
    m_itemId = id;
}

int TextViewDialog::itemId() const
{
    return m_itemId;
}

// The name is only the proposal in the dialog of saveToFile(); it changes neither the window title
// nor the stored item's name.
void TextViewDialog::setFileName(const QString &name)
{
    m_fileName = name;
}

void TextViewDialog::openFile()
{
    const QString chosen =
        UserPrompt::openFileName(this, QStringLiteral("打开文件..."), textFileFilter);
    if (chosen.isEmpty() || !QFileInfo::exists(chosen))
        return;
    QFile file(chosen);
    // The file is opened before the user is asked, so nobody is asked to give up changes for a
    // file that cannot be read. Both tests come before the editor is touched, and failing either
    // leaves its text as it was.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || !changesMayGo())
        return;
    QTextStream in(&file);
    // Lets the stream recognise UTF-16 and UTF-32 by their byte-order mark.
    in.setAutoDetectUnicode(true);
    QString text = in.readAll();
    // The stream decodes UTF-16 by its byte-order mark but hands the mark on as a character.
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);
    ui->textEdit->setPlainText(text);
    // The file's text is not in the archive yet.
    ui->textEdit->document()->setModified(true);
}

void TextViewDialog::saveToFile()
{
    const QString target =
        UserPrompt::saveFileName(this, QStringLiteral("文件另存为..."), textFileFilter, m_fileName);
    // An empty name means that the user cancelled.
    if (target.isEmpty())
        return;
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QTextStream out(&file);
    out << ui->textEdit->toPlainText();
    out.flush();
    ui->textEdit->document()->setModified(false);
}

void TextViewDialog::reject()
{
    if (changesMayGo())
        QDialog::reject();
}

// Goes through setDocumentText(), which clears the modified flag along with the text, so
// hasChanges() answers no afterwards.
void TextViewDialog::forgetContent()
{
    setDocumentText(QString());
}

// Undoing every edit made since the flag was last cleared clears it again, so such a text counts
// as unchanged.
bool TextViewDialog::hasChanges() const
{
    return ui->textEdit->document()->isModified();
}

// Unchanged text goes without asking.
bool TextViewDialog::changesMayGo()
{
    return !hasChanges() || UserPrompt::discardChanges(this, windowTitle());
}

// If the user declines, the editor stays open and nothing is stored. The question comes before the
// choice between adding and updating, so it covers both.
void TextViewDialog::docFinished()
{
    if (!UserPrompt::question(this, QStringLiteral("更新文档"),
                              QStringLiteral("是否要将文档内容保存到保险箱中？"),
                              UserPrompt::ButtonsOnly))
        return;
    const QString text = ui->textEdit->toPlainText();
    if (m_isNew)
        storeNew(text);
    else
        storeExisting(text);
}

// A refused update keeps the editor open with the text, so nothing typed is lost.
void TextViewDialog::storeExisting(const QString &text)
{
    // Only the text is passed on; an existing item is not renamed from here.
    if (!store()->updateText(m_itemId, text)) {
        UserPrompt::critical(this, QStringLiteral("更新文档"), QStringLiteral("文档保存失败！"));
        return;
    }
    accept();
}

// The name is asked for before anything is stored, so cancelling the name dialog leads back to the
// editor with the text intact.
void TextViewDialog::storeNew(const QString &text)
{
    ChangeNameDialog nameDialog(QStringLiteral("新文本文件"), this);
    nameDialog.setWindowIcon(QIcon(KindIcons::fileKindIcon(ItemKind::PlainText)));
    if (UserPrompt::exec(&nameDialog) != QDialog::Accepted)
        return;
    // The user types the name without the extension: "notes" is stored as "notes.txt".
    const QString name = nameDialog.text() + QStringLiteral(".txt");
    // The last argument is where a password entry passes its photo; a text has none.
    const std::optional<ItemRecord> added = store()->addText(text, name, QString());
    if (!added) {
        UserPrompt::critical(this, QStringLiteral("添加文本"), QStringLiteral("文本添加失败！"));
        return;
    }
    // Taken over before accept(), so that itemId() names the new item once the dialog has closed.
    m_itemId = added->itemId();
    UserPrompt::information(this, QStringLiteral("添加文本"), QStringLiteral("文本添加成功！"));
    accept();
}
