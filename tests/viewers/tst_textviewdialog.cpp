// The text viewer and editor over real archive files.

#include "AddedItem.h"
#include "ItemStore.h"
#include "KindIcons.h"
#include "TestFolders.h"
#include "TextViewDialog.h"
#include "ViewerFixture.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

using namespace ViewerFixture;

namespace {
// Compared word for word with the prompt that "保存" raises, so a change of wording in the dialog
// has to be made here too.
const QString storeQuestion = QStringLiteral("是否要将文档内容保存到保险箱中？");

// Looks the editor up by object name. findChild returns null when no child has that name and
// callers use the result unchecked, so renaming the widget crashes the tests instead of failing a
// check.
QTextEdit *editorOf(const TextViewDialog &dialog)
{
    return dialog.findChild<QTextEdit *>(QStringLiteral("textEdit"));
}

// QAbstractButton::click() runs the connected slots before it returns, so prompts and nested
// dialogs are over by the next line of a test. Answers and drivers must therefore be in place
// before the call.
void click(const TextViewDialog &dialog, const char *button)
{
    dialog.findChild<QToolButton *>(QLatin1String(button))->click();
}

// Answers the name dialog: `name` is typed and "确定" clicked; a null name clicks "取消".
// Records the name and icon that the dialog proposed.
struct NameDialogScript
{
    // Null and empty differ here: the choice of button tests isNull(), so an empty but non-null
    // name is still confirmed with "确定".
    QString name;
    QString proposed;
    bool iconShown = false;
    // Lets a test prove that the name dialog did not open at all, or that a retry opened it again.
    int runs = 0;

    // The callback captures `this`, so the struct has to stay alive and in place while the driver
    // is installed. Tests keep it as a local declared before the viewer, and cleanup() drops the
    // driver afterwards.
    void install()
    {
        UserPrompt::setDialogDriver([this](QDialog *dialog) {
            ++runs;
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
            // Read before setText() below overwrites the proposal.
            proposed = edit->text();
            iconShown = showsResourceIcon(dialog->windowIcon(),
                                          KindIcons::fileKindIcon(ItemKind::PlainText));
            edit->setText(name);
            const char *button = name.isNull() ? "pbCancel" : "pbOK";
            dialog->findChild<QPushButton *>(QLatin1String(button))->click();
            // The click has already accepted or rejected the dialog, so result() carries that
            // outcome back to the code that asked for the name.
            return dialog->result();
        });
    }
};

// Expected both when closing and when an outside file would replace edited text.
const QString discardQuestion = QStringLiteral("是否放弃修改？");

// Closes the dialog by "取消", Esc in the editor, or the title bar's button.
void closeBy(TextViewDialog &dialog, const QString &way)
{
    // A value other than the two named ones ends in close(), which is how the "title bar" rows
    // work. Esc goes to the editor and not to the dialog, because the editor has the focus while a
    // user types and must let the key through.
    if (way == QLatin1String("取消"))
        click(dialog, "tbCancel");
    else if (way == QLatin1String("Esc"))
        QTest::keyClick(editorOf(dialog), Qt::Key_Escape);
    else
        dialog.close();
}

// Counts rows with SQL on the archive itself, so the result does not depend on what the dialog or
// ItemStore report.
int itemCount(const QString &archive)
{
    return queryValue(archive, QStringLiteral("select count(*) from ItemLists")).toInt();
}
} // namespace

// Qt Test finds the private slots through the meta-object and runs a slot once per row of the
// matching `_data` slot. Tests script the answers first, click a real button, then compare three
// things: the prompts raised, the state of the dialog and the content of the archive.
class TestTextViewDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form();
    void typingGoesIntoTheText();
    void markupShownAndStoredAsIs_data();
    void markupShownAndStoredAsIs();
    void newDocumentNamedWithTxt_data();
    void newDocumentNamedWithTxt();
    void editorStaysOpenUnstored_data();
    void editorStaysOpenUnstored();
    void refusedUpdateKeepsText_data();
    void refusedUpdateKeepsText();
    void failedCreationCanBeRetried();
    void readsOutsideFile_data();
    void readsOutsideFile();
    void savesToOutsideFile_data();
    void savesToOutsideFile();
    void closingAsksBeforeDroppingChanges_data();
    void closingAsksBeforeDroppingChanges();
    void outsideFileAsksBeforeReplacingChanges_data();
    void outsideFileAsksBeforeReplacingChanges();

private:
    // Holds the scripted answers and records the requests raised, both for the current row alone.
    PromptScript prompts;
    QString archive;
};

// Runs before each data row, not just once per test function. The new PromptScript drops requests
// recorded by the row before, which would otherwise upset the exact counts the tests compare.
void TestTextViewDialog::init()
{
    TestFolders::resetVaultAndTemp();
    archive = createArchive();
    prompts = PromptScript();
    prompts.install();
}

// Qt Test calls this after a failed check as well. That matters because the dialog driver may
// still point to a NameDialogScript that was a local of the test function just left.
void TestTextViewDialog::cleanup()
{
    UserPrompt::setResponder({});
    UserPrompt::setDialogDriver({});
}

void TestTextViewDialog::form()
{
    TextViewDialog dialog(storeOf(archive), false);
    QCOMPARE(dialog.size(), QSize(700, 500));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("文件查看"));
    // Qt adds the title and system-menu hints of a decorated window itself.
    QCOMPARE(dialog.windowFlags() & ~(Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
             Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    const QFont font = editorOf(dialog)->font();
    QCOMPARE(font.family(), QStringLiteral("宋体"));
    QCOMPARE(font.pointSize(), 11);

    // The texts are UTF-8 literals and go through fromUtf8 below; the object names and resource
    // paths are plain ASCII, for which QLatin1String is enough.
    const struct
    {
        const char *name, *text, *toolTip, *icon;
    } buttons[] = {{"tbOpen", "读取外部文件", "打开外部文件", ":/image/file.png"},
                   {"tbSave", "另存为", "保存为文件", ":/image/save.png"},
                   {"tbOK", "保存", "", ":/image/check.png"},
                   {"tbCancel", "取消", "", ":/image/delete.png"}};
    for (const auto &expected : buttons) {
        const auto *button = dialog.findChild<QToolButton *>(QLatin1String(expected.name));
        // Stops the test before a null button is dereferenced, and names the missing one in the
        // output.
        QVERIFY2(button, expected.name);
        QCOMPARE(button->text(), QString::fromUtf8(expected.text));
        QCOMPARE(button->toolTip(), QString::fromUtf8(expected.toolTip));
        QVERIFY2(showsResourceIcon(button->icon(), QLatin1String(expected.icon)), expected.name);
        QCOMPARE(button->iconSize(), QSize(24, 24));
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QCOMPARE(button->styleSheet(), QStringLiteral("font: 11pt \"宋体\";"));
    }
}

// A space typed first once opened "读取外部文件".
void TestTextViewDialog::typingGoesIntoTheText()
{
    TextViewDialog dialog(storeOf(archive), false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // focusWidget() of a window names the child that gets the focus once the window is activated,
    // so the check holds even if the desktop never activates the test window.
    QCOMPARE(dialog.focusWidget(), editorOf(dialog));
}

void TestTextViewDialog::markupShownAndStoredAsIs_data()
{
    QTest::addColumn<QString>("stored");
    // A null value means that the text is saved back untouched, and `stored` is then expected
    // again.
    QTest::addColumn<QString>("edited");
    QTest::newRow("tags") << QStringLiteral("<b>粗体</b> & <i>x</i>") << QString();
    QTest::newRow("html document")
        << QStringLiteral("<html><body><p style='color:red'>红</p></body></html>")
        << QStringLiteral("<h1>新</h1>\n第二行");
    QTest::newRow("entities and quotes")
        << QStringLiteral("&amp; &lt;br&gt; 'single' \"double\"\n\tindented") << QString();
}

// Guards against text being taken for rich text on the way in or out. Set as HTML, "<b>粗体</b> &
// <i>x</i>" would read back as "粗体 & x", and both the editor check and the archive check would
// fail.
void TestTextViewDialog::markupShownAndStoredAsIs()
{
    QFETCH(QString, stored);
    QFETCH(QString, edited);
    const int id =
        addedItemId(ItemStore(archive, key).addText(stored, QStringLiteral("a.txt"), {}));
    QVERIFY(id > 0);
    // Without this, a LastTime already on today's date would satisfy the last check even if the
    // save never touched it.
    ageTimes(archive);

    TextViewDialog dialog(storeOf(archive), false);
    dialog.setDocumentText(ItemStore(archive, key).text(id));
    dialog.setItemId(id);
    QCOMPARE(editorOf(dialog)->toPlainText(), stored);
    const QString expected = edited.isNull() ? stored : edited;
    if (!edited.isNull())
        editorOf(dialog)->setPlainText(edited);

    // Shown first, so that the later !isVisible() proves that saving closed the dialog.
    dialog.show();
    prompts.answers = QStringList{UserPrompt::yes};
    click(dialog, "tbOK");
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(prompts.requestsOf(UserPrompt::Question).size(), 1);
    QCOMPARE(prompts.requests.first().title, QStringLiteral("更新文档"));
    QCOMPARE(prompts.requests.first().text, storeQuestion);
    QCOMPARE(prompts.requests.first().closing, UserPrompt::ButtonsOnly);
    // A successful update closes without a message, unlike a successful creation, which reports
    // "文本添加成功！".
    QVERIFY(prompts.messages().isEmpty());
    // A newly built ItemStore reads the text back, so the comparison does not rest on anything the
    // dialog holds.
    QCOMPARE(ItemStore(archive, key).text(id), expected);
    QVERIFY(queryValue(archive, QStringLiteral("select LastTime from ItemLists"))
                .toString()
                .startsWith(QDate::currentDate().toString(Qt::ISODate)));
}

void TestTextViewDialog::newDocumentNamedWithTxt_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("itemName");
    QTest::newRow("proposed") << QStringLiteral("新文本文件") << QStringLiteral("新文本文件.txt");
    // The suffix is added even when the typed name already ends with it: "notes.txt" becomes
    // "notes.txt.txt".
    QTest::newRow("already .txt") << QStringLiteral("notes.txt") << QStringLiteral("notes.txt.txt");
    QTest::newRow("empty") << QStringLiteral("") << QStringLiteral(".txt");
    // An apostrophe would end the string early if the name were pasted into an SQL statement.
    QTest::newRow("quote") << QStringLiteral("it's") << QStringLiteral("it's.txt");
}

// Follows a creation through its steps: the store question, the name dialog, the insert and the
// success message. The suffix goes off and on again on the way: "新文本文件.txt" is proposed as "新文本文件"
// and stored as "新文本文件.txt".
void TestTextViewDialog::newDocumentNamedWithTxt()
{
    QFETCH(QString, typed);
    QFETCH(QString, itemName);
    NameDialogScript names;
    names.name = typed;
    names.install();

    TextViewDialog dialog(storeOf(archive), true);
    dialog.setFileName(QStringLiteral("新文本文件.txt"));
    editorOf(dialog)->setPlainText(QStringLiteral("第一行\n<p>second</p>"));
    dialog.show();
    prompts.answers = QStringList{UserPrompt::yes};
    click(dialog, "tbOK");

    QCOMPARE(names.proposed, QStringLiteral("新文本文件"));
    QVERIFY(names.iconShown);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(prompts.messages(),
             QStringList{QStringLiteral("information 添加文本: 文本添加成功！")});
    // The dialog takes over the id of the item it created; after a failed creation it is still 0.
    const int id = dialog.itemId();
    QVERIFY(id > 0);
    const QString where = QStringLiteral(" from ItemLists where ItemID=") + QString::number(id);
    QCOMPARE(queryValue(archive, QStringLiteral("select ItemName") + where).toString(), itemName);
    QCOMPARE(queryValue(archive, QStringLiteral("select ItemType") + where).toInt(), 2);
    // QString treats null and empty as equal, so a NULL column passes as well as an empty one.
    QCOMPARE(queryValue(archive, QStringLiteral("select ItemImage") + where).toString(), QString());
    QCOMPARE(ItemStore(archive, key).text(id), QStringLiteral("第一行\n<p>second</p>"));
}

void TestTextViewDialog::editorStaysOpenUnstored_data()
{
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<int>("nameDialogRuns");
    QTest::newRow("existing, 否") << false << QStringList{""} << QString() << 0;
    // The name is deliberately not null: if the name dialog opened in spite of "否", it would be
    // confirmed, and both the run count and the item count would show it.
    QTest::newRow("new, 否") << true << QStringList{""} << QStringLiteral("x") << 0;
    QTest::newRow("new, name dialog cancelled")
        << true << QStringList{UserPrompt::yes} << QString() << 1;
}

// The old item is added for new documents too. One row in the archive and the unchanged text "旧"
// then show that nothing was inserted and nothing overwritten.
void TestTextViewDialog::editorStaysOpenUnstored()
{
    QFETCH(bool, isNew);
    QFETCH(QStringList, answers);
    QFETCH(QString, typedName);
    QFETCH(int, nameDialogRuns);
    const int id = addedItemId(
        ItemStore(archive, key).addText(QStringLiteral("旧"), QStringLiteral("old.txt"), {}));
    NameDialogScript names;
    names.name = typedName;
    names.install();

    TextViewDialog dialog(storeOf(archive), isNew);
    if (!isNew)
        dialog.setItemId(id);
    editorOf(dialog)->setPlainText(QStringLiteral("新的内容"));
    dialog.show();
    prompts.answers = answers;
    click(dialog, "tbOK");

    QVERIFY(dialog.isVisible());
    QCOMPARE(editorOf(dialog)->toPlainText(), QStringLiteral("新的内容"));
    QCOMPARE(names.runs, nameDialogRuns);
    QVERIFY(prompts.messages().isEmpty());
    QCOMPARE(itemCount(archive), 1);
    QCOMPARE(ItemStore(archive, key).text(id), QStringLiteral("旧"));
}

void TestTextViewDialog::refusedUpdateKeepsText_data()
{
    // An empty operation means that no write is blocked; those rows make the save fail through one
    // of the two flags instead.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("removeArchive");
    QTest::addColumn<bool>("deleteItem");
    QTest::newRow("content update refused")
        << QStringLiteral("update") << QStringLiteral("ItemContents") << false << false;
    QTest::newRow("archive file gone") << QString() << QString() << true << false;
    QTest::newRow("item deleted meanwhile") << QString() << QString() << false << true;
}

// Whatever the cause, the user must see the same error and keep the typed text in an open editor.
void TestTextViewDialog::refusedUpdateKeepsText()
{
    QFETCH(QString, operation);
    QFETCH(QString, table);
    QFETCH(bool, removeArchive);
    QFETCH(bool, deleteItem);
    const int id = addedItemId(
        ItemStore(archive, key).addText(QStringLiteral("旧"), QStringLiteral("old.txt"), {}));
    TextViewDialog dialog(storeOf(archive), false);
    dialog.setItemId(id);
    dialog.setDocumentText(QStringLiteral("旧"));
    editorOf(dialog)->setPlainText(QStringLiteral("输入了很多"));
    // The obstacles come after the item is added and the dialog filled, so it is the save that
    // runs into them.
    if (!operation.isEmpty())
        refuseWrites(archive, operation, table);
    if (removeArchive)
        QVERIFY(QFile::remove(archive));
    if (deleteItem)
        QVERIFY(ItemStore(archive, key).remove(id));

    dialog.show();
    prompts.answers = QStringList{UserPrompt::yes};
    click(dialog, "tbOK");

    QCOMPARE(prompts.messages(), QStringList{QStringLiteral("critical 更新文档: 文档保存失败！")});
    QVERIFY(dialog.isVisible());
    QCOMPARE(editorOf(dialog)->toPlainText(), QStringLiteral("输入了很多"));
    // Only the blocked write can be lifted again. In the other rows the archive or the item is
    // gone, so there is no old text to compare and no retry that could succeed.
    if (!operation.isEmpty()) {
        QCOMPARE(ItemStore(archive, key).text(id), QStringLiteral("旧"));
        allowWrites(archive);
        prompts.answers = QStringList{UserPrompt::yes};
        click(dialog, "tbOK");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(ItemStore(archive, key).text(id), QStringLiteral("输入了很多"));
    }
}

// A failed insert must leave the dialog in its "new" state with id 0, so that the next "保存"
// creates the item instead of updating one that does not exist.
void TestTextViewDialog::failedCreationCanBeRetried()
{
    NameDialogScript names;
    names.name = QStringLiteral("草稿");
    names.install();
    refuseWrites(archive, QStringLiteral("insert"), QStringLiteral("ItemLists"));

    TextViewDialog dialog(storeOf(archive), true);
    editorOf(dialog)->setPlainText(QStringLiteral("别丢了"));
    dialog.show();
    prompts.answers = QStringList{UserPrompt::yes};
    click(dialog, "tbOK");
    QCOMPARE(prompts.messages(), QStringList{QStringLiteral("critical 添加文本: 文本添加失败！")});
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.itemId(), 0);
    QCOMPARE(itemCount(archive), 0);

    allowWrites(archive);
    // Starts a fresh record for the second attempt. The name dialog's driver stays installed, and
    // `runs` reaching 2 below shows that the name is asked for again.
    prompts = PromptScript();
    prompts.install();
    prompts.answers = QStringList{UserPrompt::yes};
    click(dialog, "tbOK");
    QCOMPARE(names.runs, 2);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.itemId() > 0);
    QCOMPARE(ItemStore(archive, key).text(dialog.itemId()), QStringLiteral("别丢了"));
}

void TestTextViewDialog::readsOutsideFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain ascii") << QByteArray("line 1\nline 2 <b>x</b>\n")
                                 << QStringLiteral("line 1\nline 2 <b>x</b>\n");
    QTest::newRow("utf-8 with byte-order mark")
        << QByteArray("\xEF\xBB\xBF") + QStringLiteral("中文\n").toUtf8()
        << QStringLiteral("中文\n");
    // Covers two conversions at once: the byte-order mark must not appear in the text, and the
    // "\r\n" in the file becomes "\n" in the editor.
    QTest::newRow("utf-16 with byte-order mark")
        << QByteArray("\xFF\xFE", 2) +
               QTextCodec::codecForName("UTF-16LE")->fromUnicode(QStringLiteral("密码本\r\n第二行"))
        << QStringLiteral("密码本\n第二行");
}

void TestTextViewDialog::readsOutsideFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QTemporaryDir folder;
    const QString outside = folder.filePath(QStringLiteral("outside.txt"));
    QFile file(outside);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closed before the dialog opens the same path, so that the buffered bytes are on disk.
    file.close();
    const int id = addedItemId(
        ItemStore(archive, key).addText(QStringLiteral("旧"), QStringLiteral("old.txt"), {}));

    TextViewDialog dialog(storeOf(archive), false);
    dialog.setItemId(id);
    dialog.setDocumentText(QStringLiteral("旧"));
    dialog.show();
    prompts.answers = QStringList{outside};
    click(dialog, "tbOpen");
    QCOMPARE(editorOf(dialog)->toPlainText(), shown);

    const auto asked = prompts.requestsOf(UserPrompt::OpenFile);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().title, QStringLiteral("打开文件..."));
    QCOMPARE(asked.first().text, QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
    // The file request is the sole prompt: text set through setDocumentText() counts as
    // unmodified, so replacing it raises no discard question.
    QCOMPARE(prompts.requests.size(), 1);
    QVERIFY(dialog.isVisible());
    // Reading a file changes the editor only; the archive keeps the old text until "保存".
    QCOMPARE(ItemStore(archive, key).text(id), QStringLiteral("旧"));

    // A null path plays the cancelled file choice, which must leave the shown text alone.
    prompts.answers = QStringList{QString()};
    click(dialog, "tbOpen");
    QCOMPARE(editorOf(dialog)->toPlainText(), shown);
}

void TestTextViewDialog::savesToOutsideFile_data()
{
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("existing item") << false << QStringLiteral("账号备忘.txt");
    QTest::newRow("new document") << true << QStringLiteral("新文本文件.txt");
}

void TestTextViewDialog::savesToOutsideFile()
{
    QFETCH(bool, isNew);
    QFETCH(QString, proposed);
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("copy.txt"));
    const QString text = QStringLiteral("line one\n<b>line two</b>\n");

    TextViewDialog dialog(storeOf(archive), isNew);
    dialog.setFileName(proposed);
    dialog.setDocumentText(text);
    // setDocumentText() leaves the document unmodified, so the flag is raised by hand. Otherwise
    // the later isModified() check would pass without the save having cleared anything.
    editorOf(dialog)->document()->setModified(true);
    dialog.show();
    prompts.answers = QStringList{target};
    click(dialog, "tbSave");

    const auto asked = prompts.requestsOf(UserPrompt::SaveFile);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().title, QStringLiteral("文件另存为..."));
    QCOMPARE(asked.first().text, QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
    // Here the proposed name keeps its ".txt", whereas the name dialog for a new item shows it
    // without the suffix.
    QCOMPARE(asked.first().proposedName, proposed);
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The file is opened without QIODevice::Text, so the raw bytes are compared: UTF-8 with no
    // byte-order mark and plain "\n" line ends on all platforms.
    QCOMPARE(saved.readAll(), text.toUtf8());
    QVERIFY(!editorOf(dialog)->document()->isModified());
    QVERIFY(prompts.messages().isEmpty());
    QVERIFY(dialog.isVisible());
    // No item was added in either row, so a count of 0 shows that saving to a file does not also
    // store the text in the archive.
    QCOMPARE(itemCount(archive), 0);
}

// The slots defined below still run, since moc takes them from the class declaration and not from
// the place of their bodies.
QTEST_MAIN(TestTextViewDialog)
#include "tst_textviewdialog.moc"

void TestTextViewDialog::closingAsksBeforeDroppingChanges_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("answer");
    // Gives nine rows, three ways of closing times three cases. A null answer means that the user
    // goes on editing, and UserPrompt::yes that the changes are dropped.
    for (const QString &way :
         {QStringLiteral("取消"), QStringLiteral("Esc"), QStringLiteral("title bar")}) {
        // newRow() copies the row name, so the temporary strings built from this one may die at
        // the end of their statements.
        const QByteArray name = way.toUtf8();
        QTest::newRow(name + ", unchanged") << way << false << QString() << QString();
        QTest::newRow(name + ", 继续编辑") << way << false << "more" << QString();
        QTest::newRow(name + ", 放弃") << way << false << "more" << UserPrompt::yes;
    }
    QTest::newRow("new, empty") << "Esc" << true << QString() << QString();
    QTest::newRow("new, typed, 继续编辑") << "Esc" << true << "draft" << QString();
    QTest::newRow("new, typed, 放弃") << "取消" << true << "draft" << UserPrompt::yes;
}

void TestTextViewDialog::closingAsksBeforeDroppingChanges()
{
    QFETCH(QString, way);
    QFETCH(bool, isNew);
    QFETCH(QString, typed);
    QFETCH(QString, answer);
    const int id = addedItemId(
        ItemStore(archive, key).addText(QStringLiteral("旧"), QStringLiteral("old.txt"), {}));
    TextViewDialog dialog(storeOf(archive), isNew);
    if (!isNew) {
        dialog.setItemId(id);
        dialog.setDocumentText(ItemStore(archive, key).text(id));
    }
    // A title set by the test shows that the question takes over the window's current title and
    // not a fixed one.
    dialog.setWindowTitle(QStringLiteral("old.txt - 笔记"));
    dialog.show();
    // Real key events mark the document as modified, as a user's typing does. An empty `typed`
    // sends none, so those rows close an untouched document.
    QTest::keyClicks(editorOf(dialog), typed);
    prompts.answers = QStringList{answer};
    closeBy(dialog, way);

    const auto asked = prompts.requestsOf(UserPrompt::Question);
    QCOMPARE(asked.size(), typed.isEmpty() ? 0 : 1);
    if (!typed.isEmpty()) {
        QCOMPARE(asked.first().title, QStringLiteral("old.txt - 笔记"));
        QCOMPARE(asked.first().text, discardQuestion);
        QCOMPARE(asked.first().closing, UserPrompt::ClosingStops);
    }
    // The dialog survives only if something was typed and the answer is null. "more" with a null
    // answer stays open; "more" with yes, or nothing typed, ends as Rejected.
    const bool kept = !typed.isEmpty() && answer.isEmpty();
    QCOMPARE(dialog.isVisible(), kept);
    if (kept)
        QVERIFY(editorOf(dialog)->toPlainText().contains(typed));
    else
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Dropping changes must not reach the archive, and closing a new document must not add an
    // item: the one from the setup remains, unaltered.
    QCOMPARE(ItemStore(archive, key).text(id), QStringLiteral("旧"));
    QCOMPARE(itemCount(archive), 1);
}

void TestTextViewDialog::outsideFileAsksBeforeReplacingChanges_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("继续编辑") << QString();
    QTest::newRow("放弃") << UserPrompt::yes;
}

// Text read from a file is not stored yet either: closing afterwards asks again.
void TestTextViewDialog::outsideFileAsksBeforeReplacingChanges()
{
    QFETCH(QString, answer);
    QTemporaryDir folder;
    const QString outside = folder.filePath(QStringLiteral("outside.txt"));
    QFile file(outside);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("aus der Datei");
    file.close();
    TextViewDialog dialog(storeOf(archive), false);
    dialog.setDocumentText(QStringLiteral("旧"));
    dialog.show();
    QTest::keyClicks(editorOf(dialog), QStringLiteral("typed"));
    // Read back instead of spelled out, so the test need not know where the cursor stood in "旧"
    // when the keys arrived.
    const QString typed = editorOf(dialog)->toPlainText();

    // The order counts: the file is chosen first, and the discard question comes after that.
    prompts.answers = QStringList{outside, answer};
    click(dialog, "tbOpen");
    const auto asked = prompts.requestsOf(UserPrompt::Question);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().text, discardQuestion);
    // A null answer differs from yes, so the typed text is expected to stay in that row.
    const bool replaced = answer == UserPrompt::yes;
    QCOMPARE(editorOf(dialog)->toPlainText(), replaced ? QStringLiteral("aus der Datei") : typed);

    // With no answer left to give, the question on closing is not confirmed and the dialog has to
    // stay open.
    prompts.answers.clear();
    closeBy(dialog, QStringLiteral("Esc"));
    // Requests add up over the whole test: one question from opening the file and one from Esc.
    // Both rows reach 2, as the editor holds unstored text either way, typed or read from the
    // file.
    QCOMPARE(prompts.requestsOf(UserPrompt::Question).size(), 2);
    QVERIFY(dialog.isVisible());
}
