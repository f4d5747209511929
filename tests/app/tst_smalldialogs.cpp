// The waiting box, the rename dialog and the new-archive dialog.

#include "ChangeNameDialog.h"
#include "HostileText.h"
#include "NewArchiveDialog.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "StorageFolders.h"
#include "TestFolders.h"
#include "UserPrompt.h"
#include "VaultCatalogue.h"
#include "WaitingDialog.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QMovie>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

namespace {
// Opens each dialog for real and acts on it from inside its own event loop, then checks its
// result, its texts and, for new archives, the files left in the vault folder. execDriven() does
// the acting: it queues a function that runs once the dialog is up, and closes the dialog if that
// function did not. init() empties the vault folder before each test, so the tests can compare the
// folder's whole contents. Archives are made through a VaultCatalogue and read back over a
// separate database connection.
const QString kKey = QStringLiteral("Tx4hW");

// The names come sorted, which is QDir's default. A folder that does not exist gives an empty
// list, which the test without a vault folder relies on.
QStringList vaultEntries()
{
    return QDir(StorageFolders::vaultFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

// Runs dialog.exec() while `drive` acts on the modal dialog once it is up.
int execDriven(QDialog &dialog, const std::function<void(QWidget *)> &drive)
{
    // The timer must be set before exec(), which blocks; it fires from the loop that exec() runs.
    // If the function has closed the dialog, it is no longer visible and no reject() follows, so
    // the accepted result stands.
    QTimer::singleShot(0, &dialog, [&dialog, drive] {
        drive(&dialog);
        if (dialog.isVisible()) // never leave a test waiting on a dialog
            QTimer::singleShot(0, &dialog, &QDialog::reject);
    });
    return dialog.exec();
}

// Escape as a user presses it: to the focused widget, from where it reaches the dialog.
void pressEscape(QWidget *dialog)
{
    // No widget has the focus when the window is not active; the key then goes to the dialog
    // itself.
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : dialog, Qt::Key_Escape);
}

void checkMaximumHeightFrame(const QWidget *dialog, const char *frame)
{
    // The vertical policy Maximum keeps the frame from growing beyond its size hint when the
    // dialog is made taller. A failed check returns from this helper only, so the calling test
    // goes on, though it is recorded as failed.
    const QSizePolicy policy = dialog->findChild<QWidget *>(QLatin1String(frame))->sizePolicy();
    QCOMPARE(policy.horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(policy.verticalPolicy(), QSizePolicy::Maximum);
}

void clickButton(QWidget *dialog, const char *name)
{
    // click() runs the connected slots before it returns, so callers can look at the outcome on
    // the next line.
    dialog->findChild<QPushButton *>(QLatin1String(name))->click();
}

// Reads an archive's description straight from its database and joins id, name and kind with bars.
// On failure a marker comes back instead, so the comparison in the test shows which step went
// wrong.
QString readDescription(const QString &fileName)
{
    SqliteDatabase database;
    if (!database.open(StorageFolders::vaultFolder() + QLatin1Char('/') + fileName, kKey))
        return QStringLiteral("<open failed>");
    // Created after the database and so destroyed before it, as it works through a pointer to it.
    auto wrapper = std::make_unique<SqliteWrapper>(&database);
    if (!wrapper->execute(
            QStringLiteral("select archivesID,archivesname,ItemImage from archivesInfo")) ||
        !wrapper->next())
        return QStringLiteral("<no row>");
    return QStringList{wrapper->value(0).toString(), wrapper->value(1).toString(),
                       wrapper->value(2).toString()}
        .join(QLatin1Char('|'));
}

QString marginsText(const QLayout *layout)
{
    // Gives for example "30 6,6,6,6" for a spacing of 30 and margins of 6 all round. The one space
    // lets layouts() cut the spacing off.
    const QMargins m = layout->contentsMargins();
    return QStringLiteral("%1 %2,%3,%4,%5")
        .arg(layout->spacing())
        .arg(m.left())
        .arg(m.top())
        .arg(m.right())
        .arg(m.bottom());
}
} // namespace

class TestSmallDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void waitingBoxForm();
    void waitingBoxTexts();
    void waitingBoxIgnoresEscape();

    void layouts_data();
    void layouts();

    void changeNameKeepsText_data();
    void changeNameKeepsText();
    void changeNameCancelAndEscape_data();
    void changeNameCancelAndEscape();

    void newArchiveDefaults();
    void newArchiveKindButtons_data();
    void newArchiveKindButtons();
    void newArchiveCreatesFile_data();
    void newArchiveCreatesFile();
    void newArchiveNamesDiffer();
    void newArchiveStaysOpenWhenFileCannotBeMade_data();
    void newArchiveStaysOpenWhenFileCannotBeMade();
    void newArchiveCancelAndEscape_data();
    void newArchiveCancelAndEscape();

    void messageBoxesShowTextAsText_data();
    void messageBoxesShowTextAsText();
};

void TestSmallDialogs::init()
{
    // The folder is made again for every test and data row, since one of them removes it.
    TestFolders::resetVaultAndTemp();
    QVERIFY(QDir().mkpath(StorageFolders::vaultFolder()));
}

void TestSmallDialogs::waitingBoxForm()
{
    WaitingDialog box;
    QCOMPARE(box.objectName(), QStringLiteral("WaitingDialog"));
    QCOMPARE(box.size(), QSize(465, 38));
    QCOMPARE(box.windowTitle(), QStringLiteral("请稍等"));
    QCOMPARE(box.text(), QStringLiteral("请稍等..."));
    // Qt adds the system-menu hint itself whenever minimise or maximise buttons are asked
    // for; the window manager still shows no close button without WindowCloseButtonHint.
    const Qt::WindowFlags asked = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                  Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    QCOMPARE(box.windowFlags() & ~Qt::WindowSystemMenuHint, asked);
    QVERIFY(!(box.windowFlags() & Qt::WindowCloseButtonHint));

    const auto *picture = box.findChild<QLabel *>(QStringLiteral("lbPic"));
    // The animation must already be running once the box is constructed, as it is not shown here.
    // More than one frame is asked for because a still picture would also load as a valid movie.
    QVERIFY(picture && picture->movie());
    QVERIFY(picture->movie()->isValid());
    QCOMPARE(picture->movie()->state(), QMovie::Running);
    QVERIFY(picture->movie()->frameCount() > 1);
}

void TestSmallDialogs::waitingBoxTexts()
{
    WaitingDialog box;
    box.setTitle(QStringLiteral("查找文件"));
    box.setText(QStringLiteral("正在查找文件，请稍等..."));
    QCOMPARE(box.windowTitle(), QStringLiteral("查找文件"));
    QCOMPARE(box.findChild<QLabel *>(QStringLiteral("lbInfo"))->text(),
             QStringLiteral("正在查找文件，请稍等..."));
}

// Escape must not dismiss the box, but close() called from code still has to, or whoever opened it
// could not take it down.
void TestSmallDialogs::waitingBoxIgnoresEscape()
{
    WaitingDialog box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTest::keyClick(&box, Qt::Key_Escape);
    QVERIFY(box.isVisible());
    box.close();
    QVERIFY(!box.isVisible());
}

// Each layout as "spacing left,top,right,bottom"; "*" where the style picks the spacing.
void TestSmallDialogs::layouts_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("expected");
    QTest::newRow("waiting") << "WaitingDialog"
                             << "horizontalLayout"
                             << "30 6,6,6,6";
    QTest::newRow("rename outer") << "ChangeNameDialog"
                                  << "verticalLayout"
                                  << "2 6,6,6,2";
    QTest::newRow("rename edit") << "ChangeNameDialog"
                                 << "verticalLayout_2"
                                 << "2 6,6,6,0";
    QTest::newRow("rename buttons") << "ChangeNameDialog"
                                    << "horizontalLayout"
                                    << "6 6,6,6,6";
    QTest::newRow("new outer") << "NewArchiveDialog"
                               << "verticalLayout_2"
                               << "2 3,3,3,0";
    QTest::newRow("new name") << "NewArchiveDialog"
                              << "horizontalLayout"
                              << "* 6,6,6,3";
    QTest::newRow("new kinds") << "NewArchiveDialog"
                               << "verticalLayout"
                               << "* 15,6,15,3";
    QTest::newRow("new buttons") << "NewArchiveDialog"
                                 << "horizontalLayout_2"
                                 << "* 6,3,6,6";
}

void TestSmallDialogs::layouts()
{
    QFETCH(QString, dialog);
    QFETCH(QString, layout);
    QFETCH(QString, expected);
    // Declared before the form so that it outlives it, as the new-archive dialog is constructed
    // with it. The other two dialogs do not use it.
    VaultCatalogue catalogue(StorageFolders::vaultFolder(), kKey);
    std::unique_ptr<QDialog> form;
    if (dialog == QLatin1String("WaitingDialog"))
        form = std::make_unique<WaitingDialog>();
    else if (dialog == QLatin1String("ChangeNameDialog"))
        form = std::make_unique<ChangeNameDialog>(QString());
    else
        form = std::make_unique<NewArchiveDialog>(catalogue);
    QCOMPARE(form->objectName(), dialog);
    const auto *found = form->findChild<QLayout *>(layout);
    QVERIFY(found);
    QString actual = marginsText(found);
    // Drops everything up to the first space, so with any spacing at all "9 6,6,6,3" becomes "*
    // 6,6,6,3" and the margins alone are compared.
    if (expected.startsWith(QLatin1Char('*')))
        actual = QStringLiteral("* ") + actual.section(QLatin1Char(' '), 1);
    QCOMPARE(actual, expected);
}

void TestSmallDialogs::changeNameKeepsText_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("typed"); // replaces the text when not null
    QTest::addColumn<QString>("expected");
    QTest::newRow("unchanged") << "旧名称" << QString() << "旧名称";
    QTest::newRow("new name") << "旧名称"
                              << "新名称"
                              << "新名称";
    // An empty text is not a null one: here the field is cleared and the dialog accepted with no
    // name, while QString() in the other rows leaves the field untouched.
    QTest::newRow("empty name accepted") << "旧名称"
                                         << ""
                                         << "";
    // The text must come back character for character, not be read as rich text.
    QTest::newRow("markup kept as text")
        << "<img src=\"/dev/zero\">x" << QString() << "<img src=\"/dev/zero\">x";
}

void TestSmallDialogs::changeNameKeepsText()
{
    QFETCH(QString, initial);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    ChangeNameDialog dialog(initial);
    QCOMPARE(dialog.size(), QSize(336, 71));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("重命名"));
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit"));
    QCOMPARE(edit->placeholderText(), QStringLiteral("请输入名称"));
    QCOMPARE(dialog.text(), initial);
    checkMaximumHeightFrame(&dialog, "frame_2");

    // Clearing the field first makes the typed text replace the old name instead of being added to
    // it.
    const int result = execDriven(dialog, [&](QWidget *modal) {
        if (!typed.isNull()) {
            edit->clear();
            // keyClicks knows only ASCII keys; this sends the Chinese text as typed text.
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, typed, Qt::NoModifier);
        }
        clickButton(modal, "pbOK");
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(dialog.text(), expected);
}

void TestSmallDialogs::changeNameCancelAndEscape_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("cancel button") << false;
    QTest::newRow("escape key") << true;
}

// Both ways out must end in Rejected. execDriven() also rejects a dialog that is still open, so
// the result alone does not tell which of the two closed it.
void TestSmallDialogs::changeNameCancelAndEscape()
{
    QFETCH(bool, escape);
    ChangeNameDialog dialog(QStringLiteral("名称"));
    const int result = execDriven(dialog, [&](QWidget *modal) {
        if (escape)
            pressEscape(modal);
        else
            clickButton(modal, "pbCancel");
    });
    QCOMPARE(result, int(QDialog::Rejected));
}

void TestSmallDialogs::newArchiveDefaults()
{
    // Nothing is clicked in this test, so it pins down what a user gets by accepting at once: the
    // default name and the password kind. No file name is reported, as nothing was created.
    VaultCatalogue catalogue(StorageFolders::vaultFolder(), kKey);
    NewArchiveDialog dialog(catalogue);
    QCOMPARE(dialog.size(), QSize(298, 275));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("添加文件夹"));
    QVERIFY(!dialog.windowIcon().isNull());
    QCOMPARE(dialog.archiveName(), QStringLiteral("新文件夹"));
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("edArchiveName"))->placeholderText(),
             QStringLiteral("输入文件夹名称"));
    QCOMPARE(dialog.typeName(), QStringLiteral("password"));
    QVERIFY(dialog.findChild<QRadioButton *>(QStringLiteral("rbPass"))->isChecked());
    QVERIFY(dialog.createdFile().isEmpty());
    checkMaximumHeightFrame(&dialog, "frame_3");
}

// The kind is the word that ends up in the archive's description, as newArchiveCreatesFile()
// checks, so it must stay the same even if the button's label changes.
void TestSmallDialogs::newArchiveKindButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kind");
    QTest::newRow("password") << "rbPass"
                              << "密码文件夹"
                              << "password";
    QTest::newRow("document") << "rbDocument"
                              << "文档文件夹"
                              << "document";
    QTest::newRow("photo") << "rbPhoto"
                           << "照片文件夹"
                           << "photo";
    QTest::newRow("sound") << "rbSound"
                           << "音频文件夹"
                           << "sound";
    QTest::newRow("other") << "rbOther"
                           << "其它文件夹"
                           << "other";
}

void TestSmallDialogs::newArchiveKindButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, text);
    QFETCH(QString, kind);
    VaultCatalogue catalogue(StorageFolders::vaultFolder(), kKey);
    NewArchiveDialog dialog(catalogue);
    // The dialog has to be shown, because the real mouse click below needs the button laid out.
    dialog.show();
    auto *radio = dialog.findChild<QRadioButton *>(button);
    QVERIFY(radio);
    QCOMPARE(radio->text(), text);
    QCOMPARE(radio->iconSize(), QSize(24, 24));
    QVERIFY(!radio->icon().isNull());
    QTest::mouseClick(radio, Qt::LeftButton);
    QCOMPARE(dialog.typeName(), kind);
    int checked = 0;
    // Exactly one button may be checked after the click. That covers the password row too, where
    // the button is checked from the start and clicking it must not clear it.
    for (const QRadioButton *each : dialog.findChildren<QRadioButton *>())
        checked += each->isChecked() ? 1 : 0;
    QCOMPARE(checked, 1);
}

void TestSmallDialogs::newArchiveCreatesFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("kind");
    // A null name leaves the field alone, so the default is used; the empty name further down is
    // really entered and must be accepted as it is.
    QTest::newRow("default") << QString() << "rbPass"
                             << "password";
    QTest::newRow("typed name, photo") << "假期"
                                       << "rbPhoto"
                                       << "photo";
    QTest::newRow("empty name") << ""
                                << "rbOther"
                                << "other";
}

void TestSmallDialogs::newArchiveCreatesFile()
{
    QFETCH(QString, name);
    QFETCH(QString, button);
    QFETCH(QString, kind);
    VaultCatalogue catalogue(StorageFolders::vaultFolder(), kKey);
    NewArchiveDialog dialog(catalogue);
    // Follows the user's path: name, kind, OK. The dialog must close itself on success, or
    // execDriven() would reject it and the result below would differ.
    const int result = execDriven(dialog, [&](QWidget *modal) {
        if (!name.isNull())
            modal->findChild<QLineEdit *>(QStringLiteral("edArchiveName"))->setText(name);
        modal->findChild<QRadioButton *>(button)->click();
        clickButton(modal, "pbOK");
    });
    QCOMPARE(result, int(QDialog::Accepted));

    const QString fileName = dialog.createdFile();
    // The file name is 32 lower-case hexadecimal digits and ".dat", so it tells nothing of the
    // name the user chose.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}\\.dat$")).match(fileName).hasMatch(),
             qPrintable(fileName));
    // The whole folder is compared, so a leftover helper file beside the archive would fail the
    // test as well.
    QCOMPARE(vaultEntries(), QStringList{fileName});
    const QString expectedName = name.isNull() ? QStringLiteral("新文件夹") : name;
    // The id stored inside the archive is its own file name, so the description begins with it:
    // file name, then the shown name, then the kind.
    QCOMPARE(readDescription(fileName), fileName + '|' + expectedName + '|' + kind);
    // The catalogue made it, and lists it.
    QCOMPARE(catalogue.pcArchives().size(), 1);
    QCOMPARE(catalogue.pcArchives().first()->fileName(), fileName);
    QCOMPARE(catalogue.pcArchives().first()->name(), expectedName);
}

// Creates two archives with the same default name and kind. Their files must differ, or the second
// would collide with the first.
void TestSmallDialogs::newArchiveNamesDiffer()
{
    QStringList created;
    for (int i = 0; i < 2; ++i) {
        VaultCatalogue catalogue(StorageFolders::vaultFolder(), kKey);
        NewArchiveDialog dialog(catalogue);
        // Called directly and without exec(), so it has to set the dialog's result itself.
        dialog.createNewDatabase();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        created << dialog.createdFile();
    }
    QVERIFY(created.at(0) != created.at(1));
    // The folder listing is sorted by name, while the files were noted in the order they were
    // made.
    created.sort();
    QCOMPARE(vaultEntries(), created);
}

// Two separate causes of failure, a missing folder and an empty key, which must lead to the same
// message and leave nothing behind.
void TestSmallDialogs::newArchiveStaysOpenWhenFileCannotBeMade_data()
{
    QTest::addColumn<bool>("vaultFolder");
    QTest::addColumn<QString>("key");
    QTest::newRow("no vault folder") << false << kKey;
    QTest::newRow("empty key") << true << QString();
}

void TestSmallDialogs::newArchiveStaysOpenWhenFileCannotBeMade()
{
    QFETCH(bool, vaultFolder);
    QFETCH(QString, key);
    // init() has made the folder, so it is taken away here, before the catalogue is constructed on
    // it.
    if (!vaultFolder)
        QVERIFY(QDir(StorageFolders::vaultFolder()).removeRecursively());
    VaultCatalogue catalogue(StorageFolders::vaultFolder(), key);
    NewArchiveDialog dialog(catalogue);
    QStringList errors;
    // Answers the error message in place of a user and notes it as title and text. It is removed
    // right after the dialog ends, as it refers to the local list.
    UserPrompt::setResponder([&](const UserPrompt::Request &request) {
        errors << request.title + QLatin1Char('|') + request.text;
        return QString();
    });
    bool stillOpen = false;
    const int result = execDriven(dialog, [&](QWidget *modal) {
        clickButton(modal, "pbOK");
        // Noted inside the driver, straight after the click, because execDriven() rejects a dialog
        // that is still open and it would look closed by the time exec() returns.
        stillOpen = modal->isVisible();
    });
    UserPrompt::setResponder({});
    QVERIFY(stillOpen);
    QCOMPARE(errors,
             QStringList{QStringLiteral("添加文件夹|无法创建文件夹，请检查磁盘空间和写入权限。")});
    QVERIFY(dialog.createdFile().isEmpty());
    QCOMPARE(result, int(QDialog::Rejected)); // closed by the driver afterwards
    QVERIFY(vaultEntries().isEmpty());
    // The failed attempt must neither create the missing folder nor remove the one that was there.
    QCOMPARE(QFileInfo::exists(StorageFolders::vaultFolder()), vaultFolder);
}

void TestSmallDialogs::newArchiveCancelAndEscape_data()
{
    // Uses the same two rows, so its column "escape" must keep that name and type for both tests.
    changeNameCancelAndEscape_data();
}

void TestSmallDialogs::newArchiveCancelAndEscape()
{
    QFETCH(bool, escape);
    VaultCatalogue catalogue(StorageFolders::vaultFolder(), kKey);
    NewArchiveDialog dialog(catalogue);
    const int result = execDriven(dialog, [&](QWidget *modal) {
        // A name is entered first, so that leaving the dialog has something to discard; no file
        // may come of it.
        modal->findChild<QLineEdit *>(QStringLiteral("edArchiveName"))->setText("x");
        if (escape)
            pressEscape(modal);
        else
            clickButton(modal, "pbCancel");
    });
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(dialog.createdFile().isEmpty());
    QVERIFY(vaultEntries().isEmpty());
}

void TestSmallDialogs::messageBoxesShowTextAsText_data()
{
    HostileText::addNameRows();
}

// Messages name archives and items, titles name commands' subjects: all of it is text.
void TestSmallDialogs::messageBoxesShowTextAsText()
{
    QFETCH(QString, name);
    // The name is placed in the middle of a sentence and also used as the title, so both places
    // are tested with it.
    const QString text = QStringLiteral("“%1”无法打开").arg(name);
    // One entry for each way of asking, since each builds its own call. The functions hold name
    // and text by reference and must not outlive this test.
    const std::function<void()> boxes[] = {
        [&] { UserPrompt::critical(nullptr, name, text); },
        [&] { UserPrompt::information(nullptr, name, text); },
        [&] { UserPrompt::question(nullptr, name, text); },
        [&] {
            UserPrompt::choose(nullptr, name, text, QStringLiteral("开始"), QStringLiteral("取消"));
        },
    };
    for (const std::function<void()> &showBox : boxes) {
        // Set anew for each box. If no box appears, this text stays and the comparison below
        // fails, where an empty start value would pass.
        QString problem = QStringLiteral("no message box");
        QString title;
        // Queued before the box opens, because the call that shows it blocks until it is answered.
        // The function runs inside that call, while the locals it refers to still exist.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Checked while the box is still open, and before the click below, which ends it.
            problem = HostileText::plainTextProblem(box, name);
            title = box->windowTitle();
            // Any button will do, as the answer is not looked at; the click closes the box and
            // lets the blocked call return.
            box->buttons().constFirst()->click();
        });
        showBox();
        QCOMPARE(problem, QString());
        QCOMPARE(title, name);
    }
}

QTEST_MAIN(TestSmallDialogs)
#include "tst_smalldialogs.moc"
