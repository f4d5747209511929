// The password entry editor over real archive files.

#include "AddedItem.h"
#include "BombPicture.h"
#include "ClipboardGuard.h"
#include "ImageViewDialog.h"
#include "ItemRecord.h"
#include "ItemStore.h"
#include "PasswordEntry.h"
#include "PasswordGeneratorDialog.h"
#include "PasswordViewDialog.h"
#include "QrPicture.h"
#include "TestFolders.h"
#include "TotpSecret.h"
#include "UrlRecorder.h"
#include "ViewerFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace ViewerFixture;

namespace {
// Looks a child up by type and object name together, so a widget that is renamed or changes class
// gives null. Most callers here dereference the result at once; form() is where a missing label or
// button is reported by name.
template <typename Widget> Widget *part(const PasswordViewDialog &editor, const char *name)
{
    return editor.findChild<Widget *>(QLatin1String(name));
}

QLineEdit *titleField(const PasswordViewDialog &editor)
{
    return part<QLineEdit>(editor, "linetitle");
}

QLineEdit *passwordField(const PasswordViewDialog &editor)
{
    return part<QLineEdit>(editor, "linePass");
}

QPlainTextEdit *descriptionField(const PasswordViewDialog &editor)
{
    return part<QPlainTextEdit>(editor, "edInfo");
}

// The photo button doubles as the state display: "附加照片" while the entry holds no photo, "查看照片"
// once it does. Tests read this text to see which of its two actions the next click on tbPic will
// run.
QString photoButtonText(const PasswordViewDialog &editor)
{
    return part<QToolButton>(editor, "tbPic")->text();
}

// A label without a picture gives a null pixmap, whose size is 0×0. The rows that expect an empty
// panel therefore compare with QSize(0, 0) and not with the invalid size of a default QSize.
QSize photoPanelSize(const PasswordViewDialog &editor)
{
    return part<QLabel>(editor, "lbPic")->pixmap(Qt::ReturnByValue).size();
}

// QAbstractButton::click() does nothing on a disabled button, so a click that has no effect can
// also mean that the button was off. Tests for which this matters check isEnabled() as well.
void click(const PasswordViewDialog &editor, const char *button)
{
    part<QToolButton>(editor, button)->click();
}

// Builds the form in which an entry keeps its photo, an encoded picture as Base64 text, at exactly
// the size asked for. Nothing is scaled here, unlike a picture attached with tbPic.
QString photoText(const QSize &size)
{
    return QString::fromLatin1(encoded(quadrantPicture(size)).toBase64());
}

// Text that holds no readable picture decodes to a null image of size 0×0. An empty photo
// therefore compares equal to the QSize(0, 0) of the rows in which nothing is attached.
QSize decodedSize(const QString &base64)
{
    return QImage::fromData(QByteArray::fromBase64(base64.toUtf8())).size();
}

// Runs an action of the two-step menu by its object name without opening the menu. Like a button,
// a disabled action ignores this.
void trigger(const PasswordViewDialog &editor, const char *action)
{
    editor.findChild<QAction *>(QLatin1String(action))->trigger();
}

// The label may group the digits with spaces, while the codes from TotpSecret have none, so the
// spaces are taken out before comparing. Without a secret the same label holds words such as
// "未设置", which come through unchanged.
QString shownCode(const PasswordViewDialog &editor)
{
    return part<QLabel>(editor, "lbTotpCode")->text().remove(QLatin1Char(' '));
}

// The secret's codes from the moment before to now: a test may straddle a change of code.
QStringList codesSince(const QString &secret, qint64 before)
{
    // Both ends are computed from the same parsed secret. If the code changes between the two
    // moments the list holds the old and the new one, and a label filled in at either time is
    // found in it; otherwise it holds the same code twice.
    const TotpSecret parsed = TotpSecret::parse(secret);
    return {parsed.codeAt(before), parsed.codeAt(QDateTime::currentSecsSinceEpoch())};
}

// Algorithm and digit count both differ from the usual SHA1 and 6. Code that kept the secret but
// lost the link's parameters would show 6 digits of another code, and the comparisons with
// codesSince() would fail.
const QString rfcLink = QStringLiteral("otpauth://totp/Bank:alice?secret="
                                       "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA&"
                                       "algorithm=SHA256&digits=8&issuer=Bank");
// A message is compared as one line made of its kind, title and text; %1 takes the reason for the
// refusal. Pasted text, a picture and the screen share this sentence, so their tests differ only
// in the reason.
const QString refusedFormat =
    QStringLiteral("critical 两步验证: 无法设置两步验证：%1。原来的设置没有改变。");
} // namespace

// Qt Test runs init() before and cleanup() after each data row, so every row has its own archive,
// prompt script and clipboard guard. A typical test stores an entry through ItemStore, opens it in
// an editor, changes widgets by object name, sets the next prompt answer, clicks, and then reads
// the archive through a new ItemStore. That last step checks what was really written and not what
// the editor still holds in memory.
class TestPasswordViewDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form();
    void passwordMaskedUntilAsked_data();
    void passwordMaskedUntilAsked();
    void setContentSplitsAtLastTag_data();
    void setContentSplitsAtLastTag();
    void newEntryStoredAndReadBack();
    void titlesAndPassSuffix_data();
    void titlesAndPassSuffix();
    void answeringNoKeepsEditorOpen_data();
    void answeringNoKeepsEditorOpen();
    void failedCreationKeepsEntry();
    void unchangedEntryIsStillRewritten();
    void refusedRewriteKeepsEntry_data();
    void refusedRewriteKeepsEntry();
    void attachPhotoFromFile_data();
    void attachPhotoFromFile();
    void attachedPhotoOpensInPhotoMode();
    void removePhoto_data();
    void removePhoto();
    void undecodablePhotoTextKeepsPanel_data();
    void undecodablePhotoTextKeepsPanel();
    void copyPasswordToClipboard();
    void copyFromFieldGoesThroughGuard_data();
    void copyFromFieldGoesThroughGuard();
    void mouseSelectionKeepsPasswordOutOfPrimarySelection();
    void shownPasswordFitsTheField();
    void newEntryTitleIsSelected();
    void generatedPasswordFillsField_data();
    void generatedPasswordFillsField();
    void closingAsksBeforeDroppingChanges_data();
    void closingAsksBeforeDroppingChanges();
    void fieldsReadFromTheDescription();
    void unchangedEntryKeepsEveryCharacter_data();
    void unchangedEntryKeepsEveryCharacter();
    void editedFieldRewritesItsLineOnly_data();
    void editedFieldRewritesItsLineOnly();
    void newEntryWithFields();
    void userNameAndCodeGoThroughGuard();
    void openAddress_data();
    void openAddress();
    void pastedSecret_data();
    void pastedSecret();
    void qrImageSetsUpTheCode();
    void qrImageThatSetsUpNothing_data();
    void qrImageThatSetsUpNothing();
    void qrCodeOnTheScreen();
    void screenWithoutCodeChangesNothing();
    void secondsLeftShownAndRefreshed();
    void removedSecretLeavesTheDescription();
    void storedSecretThatIsNotValid();

private:
    // An entry as "添加密码" would store it; its id.
    int storeEntry(const QString &name, const QString &content, const QString &image = {});
    // Opens an existing entry the way the main window does.
    void openEntry(PasswordViewDialog &editor, int id);
    // Writes the bytes under a path in the test's own folder and returns that path, ready to be
    // given as the answer to an open-file prompt. An earlier file of the same name is replaced.
    QString writePicture(const QByteArray &bytes, const QString &name);

    // Answers the prompts and records them. Tests set answers right before the click that asks:
    // UserPrompt::yes agrees, a path picks a file, and an empty string declines or cancels.
    PromptScript prompts;
    // Path of the archive made by init() for the current row. One test deletes this file on
    // purpose, so nothing may count on it after that.
    QString archive;
    // One folder for the whole run, not one for each row. Files with the same name are overwritten
    // by later tests.
    QTemporaryDir files;
    // Held by pointer so that a test can destroy it early: with the guard gone, a secret it put on
    // the clipboard must be gone too. Editors receive it by reference.
    std::unique_ptr<ClipboardGuard> guard;
};

// The folders are reset before the archive is made in them. The script is replaced by a new one
// before install(), so that neither answers nor recorded requests of an earlier row reach this
// one.
void TestPasswordViewDialog::init()
{
    TestFolders::resetVaultAndTemp();
    archive = createArchive();
    prompts = PromptScript();
    prompts.install();
    guard = std::make_unique<ClipboardGuard>();
}

// Dialog drivers set by tests are lambdas that capture local variables by reference. Left in
// place, one would write to variables of a finished test as soon as a later test opened a dialog.
void TestPasswordViewDialog::cleanup()
{
    UserPrompt::setResponder({});
    UserPrompt::setDialogDriver({});
    // The guard goes first and the clipboard is emptied after it, so the next row starts with an
    // empty clipboard whatever was copied, including text that a test put there itself.
    guard.reset();
    QApplication::clipboard()->clear();
}

// Bypasses the editor, so content can be stored that the editor itself would not produce, such as
// repeated labels or an invalid secret.
int TestPasswordViewDialog::storeEntry(const QString &name, const QString &content,
                                       const QString &image)
{
    return addedItemId(ItemStore(archive, key).addText(content, name, image));
}

void TestPasswordViewDialog::openEntry(PasswordViewDialog &editor, int id)
{
    // A missing entry becomes an empty record. The test then fails on a comparison of empty
    // fields, where dereferencing an empty optional would be undefined behaviour.
    ItemRecord record = ItemStore(archive, key).record(id).value_or(ItemRecord());
    editor.setEntryName(record.name());
    editor.setContent(ItemStore(archive, key).text(id));
    // The id ties the editor to the stored entry, so that saving rewrites this entry. A new entry
    // has itemId() 0 until its creation succeeds, as failedCreationKeepsEntry() shows.
    editor.setItemId(id);
    editor.setPhoto(record.image());
}

QString TestPasswordViewDialog::writePicture(const QByteArray &bytes, const QString &name)
{
    // The name is used as given, whatever the bytes are. The BMP row of attachPhotoFromFile() is
    // written as "picture.png", so the editor has to recognise a picture by its content and not by
    // its suffix.
    const QString path = files.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// A generated password of the default length, of the widest characters it may draw.
void TestPasswordViewDialog::shownPasswordFitsTheField()
{
    const QString password = QStringLiteral("WMQ@%WMQ@%WMQ@");
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    editor.setContent(PasswordEntry{password, QString()}.toContent());
    editor.show();
    // The layout gives the field its real width only once the window is shown; measured earlier,
    // the width would mean nothing.
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    part<QCheckBox>(editor, "cbShowPass")->setChecked(true);

    const QLineEdit *field = passwordField(editor);
    const QMargins margins = field->textMargins();
    // Measures the text in the field's own font against the space inside frame and text margins.
    // More than 8 pixels must remain, so a password that only just fits counts as a failure too.
    QVERIFY(field->fontMetrics().horizontalAdvance(password) <
            field->contentsRect().width() - margins.left() - margins.right() - 8);
}

void TestPasswordViewDialog::newEntryTitleIsSelected()
{
    PasswordViewDialog editor(storeOf(archive), true, *guard);
    editor.setEntryName(QStringLiteral("新增密码.pass"));

    // The window is not shown, so no widget has the keyboard focus yet. focusWidget() of the
    // editor names the child that will receive it, which can be checked without a visible window.
    QCOMPARE(editor.focusWidget(), titleField(editor));
    // Only the title is selected, without the ".pass" of the entry name, so the first key typed
    // replaces the suggested title.
    QCOMPARE(titleField(editor)->selectedText(), QStringLiteral("新增密码"));
}

void TestPasswordViewDialog::form()
{
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    QCOMPARE(editor.size(), QSize(476, 383));
    QCOMPARE(editor.windowTitle(), QStringLiteral("密码"));

    const struct
    {
        const char *name, *text;
    } labels[] = {{"label", "密码标题"},
                  {"label_2", "密码说明"},
                  {"label_3", "密    码"},
                  {"label_4", "附加照片"}};
    for (const auto &expected : labels) {
        const auto *label = part<QLabel>(editor, expected.name);
        // Checked before the first use of the pointer: a renamed widget is then reported by its
        // object name and does not crash the whole run.
        QVERIFY2(label, expected.name);
        QCOMPARE(label->text(), QString::fromUtf8(expected.text));
        QVERIFY(label->minimumWidth() >= 60);
    }
    QCOMPARE(part<QLabel>(editor, "label_3")->alignment(), Qt::AlignLeading | Qt::AlignVCenter);
    const auto *panel = part<QLabel>(editor, "lbPic");
    QVERIFY(panel->minimumHeight() >= 200);
    QCOMPARE(panel->alignment(), Qt::AlignCenter);
    QVERIFY(part<QFrame>(editor, "frame_7")->isAncestorOf(panel));
    QCOMPARE(part<QFrame>(editor, "frame_6")->frameShadow(), QFrame::Plain);
    QVERIFY(titleField(editor) && passwordField(editor) && descriptionField(editor));

    const struct
    {
        const char *name, *text, *icon;
    } buttons[] = {{"tbPic", "附加照片", ":/image/image.png"},
                   {"tbDelPic", "删除照片", ":/image/delete.png"},
                   {"tbOK", "保存", ":/image/check.png"},
                   {"tbCancel", "取消", ":/image/no.png"}};
    for (const auto &expected : buttons) {
        const auto *button = part<QToolButton>(editor, expected.name);
        QVERIFY2(button, expected.name);
        QCOMPARE(button->text(), QString::fromUtf8(expected.text));
        // Compares the picture itself with the one in the resources, since a QIcon does not tell
        // which file it was made from.
        QVERIFY2(showsResourceIcon(button->icon(), QLatin1String(expected.icon)), expected.name);
        QCOMPARE(button->iconSize(), QSize(24, 24));
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QVERIFY(button->minimumWidth() >= 64 && button->minimumHeight() >= 32);
    }
    QCOMPARE(part<QToolButton>(editor, "tbOK")->styleSheet(),
             QStringLiteral("font: 11pt \"宋体\";"));
}

void TestPasswordViewDialog::passwordMaskedUntilAsked_data()
{
    QTest::addColumn<bool>("isNew");
    QTest::newRow("existing entry") << false;
    QTest::newRow("new entry") << true;
}

// Both kinds of editor must start masked. The check box is clicked twice, so the way back to the
// mask is covered as well, and the text must survive both changes of echo mode.
void TestPasswordViewDialog::passwordMaskedUntilAsked()
{
    QFETCH(bool, isNew);
    PasswordViewDialog editor(storeOf(archive), isNew, *guard);
    editor.setContent(QStringLiteral("[pass]s3cret[pass]"));
    // isVisible() is true only when the window itself is shown, so without this the later check on
    // the check box would fail.
    editor.show();
    QLineEdit *field = passwordField(editor);
    auto *toggle = part<QCheckBox>(editor, "cbShowPass");
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QVERIFY(field->displayText() != QStringLiteral("s3cret"));
    QVERIFY(toggle->isVisible());
    QVERIFY(!toggle->isChecked());
    QCOMPARE(toggle->text(), QStringLiteral("显示密码"));

    toggle->click();
    QCOMPARE(field->echoMode(), QLineEdit::Normal);
    QCOMPARE(field->displayText(), QStringLiteral("s3cret"));
    toggle->click();
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QCOMPARE(field->text(), QStringLiteral("s3cret"));
}

// The rule behind these rows: the content is cut at the last "[pass]", what follows is the
// description, and what precedes it, with its tags removed, is the password. Without a tag both
// fields are empty. The tag is case-sensitive, so "[PASS]a[PASS]b" counts as content without one.
void TestPasswordViewDialog::setContentSplitsAtLastTag_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("description");
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("no tag") << "secret and notes"
                            << ""
                            << "";
    QTest::newRow("tag in other case") << "[PASS]a[PASS]b"
                                       << ""
                                       << "";
    QTest::newRow("just the tag twice") << "[pass][pass]"
                                        << ""
                                        << "";
    QTest::newRow("as stored") << "[pass]s3cret[pass]银行卡\n第二行"
                               << "s3cret"
                               << "银行卡\n第二行";
    QTest::newRow("markup kept as text") << "[pass]<b>pw</b>[pass]<i>note</i> &amp;"
                                         << "<b>pw</b>"
                                         << "<i>note</i> &amp;";
    // The last tag is the one inside the description. Before it stands "[pass]s3cret[pass]see ",
    // which without its tags is "s3cretsee "; after it remains " below".
    QTest::newRow("tag inside the description") << "[pass]s3cret[pass]see [pass] below"
                                                << "s3cretsee "
                                                << " below";
    // The last tag stands before "note". The part before it, "[pass]pa[pass]ss", loses both its
    // tags and becomes "pass".
    QTest::newRow("tag inside the password") << "[pass]pa[pass]ss[pass]note"
                                             << "pass"
                                             << "note";
    QTest::newRow("one tag only") << "prefix[pass]rest"
                                  << "prefix"
                                  << "rest";
}

void TestPasswordViewDialog::setContentSplitsAtLastTag()
{
    QFETCH(QString, content);
    QFETCH(QString, password);
    QFETCH(QString, description);
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    // Both fields are filled first. The rows that expect empty fields would otherwise also pass if
    // setContent() left the widgets alone when it finds no tag.
    editor.setContent(QStringLiteral("[pass]left over[pass]from before"));
    editor.setContent(content);
    QCOMPARE(passwordField(editor)->text(), password);
    QCOMPARE(descriptionField(editor)->toPlainText(), description);
}

void TestPasswordViewDialog::newEntryStoredAndReadBack()
{
    PasswordViewDialog editor(storeOf(archive), true, *guard);
    editor.setEntryName(QStringLiteral("新增密码.pass"));
    QCOMPARE(titleField(editor)->text(), QStringLiteral("新增密码"));
    // The apostrophe would end an SQL string literal, so the test also shows that the content
    // reaches the archive as a value. The markup in the description has to stay plain text in the
    // same way.
    passwordField(editor)->setText(QStringLiteral("pa'ss"));
    descriptionField(editor)->setPlainText(QStringLiteral("<b>网银</b>\n第二行"));
    prompts.answers = QStringList{writePicture(encoded(quadrantPicture({80, 40})), "p.png")};
    click(editor, "tbPic");
    const QString photo = editor.photo();
    // An attached picture is scaled, up or down, to fit 600×600 with its proportions kept: 80×40
    // grows by 7.5 to 600×300.
    QCOMPARE(decodedSize(photo), QSize(600, 300));

    editor.show();
    prompts.answers = QStringList{UserPrompt::yes};
    click(editor, "tbOK");
    QCOMPARE(prompts.requestsOf(UserPrompt::Question).last().text,
             QStringLiteral("是否要将密码内容保存到保险箱中？"));
    QCOMPARE(prompts.messages(),
             QStringList{QStringLiteral("information 添加密码: 密码添加成功！")});
    QVERIFY(!editor.isVisible());
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    const int id = editor.itemId();
    // The editor takes over the id of the entry it created. Its caller needs that id to find the
    // new entry.
    QVERIFY(id > 0);

    // Read back through a new store, independent of the editor, and then opened in a second
    // editor. A mistake made the same way in writing and in reading would not show in the second
    // check alone.
    ItemRecord record = ItemStore(archive, key).record(id).value_or(ItemRecord());
    QCOMPARE(record.name(), QStringLiteral("新增密码.pass"));
    QCOMPARE(record.type(), ItemKind::PasswordEntry);
    QCOMPARE(record.image(), photo);
    QCOMPARE(ItemStore(archive, key).text(id),
             QStringLiteral("[pass]pa'ss[pass]<b>网银</b>\n第二行"));

    PasswordViewDialog reopened(storeOf(archive), false, *guard);
    openEntry(reopened, id);
    QCOMPARE(titleField(reopened)->text(), QStringLiteral("新增密码"));
    QCOMPARE(passwordField(reopened)->text(), QStringLiteral("pa'ss"));
    QCOMPARE(descriptionField(reopened)->toPlainText(), QStringLiteral("<b>网银</b>\n第二行"));
    QCOMPARE(reopened.photo(), photo);
    QCOMPARE(photoButtonText(reopened), QStringLiteral("查看照片"));
}

// ".pass" is added to whatever was typed and exactly one is taken off on opening. A title that
// already ends in ".pass" is therefore stored as "abc.pass.pass" and comes back as "abc.pass".
// Taking off every occurrence would damage names such as "mail.passport".
void TestPasswordViewDialog::titlesAndPassSuffix_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("reopened");
    QTest::newRow("plain") << "邮箱"
                           << "邮箱.pass"
                           << "邮箱";
    QTest::newRow("typed with .pass") << "abc.pass"
                                      << "abc.pass.pass"
                                      << "abc.pass";
    QTest::newRow("empty") << ""
                           << ".pass"
                           << "";
    QTest::newRow("other case kept") << "A.PASS"
                                     << "A.PASS.pass"
                                     << "A.PASS";
    QTest::newRow(".pass inside") << "mail.passport"
                                  << "mail.passport.pass"
                                  << "mail.passport";
    QTest::newRow(".pass twice inside") << "a.pass.b.passage"
                                        << "a.pass.b.passage.pass"
                                        << "a.pass.b.passage";
}

void TestPasswordViewDialog::titlesAndPassSuffix()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, reopened);
    PasswordViewDialog editor(storeOf(archive), true, *guard);
    editor.setEntryName(QStringLiteral("新增密码.pass"));
    titleField(editor)->setText(typed);
    // entryName() gives the full name while the field still shows the bare title, so the suffix
    // can be checked before anything is saved.
    QCOMPARE(editor.entryName(), stored);
    prompts.answers = QStringList{UserPrompt::yes};
    click(editor, "tbOK");
    QCOMPARE(editor.result(), int(QDialog::Accepted));

    ItemRecord record = ItemStore(archive, key).record(editor.itemId()).value_or(ItemRecord());
    QCOMPARE(record.name(), stored);
    QCOMPARE(record.type(), ItemKind::PasswordEntry);
    PasswordViewDialog again(storeOf(archive), false, *guard);
    openEntry(again, editor.itemId());
    QCOMPARE(titleField(again)->text(), reopened);

    // Saved again unchanged, the name stays as it is.
    prompts.answers = QStringList{UserPrompt::yes};
    // A second save goes through removing and adding the suffix once more. If the two steps did
    // not match, the name would gain or lose a ".pass" with each save.
    click(again, "tbOK");
    QCOMPARE(again.result(), int(QDialog::Accepted));
    record = ItemStore(archive, key).record(editor.itemId()).value_or(record);
    QCOMPARE(record.name(), stored);
}

void TestPasswordViewDialog::answeringNoKeepsEditorOpen_data()
{
    QTest::addColumn<bool>("isNew");
    QTest::newRow("new entry") << true;
    QTest::newRow("existing entry") << false;
}

void TestPasswordViewDialog::answeringNoKeepsEditorOpen()
{
    QFETCH(bool, isNew);
    // The entry is stored in the "new entry" row too. Both rows can then expect one line in
    // ItemLists, and an entry created in spite of the refusal would make it two.
    const int id = storeEntry(QStringLiteral("旧.pass"), QStringLiteral("[pass]old[pass]"));
    PasswordViewDialog editor(storeOf(archive), isNew, *guard);
    if (!isNew)
        openEntry(editor, id);
    titleField(editor)->setText(QStringLiteral("新"));
    passwordField(editor)->setText(QStringLiteral("new"));
    editor.show();
    prompts.answers = QStringList{QString()};
    click(editor, "tbOK");

    QVERIFY(editor.isVisible());
    QVERIFY(prompts.messages().isEmpty());
    QCOMPARE(prompts.requests.first().text, QStringLiteral("是否要将密码内容保存到保险箱中？"));
    // This prompt has to be answered with one of its buttons; the test pins that down along with
    // the text.
    QCOMPARE(prompts.requests.first().closing, UserPrompt::ButtonsOnly);
    QCOMPARE(passwordField(editor)->text(), QStringLiteral("new"));
    QCOMPARE(queryValue(archive, QStringLiteral("select count(*) from ItemLists")).toInt(), 1);
    QCOMPARE(ItemStore(archive, key).text(id), QStringLiteral("[pass]old[pass]"));
}

void TestPasswordViewDialog::failedCreationKeepsEntry()
{
    // Makes the archive refuse the insert, so the creation fails inside the store after the user
    // has agreed to save.
    refuseWrites(archive, QStringLiteral("insert"), QStringLiteral("ItemLists"));
    PasswordViewDialog editor(storeOf(archive), true, *guard);
    editor.setEntryName(QStringLiteral("新增密码.pass"));
    passwordField(editor)->setText(QStringLiteral("hunter2"));
    descriptionField(editor)->setPlainText(QStringLiteral("别丢"));
    editor.show();
    prompts.answers = QStringList{UserPrompt::yes};
    click(editor, "tbOK");
    QCOMPARE(prompts.messages(), QStringList{QStringLiteral("critical 添加密码: 密码添加失败！")});
    QVERIFY(editor.isVisible());
    // The id must stay 0. An id taken over from the failed attempt would turn the next save into a
    // rewrite of an entry that does not exist.
    QCOMPARE(editor.itemId(), 0);
    QCOMPARE(passwordField(editor)->text(), QStringLiteral("hunter2"));
    QCOMPARE(descriptionField(editor)->toPlainText(), QStringLiteral("别丢"));

    // The same editor is used again: after a failure the user can simply press "保存" once more, and
    // the texts typed before the failure are the ones stored.
    allowWrites(archive);
    prompts.answers = QStringList{UserPrompt::yes};
    click(editor, "tbOK");
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QVERIFY(editor.itemId() > 0);
    QCOMPARE(ItemStore(archive, key).text(editor.itemId()),
             QStringLiteral("[pass]hunter2[pass]别丢"));
}

void TestPasswordViewDialog::unchangedEntryIsStillRewritten()
{
    const QString photo = photoText({60, 60});
    const int id =
        storeEntry(QStringLiteral("网银.pass"), QStringLiteral("[pass]pw[pass]说明"), photo);
    // The stored times are changed before the save, so that the recent times checked below can be
    // put down to the rewrite and not to the entry having just been created.
    ageTimes(archive);
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    openEntry(editor, id);
    editor.show();
    prompts.answers = QStringList{UserPrompt::yes};
    click(editor, "tbOK");

    QVERIFY(prompts.messages().isEmpty());
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    ItemRecord record = ItemStore(archive, key).record(id).value_or(ItemRecord());
    QCOMPARE(record.name(), QStringLiteral("网银.pass"));
    QCOMPARE(record.image(), photo);
    QCOMPARE(ItemStore(archive, key).text(id), QStringLiteral("[pass]pw[pass]说明"));
    // Five seconds allow for a slow run. The content is the same before and after, so the new time
    // is what shows that a write took place.
    QVERIFY(qAbs(record.lastTime().secsTo(QDateTime::currentDateTime())) <= 5);
    QVERIFY(queryValue(archive, QStringLiteral("select LastTime from archivesInfo"))
                .toString()
                .startsWith(QDate::currentDate().toString(Qt::ISODate)));
}

// A rewrite touches the content table and the directory table. Each is refused in turn, so
// whichever is written first, one row makes the second write fail after the first has already gone
// through. The empty name stands for an archive that has disappeared.
void TestPasswordViewDialog::refusedRewriteKeepsEntry_data()
{
    QTest::addColumn<QString>("refusedTable");
    QTest::newRow("content update refused") << "ItemContents";
    QTest::newRow("directory update refused") << "ItemLists";
    QTest::newRow("archive file gone") << "";
}

void TestPasswordViewDialog::refusedRewriteKeepsEntry()
{
    QFETCH(QString, refusedTable);
    const QString photo = photoText({50, 50});
    const int id = storeEntry(QStringLiteral("旧.pass"), QStringLiteral("[pass]old[pass]"), photo);
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    openEntry(editor, id);
    prompts.answers = QStringList{UserPrompt::yes};
    // The photo is removed as well, so title, password, description and photo all differ from the
    // stored entry and a partial write of any of them can be noticed.
    click(editor, "tbDelPic");
    titleField(editor)->setText(QStringLiteral("新标题"));
    passwordField(editor)->setText(QStringLiteral("new secret"));
    descriptionField(editor)->setPlainText(QStringLiteral("很长的说明"));
    if (refusedTable.isEmpty())
        QVERIFY(QFile::remove(archive));
    else
        refuseWrites(archive, QStringLiteral("update"), refusedTable);

    editor.show();
    prompts.answers = QStringList{UserPrompt::yes};
    click(editor, "tbOK");
    QCOMPARE(prompts.messages(), QStringList{QStringLiteral("critical 密码: 密码保存失败！")});
    QVERIFY(editor.isVisible());
    QCOMPARE(titleField(editor)->text(), QStringLiteral("新标题"));
    QCOMPARE(passwordField(editor)->text(), QStringLiteral("new secret"));
    QCOMPARE(descriptionField(editor)->toPlainText(), QStringLiteral("很长的说明"));
    // With the archive file deleted there is nothing left to read back; the texts kept in the
    // editor are all that can be checked.
    if (refusedTable.isEmpty())
        return;
    // Nothing of the rewrite is stored: not the name without the content, nor the reverse.
    ItemRecord record = ItemStore(archive, key).record(id).value_or(ItemRecord());
    QCOMPARE(record.name(), QStringLiteral("旧.pass"));
    QCOMPARE(record.image(), photo);
    QCOMPARE(ItemStore(archive, key).text(id), QStringLiteral("[pass]old[pass]"));
}

// "stored" is the picture fitted into 600×600 and "panel" that result fitted into 380×200. The
// 1200×300 picture halves to 600×150, then 380/600 makes it 380×95. The 30×60 one grows tenfold to
// 300×600, and there the height decides: 200/600 gives 100×200.
void TestPasswordViewDialog::attachPhotoFromFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QSize>("panel");
    QTest::newRow("large, reduced")
        << encoded(quadrantPicture({1200, 300})) << false << QSize(600, 150) << QSize(380, 95);
    QTest::newRow("small, enlarged")
        << encoded(quadrantPicture({30, 60}), "BMP") << false << QSize(300, 600) << QSize(100, 200);
    QTest::newRow("not a picture")
        << QByteArray("plain text") << false << QSize(0, 0) << QSize(0, 0);
    QTest::newRow("cancelled") << QByteArray() << true << QSize(0, 0) << QSize(0, 0);
}

void TestPasswordViewDialog::attachPhotoFromFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, cancel);
    QFETCH(QSize, stored);
    QFETCH(QSize, panel);
    PasswordViewDialog editor(storeOf(archive), true, *guard);
    prompts.answers = QStringList{cancel ? QString() : writePicture(bytes, "picture.png")};
    click(editor, "tbPic");

    const auto asked = prompts.requestsOf(UserPrompt::OpenFile);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().title, QStringLiteral("打开文件..."));
    QCOMPARE(asked.first().text,
             QStringLiteral("图片文件 (*.jpg *.jpeg *.png *.bmp *.gif *.tiff)"));
    // Unreadable bytes and a cancelled prompt end alike: no photo, an empty panel, the button
    // still offering to attach, and no message.
    QCOMPARE(editor.photo().isEmpty(), stored.isEmpty());
    QCOMPARE(decodedSize(editor.photo()), stored);
    QCOMPARE(photoPanelSize(editor), panel);
    QCOMPARE(photoButtonText(editor),
             !stored.isEmpty() ? QStringLiteral("查看照片") : QStringLiteral("附加照片"));
    QVERIFY(prompts.messages().isEmpty());
}

// With a photo present the button opens the viewer instead of asking for a file. The dialog driver
// takes the place of the user in that modal dialog, and without it the test would wait for input.
void TestPasswordViewDialog::attachedPhotoOpensInPhotoMode()
{
    const QString photo = photoText({600, 300});
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    titleField(editor)->setText(QStringLiteral("网银"));
    editor.setPhoto(photo);
    QCOMPARE(photoPanelSize(editor), QSize(380, 190));

    bool checked = false;
    UserPrompt::setDialogDriver([&](QDialog *dialog) {
        auto *viewer = qobject_cast<ImageViewDialog *>(dialog);
        if (!viewer)
            return int(QDialog::Rejected);
        checked = true;
        // On failure QCOMPARE and QVERIFY leave the enclosing function with a plain return, which
        // does not compile in a lambda that returns int. The inner lambda returns nothing, so the
        // checks can stand there while the outer one still gives the dialog's result.
        [&] {
            QCOMPARE(viewer->parentWidget(), &editor);
            QCOMPARE(viewer->windowTitle(), QStringLiteral("网银"));
            QVERIFY(showsResourceIcon(viewer->windowIcon(), QStringLiteral(":/image/photo.png")));
            QVERIFY(viewer->findChild<QToolButton *>(QStringLiteral("tbSave"))->isHidden());
            QVERIFY(viewer->findChild<QToolButton *>(QStringLiteral("tbDel"))->isHidden());
            const QPixmap shown =
                viewer->findChild<QLabel *>(QStringLiteral("lbPic"))->pixmap(Qt::ReturnByValue);
            // The viewer enlarges the 600×300 photo by 770/600 to 770×385, with the proportions
            // kept.
            QCOMPARE(shown.size(), QSize(770, 385));
        }();
        return int(QDialog::Accepted);
    });
    click(editor, "tbPic");
    // The checks above run only if the driver is called with the viewer. This catches the case in
    // which no such dialog was opened and the test would pass without having looked at anything.
    QVERIFY(checked);
    QVERIFY(prompts.requests.isEmpty());
    QCOMPARE(editor.photo(), photo);
    QCOMPARE(photoButtonText(editor), QStringLiteral("查看照片"));
}

void TestPasswordViewDialog::removePhoto_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("是") << UserPrompt::yes;
    QTest::newRow("否") << "";
}

void TestPasswordViewDialog::removePhoto()
{
    QFETCH(QString, answer);
    const QString photo = photoText({100, 100});
    const int id = storeEntry(QStringLiteral("网银.pass"), QStringLiteral("[pass]pw[pass]"), photo);
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    openEntry(editor, id);
    editor.show();
    prompts.answers = QStringList{answer};
    click(editor, "tbDelPic");
    const auto asked = prompts.requestsOf(UserPrompt::Question);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().title, QStringLiteral("密码"));
    QCOMPARE(asked.first().text, QStringLiteral("是否要将附加的照片删除？"));

    // After "是" the photo is gone from the editor only; the record read at the end still holds it,
    // because "取消" drops the removal together with the other changes.
    const bool removed = answer == UserPrompt::yes;
    QCOMPARE(editor.photo(), removed ? QString() : photo);
    QCOMPARE(photoButtonText(editor),
             removed ? QStringLiteral("附加照片") : QStringLiteral("查看照片"));
    QCOMPARE(photoPanelSize(editor), removed ? QSize(0, 0) : QSize(200, 200));
    if (removed) {
        // With the photo removed, tbPic asks for a file again, and tbDelPic has nothing to delete
        // and asks nothing, so the count of questions stays at 1.
        click(editor, "tbPic");
        QCOMPARE(prompts.requestsOf(UserPrompt::OpenFile).size(), 1);
        click(editor, "tbDelPic");
        QCOMPARE(prompts.requestsOf(UserPrompt::Question).size(), 1);
        prompts.answers = QStringList{UserPrompt::yes};
    }
    click(editor, "tbCancel");
    // Removing the photo is a change, so cancelling asks a second question, whether to drop it. In
    // the other row nothing was changed and the count remains 1.
    QCOMPARE(prompts.requestsOf(UserPrompt::Question).size(), removed ? 2 : 1);
    QCOMPARE(editor.result(), int(QDialog::Rejected));
    ItemRecord record = ItemStore(archive, key).record(id).value_or(ItemRecord());
    QCOMPARE(record.image(), photo);
}

void TestPasswordViewDialog::undecodablePhotoTextKeepsPanel_data()
{
    QTest::addColumn<QString>("photo");
    QTest::newRow("not a picture") << QStringLiteral("not base64 of a picture");
    // A phone may store any picture with an entry.
    QTest::newRow("decompression bomb")
        << QString::fromLatin1(BombPicture::png(QSize(20000, 20000)).toBase64());
}

void TestPasswordViewDialog::undecodablePhotoTextKeepsPanel()
{
    QFETCH(QString, photo);
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    editor.setPhoto(photoText({100, 50}));
    QCOMPARE(photoPanelSize(editor), QSize(380, 190));
    editor.setPhoto(photo);
    // The text is kept although it cannot be shown, so saving the entry does not lose a photo this
    // program is unable to read. The panel goes on showing the earlier picture, here 100×50
    // enlarged to 380×190.
    QCOMPARE(editor.photo(), photo);
    QCOMPARE(photoButtonText(editor), QStringLiteral("查看照片"));
    QCOMPARE(photoPanelSize(editor), QSize(380, 190));
}

// Copied as it stands in the field, also while masked; nothing to copy while it is empty.
void TestPasswordViewDialog::copyPasswordToClipboard()
{
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    openEntry(editor, storeEntry("mail.pass", "[pass]s3cret![pass]my mail"));
    auto *copy = part<QToolButton>(editor, "tbCopyPass");
    QCOMPARE(copy->text(), QStringLiteral("复制密码"));

    copy->click();

    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("s3cret!"));
    // This format asks clipboard managers that know it, such as Klipper, to leave the text out of
    // their history.
    QCOMPARE(QApplication::clipboard()->mimeData()->data("x-kde-passwordManagerHint"),
             QByteArray("secret"));
    passwordField(editor)->clear();
    QVERIFY(!copy->isEnabled());
}

// "left" is what the field holds afterwards: a cut empties it, a copy does not. In the masked row
// "copied" is empty and the field stays as it was.
void TestPasswordViewDialog::copyFromFieldGoesThroughGuard_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("copied");
    QTest::addColumn<QString>("left");
    QTest::newRow("copy keys") << "copy"
                               << "keys" << true << "s3cret!"
                               << "s3cret!";
    QTest::newRow("cut keys") << "cut"
                              << "keys" << true << "s3cret!" << QString();
    QTest::newRow("context menu copy") << "copy"
                                       << "menu" << true << "s3cret!"
                                       << "s3cret!";
    QTest::newRow("context menu cut") << "cut"
                                      << "menu" << true << "s3cret!" << QString();
    QTest::newRow("masked: nothing to copy") << "copy"
                                             << "keys" << false << QString() << "s3cret!";
}

// The shown password copied or cut with the keys or the context menu is marked and cleared
// like one copied with the button; a masked one is not copied at all.
void TestPasswordViewDialog::copyFromFieldGoesThroughGuard()
{
    QFETCH(QString, operation);
    QFETCH(QString, how);
    QFETCH(bool, shown);
    QFETCH(QString, copied);
    QFETCH(QString, left);
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    openEntry(editor, storeEntry("mail.pass", "[pass]s3cret![pass]my mail"));
    part<QCheckBox>(editor, "cbShowPass")->setChecked(shown);
    QLineEdit *field = passwordField(editor);
    field->selectAll();

    copyFromField(field, operation, how);

    if (copied.isEmpty())
        QVERIFY(QApplication::clipboard()->text().isEmpty());
    else
        QVERIFY(clipboardHoldsGuarded(copied));
    QCOMPARE(field->text(), left);
    guard.reset();
    QVERIFY(QApplication::clipboard()->text().isEmpty());
}

// On X11 a mouse selection is offered to every program at once, beyond any guard's reach.
void TestPasswordViewDialog::mouseSelectionKeepsPasswordOutOfPrimarySelection()
{
    if (!QApplication::clipboard()->supportsSelection())
        QSKIP("This platform has no primary selection (as with offscreen)");
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    openEntry(editor, storeEntry("mail.pass", "[pass]s3cret![pass]my mail"));
    part<QCheckBox>(editor, "cbShowPass")->setChecked(true);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QLineEdit *field = passwordField(editor);
    // Selecting in code does not by itself offer the text as the primary selection. A QLineEdit
    // does that when the left button is released, so the release below is the step that would give
    // the password away.
    field->selectAll();

    QTest::mouseRelease(field, Qt::LeftButton);

    QVERIFY(field->hasSelectedText());
    QVERIFY(QApplication::clipboard()->text(QClipboard::Selection) != QStringLiteral("s3cret!"));
}

void TestPasswordViewDialog::generatedPasswordFillsField_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("used") << true;
    QTest::newRow("cancelled") << false;
}

// Only the field changes: the entry is stored with "保存" as ever.
void TestPasswordViewDialog::generatedPasswordFillsField()
{
    QFETCH(bool, accepted);
    const int id = storeEntry("mail.pass", "[pass]old[pass]");
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    openEntry(editor, id);
    QString offered;
    UserPrompt::setDialogDriver([&](QDialog *dialog) {
        auto *generator = qobject_cast<PasswordGeneratorDialog *>(dialog);
        if (!generator)
            return int(QDialog::Rejected);
        // Changing the length draws a new password, so the offered one is read after this and not
        // before. Twelve also differs from the default of 20, which ties the size check below to
        // this very dialog.
        generator->findChild<QSpinBox *>(QStringLiteral("spinLength"))->setValue(12);
        offered = generator->password();
        return int(accepted ? QDialog::Accepted : QDialog::Rejected);
    });

    click(editor, "tbGenerate");

    QCOMPARE(offered.size(), 12);
    // The field is filled only when the generator was accepted; cancelling it leaves "old". The
    // archive holds "old" in both rows.
    QCOMPARE(passwordField(editor)->text(), accepted ? offered : QStringLiteral("old"));
    QCOMPARE(ItemStore(archive, key).text(id), QStringLiteral("[pass]old[pass]"));
}

void TestPasswordViewDialog::fieldsReadFromTheDescription()
{
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    openEntry(editor,
              storeEntry("bank.pass", "[pass]pw[pass]账号：alice\n网址：https://bank.example\n"
                                      "分组：家\n两步验证密钥：" +
                                          rfcLink + "\n备注：柜台办理"));
    const qint64 before = QDateTime::currentSecsSinceEpoch();

    QCOMPARE(part<QLineEdit>(editor, "lineUser")->text(), QStringLiteral("alice"));
    QCOMPARE(part<QLineEdit>(editor, "lineUrl")->text(), QStringLiteral("https://bank.example"));
    // The lines labelled 账号, 网址 and 两步验证密钥 move into fields of their own. Other labels such as 分组
    // and 备注 have no field and stay in the description box, in their order.
    QCOMPARE(descriptionField(editor)->toPlainText(), QStringLiteral("分组：家\n备注：柜台办理"));
    QVERIFY(codesSince(rfcLink, before).contains(shownCode(editor)));
    QCOMPARE(shownCode(editor).size(), 8);
    for (const char *button : {"tbCopyUser", "tbOpenUrl", "tbCopyCode", "tbCopyPass"})
        QVERIFY2(part<QToolButton>(editor, button)->isEnabled(), button);
    const struct
    {
        const char *name, *text;
    } labels[] = {{"label_5", "账    号"}, {"label_6", "网    址"}, {"label_7", "两步验证"}};
    for (const auto &expected : labels)
        QCOMPARE(part<QLabel>(editor, expected.name)->text(), QString::fromUtf8(expected.text));
}

// These rows collect what a round trip through the widgets could lose. QPlainTextEdit, for one,
// gives back plain spaces for no-break spaces and a line feed for a paragraph separator. The
// labelled lines also come out of order, repeated, without a value or with spaces at the end, so
// the description cannot simply be put together again from the fields.
void TestPasswordViewDialog::unchangedEntryKeepsEveryCharacter_data()
{
    QTest::addColumn<QString>("description");
    QTest::newRow("no labels") << "只是说明\n第二行";
    QTest::newRow("as imported")
        << "账号：a\n网址：https://a.example\n分组：g\n两步验证密钥：JBFHX9CSUMMI2IFV\n备注：n";
    QTest::newRow("labels in another order") << "两步验证密钥：JBFHX9CSUMMI2IFV\n账号：b\n网址：u";
    QTest::newRow("repeated labels") << "账号：first\n账号：second\n网址：x\n网址：y";
    QTest::newRow("CRLF") << "账号：c\r\n网址：https://c.example\r\n说明\r\n第二行\r\n";
    QTest::newRow("trailing spaces") << "账号：d  \n网址： https://d.example\t\n说明  \n  ";
    QTest::newRow("labels mid-text") << "门禁卡\n账号：写在后面\n见 网址：x";
    QTest::newRow("no-break spaces and a paragraph separator")
        << QString::fromUtf8("账号：e\u00a0\n说明\u00a0有\u2029空格");
    QTest::newRow("invalid two-step secret") << "两步验证密钥：not base32!\n说明";
    QTest::newRow("label without value") << "账号：\n网址：\n说明";
}

// Saved without a change, an entry from the phone or an earlier version is written back with
// the very description it had, and closing it asks nothing.
void TestPasswordViewDialog::unchangedEntryKeepsEveryCharacter()
{
    QFETCH(QString, description);
    const QString content = PasswordEntry{QStringLiteral("pw"), description}.toContent();
    const int id = storeEntry("entry.pass", content);
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    openEntry(editor, id);
    // Opening alone must not count as a change, even where the widgets show a text that differs
    // from the stored one in its line ends or spaces.
    QVERIFY(!editor.hasChanges());

    prompts.answers = QStringList{UserPrompt::yes};
    click(editor, "tbOK");

    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QCOMPARE(ItemStore(archive, key).text(id), content);
}

// A changed field touches only its own line. The other lines keep their spaces and line ends,
// which is why several rows contain "\r\n" and spaces before it.
void TestPasswordViewDialog::editedFieldRewritesItsLineOnly_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");

    QTest::newRow("user name changed") << "网址：u  \r\n账号：old\r\n说明  \r\n"
                                       << "lineUser"
                                       << "new"
                                       << "网址：u  \r\n账号：new\r\n说明  \r\n";
    // A missing line is inserted between its neighbours in the order 账号, 网址, 两步验证密钥, and it takes
    // the line end in use around it, here "\r\n".
    QTest::newRow("address added among the labelled lines")
        << "账号：a\r\n两步验证密钥：S\r\n说明"
        << "lineUrl"
        << "https://x.example"
        << "账号：a\r\n网址：https://x.example\r\n两步验证密钥：S\r\n说明";
    // An emptied field takes its whole line away, label included, so no bare "账号：" is left behind.
    QTest::newRow("user name emptied") << "账号：a\n网址：u\n说明"
                                       << "lineUser"
                                       << ""
                                       << "网址：u\n说明";
    // Where no labelled line exists yet, the new one goes before the notes and the notes follow
    // unchanged.
    QTest::newRow("user name given to plain notes") << "说明\n第二行"
                                                    << "lineUser"
                                                    << "bob"
                                                    << "账号：bob\n说明\n第二行";
    // The box holds just the unlabelled rest. Replacing it leaves the labelled lines as they were,
    // including the space after "u".
    QTest::newRow("rest changed, fields' lines kept") << "网址：u \r\n账号：a\r\n旧说明"
                                                      << "edInfo"
                                                      << "新说明"
                                                      << "网址：u \r\n账号：a\r\n新说明";
}

void TestPasswordViewDialog::editedFieldRewritesItsLineOnly()
{
    QFETCH(QString, description);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    const int id = storeEntry("entry.pass", (PasswordEntry{"pw", description}.toContent()));
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    openEntry(editor, id);
    if (field == QLatin1String("edInfo"))
        descriptionField(editor)->setPlainText(typed);
    else
        editor.findChild<QLineEdit *>(field)->setText(typed);
    // Guards the rest of the test: had the widget not taken the text, the save would be an
    // unchanged rewrite.
    QVERIFY(editor.hasChanges());

    prompts.answers = QStringList{UserPrompt::yes};
    click(editor, "tbOK");

    QCOMPARE(ItemStore(archive, key).text(id), (PasswordEntry{"pw", stored}.toContent()));
}

void TestPasswordViewDialog::newEntryWithFields()
{
    PasswordViewDialog editor(storeOf(archive), true, *guard);
    editor.setEntryName(QStringLiteral("新增密码.pass"));
    passwordField(editor)->setText(QStringLiteral("pw"));
    part<QLineEdit>(editor, "lineUser")->setText(QStringLiteral("bob"));
    part<QLineEdit>(editor, "lineUrl")->setText(QStringLiteral("https://b.example"));
    descriptionField(editor)->setPlainText(QStringLiteral("说明"));
    // The secret is pasted in groups of four, the way sites often print it. It is stored with
    // these spaces, not in a normalised form.
    QApplication::clipboard()->setText(QStringLiteral("JBSW Y3DP EHPK 3PXP"));
    trigger(editor, "actionPasteSecret");

    prompts.answers = QStringList{UserPrompt::yes};
    click(editor, "tbOK");

    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QCOMPARE(ItemStore(archive, key).text(editor.itemId()),
             QStringLiteral("[pass]pw[pass]账号：bob\n网址：https://b.example\n"
                            "两步验证密钥：JBSW Y3DP EHPK 3PXP\n说明"));
}

// Marked for clipboard managers and cleared in time, as a password is.
void TestPasswordViewDialog::userNameAndCodeGoThroughGuard()
{
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    openEntry(editor, storeEntry("mail.pass", "[pass]pw[pass]账号：bob@example.com\n"
                                              "两步验证密钥：" +
                                                  rfcLink));
    QSignalSpy notices(guard.get(), &ClipboardGuard::notice);

    click(editor, "tbCopyUser");
    QVERIFY(clipboardHoldsGuarded(QStringLiteral("bob@example.com")));
    // Only the beginning is compared, the part that names what was copied. It tells the notice for
    // the user name from the one for the code.
    QVERIFY(notices.last().first().toString().startsWith(QStringLiteral("账号已复制到剪贴板")));

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    click(editor, "tbCopyCode");
    // Taken from the clipboard as it is, without removing spaces as shownCode() does. Spaces that
    // group the digits in the label would make this comparison fail.
    const QString copied = QApplication::clipboard()->text();
    QVERIFY(codesSince(rfcLink, before).contains(copied));
    QVERIFY(clipboardHoldsGuarded(copied));
    QVERIFY(notices.last().first().toString().startsWith(QStringLiteral("验证码已复制到剪贴板")));

    guard.reset();
    QVERIFY(QApplication::clipboard()->text().isEmpty());
}

void TestPasswordViewDialog::openAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("opened");
    QTest::newRow("https") << "https://bank.example/login"
                           << "https://bank.example/login";
    QTest::newRow("http") << "http://router.example"
                          << "http://router.example";
    QTest::newRow("no scheme") << "www.example.org"
                               << "http://www.example.org";
    QTest::newRow("javascript") << "javascript:alert(1)"
                                << "";
    QTest::newRow("file") << "file:///etc/passwd"
                          << "";
    QTest::newRow("other program's scheme") << "ssh://host.example"
                                            << "";
}

// Only web addresses go to the browser; the address field is plain text.
void TestPasswordViewDialog::openAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, opened);
    // There is a recorder for each scheme used in the rows. An address opened by mistake lands in
    // one of these lists and is noticed, and no real program is started by the test.
    UrlRecorder web(QStringLiteral("https")), plainWeb(QStringLiteral("http"));
    UrlRecorder file(QStringLiteral("file")), ssh(QStringLiteral("ssh"));
    UrlRecorder script(QStringLiteral("javascript"));
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    openEntry(editor, storeEntry("site.pass", "[pass]pw[pass]网址：" + address));
    QCOMPARE(part<QLineEdit>(editor, "lineUrl")->text(), address);
    auto *button = part<QToolButton>(editor, "tbOpenUrl");
    QCOMPARE(button->isEnabled(), !opened.isEmpty());

    // Called directly and not through the button: for a refused address the button is disabled and
    // a click would do nothing, so only this call shows that openAddress() itself refuses it.
    editor.openAddress();

    QList<QUrl> all = web.opened + plainWeb.opened + file.opened + ssh.opened + script.opened;
    QCOMPARE(all, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
}

// An empty message marks a secret that is accepted. "123456" is refused because Base32 text has no
// digit 1; the lower-case letters and spaces of the bare secret are accepted.
void TestPasswordViewDialog::pastedSecret_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("message");
    QTest::newRow("link") << rfcLink << "";
    QTest::newRow("bare Base32") << " jbsw y3dp ehpk 3pxp "
                                 << "";
    QTest::newRow("not Base32") << "123456"
                                << "密钥不是 Base32 文本（只能有字母 A–Z 和数字 2–7）";
    QTest::newRow("counter-based link") << "otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV"
                                        << "只支持基于时间的验证码（otpauth://totp/…）";
    QTest::newRow("unknown algorithm")
        << "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&algorithm=MD5"
        << "不支持的算法（algorithm），只支持 SHA1、SHA256 和 SHA512";
    QTest::newRow("empty clipboard") << ""
                                     << "没有两步验证密钥";
}

// A secret that is not valid is refused with its reason and changes nothing.
void TestPasswordViewDialog::pastedSecret()
{
    QFETCH(QString, pasted);
    QFETCH(QString, message);
    // The entry already has a valid secret that differs from the ones in the rows. After a refusal
    // the label must still show a code of this one.
    const QString old = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    const QString content = "[pass]pw[pass]两步验证密钥：" + old + "\n说明";
    const int id = storeEntry("mail.pass", content);
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    openEntry(editor, id);
    QApplication::clipboard()->setText(pasted);
    const qint64 before = QDateTime::currentSecsSinceEpoch();

    trigger(editor, "actionPasteSecret");

    const bool taken = message.isEmpty();
    QCOMPARE(prompts.messages(), taken ? QStringList() : QStringList{refusedFormat.arg(message)});
    // Compared with the codes since "before", since the code may have changed between the action
    // and this line.
    QVERIFY(codesSince(taken ? pasted : old, before).contains(shownCode(editor)));
    QCOMPARE(editor.hasChanges(), taken);
    prompts.answers = QStringList{UserPrompt::yes};
    click(editor, "tbOK");
    QCOMPARE(ItemStore(archive, key).text(id),
             taken ? "[pass]pw[pass]两步验证密钥：" + pasted.trimmed() + "\n说明" : content);
}

// As when a site's set-up page is saved as a picture.
void TestPasswordViewDialog::qrImageSetsUpTheCode()
{
    const QString picture = files.filePath("setup.png");
    QVERIFY(QrPicture::of(rfcLink).save(picture));
    const int id = storeEntry("bank.pass", "[pass]pw[pass]账号：alice");
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    openEntry(editor, id);
    // The entry starts without a secret, so the code shown later can come only from the picture.
    QCOMPARE(shownCode(editor), QStringLiteral("未设置"));
    QVERIFY(!part<QToolButton>(editor, "tbCopyCode")->isEnabled());
    prompts.answers = QStringList{picture};
    const qint64 before = QDateTime::currentSecsSinceEpoch();

    trigger(editor, "actionReadImage");

    const auto asked = prompts.requestsOf(UserPrompt::OpenFile);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().title, QStringLiteral("读取二维码"));
    QVERIFY(prompts.messages().isEmpty());
    QVERIFY(codesSince(rfcLink, before).contains(shownCode(editor)));
    QVERIFY(part<QToolButton>(editor, "tbCopyCode")->isEnabled());
    prompts.answers = QStringList{UserPrompt::yes};
    click(editor, "tbOK");
    // The whole link is stored and not just its secret, because algorithm and digit count are
    // needed to compute the same codes after reopening. It gets its own line after the user name.
    QCOMPARE(ItemStore(archive, key).text(id),
             "[pass]pw[pass]账号：alice\n两步验证密钥：" + rfcLink);
}

// A picture without a code and a file that is no picture give the same message. A code that is
// read but holds no usable secret gets the reason that pasting the same text would give.
void TestPasswordViewDialog::qrImageThatSetsUpNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QImage blank(200, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QTest::newRow("no code") << encoded(blank) << "图片中没有找到二维码";
    QTest::newRow("not a picture") << QByteArray("text") << "图片中没有找到二维码";
    QTest::newRow("code of a web address")
        << encoded(QrPicture::of(QStringLiteral("https://example.com/")))
        << "密钥不是 Base32 文本（只能有字母 A–Z 和数字 2–7）";
    QTest::newRow("code of a counter-based link")
        << encoded(QrPicture::of(QStringLiteral("otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV")))
        << "只支持基于时间的验证码（otpauth://totp/…）";
    QTest::newRow("cancelled") << QByteArray() << "";
}

void TestPasswordViewDialog::qrImageThatSetsUpNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const QString content = QStringLiteral("[pass]pw[pass]两步验证密钥：JBFHX9CSUMMI2IFV");
    const int id = storeEntry("bank.pass", content);
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    openEntry(editor, id);
    const QString code = shownCode(editor);
    prompts.answers = QStringList{bytes.isEmpty() ? QString() : writePicture(bytes, "p.png")};

    trigger(editor, "actionReadImage");

    QCOMPARE(prompts.messages(),
             message.isEmpty() ? QStringList() : QStringList{refusedFormat.arg(message)});
    QVERIFY(!editor.hasChanges());
    // The lengths are compared because the code itself may change while the test runs. An entry
    // that had lost its secret would show "未设置", which has three characters, and would fail here.
    QCOMPARE(shownCode(editor).size(), code.size());
}

// Runs on a desktop's display (QT_QPA_PLATFORM=xcb under Xvfb): the offscreen platform takes
// no picture of a whole screen.
void TestPasswordViewDialog::qrCodeOnTheScreen()
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QSKIP("The offscreen platform takes no picture of the screen");
    QLabel page;
    page.setPixmap(QPixmap::fromImage(QrPicture::of(rfcLink)));
    page.move(500, 100);
    page.show();
    // The screen can be read only after the page with the code has really been drawn on it. The
    // test does not show the editor, so it cannot cover the page.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    PasswordViewDialog editor(storeOf(archive), true, *guard);
    const qint64 before = QDateTime::currentSecsSinceEpoch();

    trigger(editor, "actionReadScreen");

    QVERIFY(prompts.messages().isEmpty());
    QVERIFY(codesSince(rfcLink, before).contains(shownCode(editor)));
}

// Needs no skip for the offscreen platform: a screen that gives no picture and one without a code
// are reported with the same message, and the stored secret stays in place.
void TestPasswordViewDialog::screenWithoutCodeChangesNothing()
{
    const QString content = QStringLiteral("[pass]pw[pass]两步验证密钥：JBFHX9CSUMMI2IFV");
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    openEntry(editor, storeEntry("bank.pass", content));

    trigger(editor, "actionReadScreen");

    QCOMPARE(prompts.messages(), QStringList{refusedFormat.arg("屏幕上没有找到二维码")});
    QVERIFY(!editor.hasChanges());
}

void TestPasswordViewDialog::secondsLeftShownAndRefreshed()
{
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    openEntry(editor, storeEntry("bank.pass", "[pass]pw[pass]两步验证密钥：" + rfcLink));
    auto *left = part<QLabel>(editor, "lbTotpLeft");
    auto *timer = editor.findChild<QTimer *>();
    // findChild() without a name returns the first timer found below the editor, so this relies on
    // that being the one that refreshes the code. An interval of at most a second lets the
    // countdown show each second.
    QVERIFY(timer && timer->isActive());
    QVERIFY(timer->interval() <= 1000);

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // Emptied first, so the text checked below must have been written by the refresh and cannot be
    // left from opening the entry.
    left->clear();
    // Emits the timer's signal through the meta-object at once, so the test need not wait for a
    // real tick.
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);

    const TotpSecret secret = TotpSecret::parse(rfcLink);
    // The seconds left are computed for the moments before and after the refresh; if a second
    // passes in between, either number is right.
    const QStringList expected{QStringLiteral("%1 秒后更新").arg(secret.secondsLeftAt(before)),
                               QStringLiteral("%1 秒后更新")
                                   .arg(secret.secondsLeftAt(QDateTime::currentSecsSinceEpoch()))};
    QVERIFY2(expected.contains(left->text()), qPrintable(left->text()));
}

void TestPasswordViewDialog::removedSecretLeavesTheDescription()
{
    const int id =
        storeEntry("bank.pass", "[pass]pw[pass]账号：a\n两步验证密钥：JBFHX9CSUMMI2IFV\n说明");
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    openEntry(editor, id);

    trigger(editor, "actionRemoveSecret");

    QCOMPARE(shownCode(editor), QStringLiteral("未设置"));
    // Without a secret there is nothing to count down: the text is cleared and the timer stopped,
    // so no later tick can write into the label again.
    QVERIFY(part<QLabel>(editor, "lbTotpLeft")->text().isEmpty());
    QVERIFY(!part<QToolButton>(editor, "tbCopyCode")->isEnabled());
    QVERIFY(!editor.findChild<QTimer *>()->isActive());
    prompts.answers = QStringList{UserPrompt::yes};
    click(editor, "tbOK");
    // The line goes together with its line end, and the lines around it close up without an empty
    // one between them.
    QCOMPARE(ItemStore(archive, key).text(id), QStringLiteral("[pass]pw[pass]账号：a\n说明"));
}

// An entry from elsewhere may hold anything in the line; it is kept as it is.
void TestPasswordViewDialog::storedSecretThatIsNotValid()
{
    PasswordViewDialog editor(storeOf(archive), false, *guard);
    openEntry(editor, storeEntry("bank.pass", "[pass]pw[pass]两步验证密钥：<b>1</b>"));
    QCOMPARE(part<QLabel>(editor, "lbTotpCode")->text(), QStringLiteral("密钥无效"));
    // The description comes from the archive and may contain markup. With its format fixed to
    // plain text, the label cannot start to interpret tags as a label with automatic format would.
    QCOMPARE(part<QLabel>(editor, "lbTotpCode")->textFormat(), Qt::PlainText);
    QVERIFY(!part<QToolButton>(editor, "tbCopyCode")->isEnabled());
    // Removing must stay possible although no code can be computed; otherwise the invalid line
    // could not be cleared from the menu.
    QVERIFY(editor.findChild<QAction *>(QStringLiteral("actionRemoveSecret"))->isEnabled());
}

QTEST_MAIN(TestPasswordViewDialog)
#include "tst_passwordviewdialog.moc"

void TestPasswordViewDialog::closingAsksBeforeDroppingChanges_data()
{
    // "change" names the edit made first and "way" how the editor is closed: by button, by Esc,
    // or, for any other value, by closing the window as the title bar does. An empty answer to the
    // question means to go on editing.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("answer");
    QTest::newRow("unchanged") << ""
                               << "取消"
                               << "";
    QTest::newRow("unchanged, Esc") << ""
                                    << "Esc"
                                    << "";
    QTest::newRow("title, 继续编辑") << "title"
                                     << "取消"
                                     << "";
    QTest::newRow("title, 放弃") << "title"
                                 << "取消" << UserPrompt::yes;
    QTest::newRow("password, Esc, 继续编辑") << "password"
                                             << "Esc"
                                             << "";
    QTest::newRow("password, Esc, 放弃") << "password"
                                         << "Esc" << UserPrompt::yes;
    QTest::newRow("description, title bar, 继续编辑") << "description"
                                                      << "title bar"
                                                      << "";
    QTest::newRow("description, title bar, 放弃") << "description"
                                                  << "title bar" << UserPrompt::yes;
    QTest::newRow("photo attached, 继续编辑") << "attach"
                                              << "取消"
                                              << "";
    QTest::newRow("photo removed, 继续编辑") << "remove"
                                             << "Esc"
                                             << "";
    QTest::newRow("photo removed, 放弃") << "remove"
                                         << "Esc" << UserPrompt::yes;
    // Sets the password to the value it already has. What counts is whether the contents differ
    // from the opened ones, so closing must not ask.
    QTest::newRow("typed and undone") << "undone"
                                      << "取消"
                                      << "";
}

void TestPasswordViewDialog::closingAsksBeforeDroppingChanges()
{
    QFETCH(QString, change);
    QFETCH(QString, way);
    QFETCH(QString, answer);
    const QString photo = photoText({100, 100});
    const int id =
        storeEntry(QStringLiteral("网银.pass"), QStringLiteral("[pass]pw[pass]说明"), photo);
    const bool isNew = change == QLatin1String("new");
    PasswordViewDialog editor(storeOf(archive), isNew, *guard);
    if (isNew)
        editor.setEntryName(QStringLiteral("新增密码.pass"));
    else
        openEntry(editor, id);
    // Gives the window a title that names the entry, so the check below shows that the question
    // takes its title from the window.
    editor.setWindowTitle(QStringLiteral("网银.pass - 密码"));
    editor.show();
    if (change == QLatin1String("title"))
        QTest::keyClicks(titleField(editor), QStringLiteral("2"));
    else if (change == QLatin1String("password"))
        QTest::keyClicks(passwordField(editor), QStringLiteral("x"));
    else if (change == QLatin1String("description"))
        QTest::keyClicks(descriptionField(editor), QStringLiteral("more"));
    else if (change == QLatin1String("undone"))
        passwordField(editor)->setText(QStringLiteral("pw"));
    // Answers the question of tbDelPic in the two photo cases. It is replaced before closing, so
    // it cannot answer the question about dropping the changes.
    prompts.answers = QStringList{UserPrompt::yes};
    if (change == QLatin1String("remove"))
        click(editor, "tbDelPic");
    if (change == QLatin1String("attach")) {
        // The stored photo has to go first: while there is one, tbPic opens the viewer and would
        // not ask for a file.
        click(editor, "tbDelPic");
        prompts.answers = QStringList{writePicture(encoded(quadrantPicture({40, 40})), "p.png")};
        click(editor, "tbPic");
    }
    // Forgets the question about deleting the photo, so that the count below covers only what
    // closing the editor asks.
    prompts.requests.clear();
    prompts.answers = QStringList{answer};
    if (way == QLatin1String("取消"))
        click(editor, "tbCancel");
    else if (way == QLatin1String("Esc"))
        QTest::keyClick(titleField(editor), Qt::Key_Escape);
    else
        editor.close();

    const bool changed = !change.isEmpty() && change != QLatin1String("undone") && !isNew;
    const auto asked = prompts.requestsOf(UserPrompt::Question);
    QCOMPARE(asked.size(), changed ? 1 : 0);
    if (changed) {
        QCOMPARE(asked.first().title, QStringLiteral("网银.pass - 密码"));
        QCOMPARE(asked.first().text, QStringLiteral("是否放弃修改？"));
    }
    const bool kept = changed && answer.isEmpty();
    // The editor stays open only when there was a change and the user chose to go on editing. In
    // the other cases it closes as rejected.
    QCOMPARE(editor.isVisible(), kept);
    if (!kept)
        QCOMPARE(editor.result(), int(QDialog::Rejected));
    // Whether the editor stayed open or closed, nothing may have reached the archive: name, photo
    // and content are those stored at the start.
    ItemRecord record = ItemStore(archive, key).record(id).value_or(ItemRecord());
    QCOMPARE(record.name(), QStringLiteral("网银.pass"));
    QCOMPARE(record.image(), photo);
    QCOMPARE(ItemStore(archive, key).text(id), QStringLiteral("[pass]pw[pass]说明"));
}
