// Finding items by name, and password entries by their user names, addresses and notes, over
// real archives: the selected archive's rows filtered as the user types, and the search of
// every archive whose results open and delete items in their own archive.

#include "ArchiveListView.h"
#include "ArchiveView.h"
#include "CommandFixture.h"
#include "HostileText.h"
#include "ItemDelegate.h"
#include "ItemListView.h"
#include "ItemModel.h"
#include "ItemRecord.h"
#include "ItemStore.h"
#include "MainWindow.h"
#include "PasswordEntry.h"
#include "Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

namespace {
// An archive holding one text item per name, its content "content of <name>"; its file name.
QString archiveWith(const QString &name, const QStringList &items)
{
    // The items get ids 1, 2, 3 in the order given, which later checks count on: for {"old.txt",
    // "plan.txt"}, text(2) is the content of plan.txt. The returned file name is what archivePath
    // and the catalogue take, so tests that look into an archive afterwards keep it.
    const QString file = CommandFixture::createArchive(name);
    // Each item goes in through a store of its own that is gone at the end of the statement, so
    // this helper leaves no store open on the archive when the window opens it.
    for (const QString &item : items)
        ItemStore(CommandFixture::archivePath(file), Settings::defaultArchiveKey())
            .addText(QStringLiteral("content of ") + item, item, QString());
    return file;
}

// The names the list shows, in order.
QStringList shownNames(const ItemListView *list)
{
    // Reads the model the view itself shows, so rows the search has filtered out are absent. In
    // the results of every archive a row's text also carries its archive, as in "plan.txt
    // [Third]".
    QStringList names;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        names.append(list->model()->index(i, 0).data().toString());
    return names;
}

// Clicks the button of the item's row whose rect the delegate gives.
void clickButton(ItemListView *list, int itemRow, QRect (*button)(const QRect &))
{
    // itemRow counts the rows before filtering, and viewIndex turns it into the row on screen.
    // With First holding plan.txt and Third holding old.txt and plan.txt, the search "plan" shows
    // two rows, yet the second one is item row 2. The rect is in viewport coordinates, hence the
    // click on the viewport.
    const QRect row = list->visualRect(list->viewIndex(itemRow));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, button(row).center());
}

// Chosen so that one search text hits names in different case and at different places: "alpha" is
// in the first and third, "BET" inside the third and at the start of the second. The order
// matters, as filtered lists are compared in it.
const QStringList notesItems{"Alpha.txt", "beta.txt", "ALPHABET.pass", "gamma.docx"};

// A password entry's content with the description an import writes.
QString entryContent(const QString &password, const QString &description)
{
    // Goes through PasswordEntry so that the stored text has the form the program itself writes,
    // not one spelled out by the test.
    return PasswordEntry{password, description}.toContent();
}

// One labelled line each for user name, address, two-step secret and notes. The search has to find
// the entry by three of them and never by the secret's line, neither by its value nor by its
// label.
const QString mailDescription = QStringLiteral("账号：alice@example.org\n"
                                               "网址：https://mail.example.org\n"
                                               "两步验证密钥：JBSWY3DPEHPK3PXP\n"
                                               "备注：shared with Bob");
// Typed in by hand: free text first, so a two-step line below it is read as notes.
const QString legacyDescription = QStringLiteral("old forum login\n"
                                                 "两步验证密钥：KRSXG5CTMVRXEZLU\n"
                                                 "otpauth://totp/forum?secret=MFRGGZDFMZTWQ2LK");

// "Logins" with three password entries and a text item; its file name.
QString loginsArchive()
{
    const QString file = CommandFixture::createArchive(QStringLiteral("Logins"));
    ItemStore store(CommandFixture::archivePath(file), Settings::defaultArchiveKey());
    store.addText(entryContent(QStringLiteral("hunter2-Quokka"), mailDescription),
                  QStringLiteral("Mail.pass"), QString());
    store.addText(entryContent(QStringLiteral("Zebra-Passwort-77"),
                               QStringLiteral("账号：carol\n网址：https://bank.example.com")),
                  QStringLiteral("Bank.pass"), QString());
    store.addText(entryContent(QStringLiteral("Forum-Kiwi-5"), legacyDescription),
                  QStringLiteral("Forum.pass"), QString());
    // A plain text item whose content repeats a user name and part of a password from Mail.pass.
    // It shows up in a result only if the content of text items were searched, which the data rows
    // rule out.
    store.addText(QStringLiteral("alice hunter2"), QStringLiteral("todo.txt"), QString());
    return file;
}
} // namespace

// Each test builds its archives, opens the window, clicks an archive and then types. Two lists are
// compared throughout: the fixture's item list for the selected archive, and the results list that
// takes its place while the box for all archives is ticked.
class TestItemFinder : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init before and cleanup after every test function, and for a data-driven one
    // around every data row, so no row sees the archives or search text of another.
    void init();
    void cleanup();

    // Qt Test pairs a slot with its rows by the "_data" suffix; the two names have to change
    // together.
    void filtersAsUserTypes_data();
    void filtersAsUserTypes();
    void escapeRestoresAllRows();
    void ctrlFFocusesField();
    void archiveClickedUnderSearchTextIsFiltered();
    void searchEverywhereOpensItemInItsArchive();
    void searchEverywhereDeletesInItsArchive();
    void searchEverywhereCopiesPasswordThroughTheGuard();
    void hostileNamesShownAsText_data();
    void hostileNamesShownAsText();
    void searchEverywhereRenameRefreshesItsArchive();
    void searchEverywhereTakesInAddedItem();
    void searchEverywhereFollowsOtherArchives();
    void findsEntriesByDetailsNeverBySecrets_data();
    void findsEntriesByDetailsNeverBySecrets();
    void findsAnEntryByItsNewDetails();

private:
    void openNotes();
    QLineEdit *field() const;
    QCheckBox *everywhere() const;
    ItemListView *results() const;
    QString message() const;

    // Owns the window and everything the tests reach through it; pointers from field(), results()
    // and the like are valid only until cleanup resets it.
    std::unique_ptr<CommandFixture> fixture;
};

void TestItemFinder::init()
{
    fixture = std::make_unique<CommandFixture>();
}

void TestItemFinder::cleanup()
{
    fixture.reset();
}

void TestItemFinder::openNotes()
{
    // The archive is made before the window opens, the order all tests here keep, and the click
    // then selects it so that its rows fill the item list.
    archiveWith(QStringLiteral("Notes"), notesItems);
    fixture->openWindow();
    fixture->click(QStringLiteral("Notes"));
}

QLineEdit *TestItemFinder::field() const
{
    // This and the next lookups go by object name. A widget renamed in the form gives a null
    // pointer here, and the test that uses it would crash rather than fail.
    return fixture->window->findChild<QLineEdit *>(QStringLiteral("edSearch"));
}

QCheckBox *TestItemFinder::everywhere() const
{
    return fixture->window->findChild<QCheckBox *>(QStringLiteral("cbAllArchives"));
}

ItemListView *TestItemFinder::results() const
{
    return fixture->window->findChild<ItemListView *>(QStringLiteral("resultList"));
}

QString TestItemFinder::message() const
{
    return fixture->window->findChild<QLabel *>(QStringLiteral("noticeLabel"))->text();
}

void TestItemFinder::filtersAsUserTypes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("message");

    // With nothing typed all rows stay and the notice is empty, not a count of four.
    QTest::newRow("nothing") << "" << notesItems << "";
    QTest::newRow("any case") << "alpha" << QStringList{"Alpha.txt", "ALPHABET.pass"}
                              << "找到2个包含“alpha”的文件";
    // The rows keep the archive's order whatever the place of the match, so beta.txt comes before
    // ALPHABET.pass.
    QTest::newRow("inside the name")
        << "BET" << QStringList{"beta.txt", "ALPHABET.pass"} << "找到2个包含“BET”的文件";
    QTest::newRow("suffix") << ".docx" << QStringList{"gamma.docx"} << "找到1个包含“.docx”的文件";
    QTest::newRow("no match") << "zeta" << QStringList() << "没有找到包含“zeta”的文件";
}

// Rows are filtered, not made anew: the archive is not read again while the user types.
void TestItemFinder::filtersAsUserTypes()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    QFETCH(QString, message);
    openNotes();
    // The spy watches the unfiltered model behind the list, and only from here on, so the reading
    // caused by the click in openNotes isn't counted.
    QSignalSpy listedAgain(fixture->itemList()->items(), &QAbstractItemModel::modelReset);

    // Sends one key at a time, so the filter passes through "a", "al", "alp" and so on before the
    // full text is compared.
    QTest::keyClicks(field(), typed);

    QCOMPARE(shownNames(fixture->itemList()), shown);
    QCOMPARE(listedAgain.count(), 0);
    // The fetched column hides the method of the same name, hence this->.
    QCOMPARE(this->message(), message);
    // The status text counts the whole archive, so it stays at 4 however few rows match.
    QCOMPARE(fixture->statusText(), QStringLiteral("[Notes]包含文件4个"));
    // The matches are told beside the status bar's two labels, which stay in sight.
    for (const char *label : {"countLabel", "statusLabel"})
        QVERIFY2(fixture->window->findChild<QLabel *>(QLatin1String(label))->isVisible(), label);
    QCOMPARE(fixture->window->findChild<QLabel *>(QStringLiteral("countLabel"))->text(),
             QStringLiteral("共有文件夹1个"));
}

void TestItemFinder::escapeRestoresAllRows()
{
    openNotes();
    QTest::keyClicks(field(), QStringLiteral("zeta"));
    // Makes sure the rows were really gone; otherwise the comparison after Escape would pass with
    // a filter that never worked.
    QCOMPARE(shownNames(fixture->itemList()), QStringList());

    QTest::keyClick(field(), Qt::Key_Escape);

    QCOMPARE(field()->text(), QString());
    QCOMPARE(shownNames(fixture->itemList()), notesItems);
    QCOMPARE(message(), QString());
}

void TestItemFinder::ctrlFFocusesField()
{
    openNotes();
    // A widget has the keyboard focus only in an active window, so without this wait the hasFocus
    // checks below could fail by chance.
    fixture->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fixture->window));
    field()->setText(QStringLiteral("beta"));
    // Moves the focus away from the field first, so that finding it there later can only come from
    // the shortcut.
    fixture->itemList()->setFocus();
    QVERIFY(!field()->hasFocus());

    QTest::keyClick(fixture->window, Qt::Key_F, Qt::ControlModifier);

    QVERIFY(field()->hasFocus());
    // The old text is kept but selected, so the next key typed replaces it.
    QCOMPARE(field()->selectedText(), QStringLiteral("beta"));
}

void TestItemFinder::archiveClickedUnderSearchTextIsFiltered()
{
    archiveWith(QStringLiteral("Other"), {"alpha plan.txt", "delta.txt"});
    openNotes();
    QTest::keyClicks(field(), QStringLiteral("alpha"));

    // The field still holds "alpha" when the archive changes, so delta.txt must be missing from
    // the new archive's rows without another keystroke.
    fixture->click(QStringLiteral("Other"));

    QCOMPARE(shownNames(fixture->itemList()), QStringList{"alpha plan.txt"});
    QCOMPARE(message(), QStringLiteral("找到1个包含“alpha”的文件"));
}

// The item sits in the third of three archives; the second one is selected meanwhile.
void TestItemFinder::searchEverywhereOpensItemInItsArchive()
{
    archiveWith(QStringLiteral("First"), {"plan.txt", "shopping.txt"});
    archiveWith(QStringLiteral("Second"), {"letters.txt"});
    archiveWith(QStringLiteral("Third"), {"old.txt", "Secret Plan.txt", "recipes.txt"});
    fixture->openWindow();
    fixture->click(QStringLiteral("Second"));
    QString viewerTitle;
    QString viewerText;
    // The title and text are copied out while the dialog is open, as the comparisons run after it
    // has closed. The handler's return value is the dialog's result.
    fixture->dialogs.on("TextViewDialog", [&](QDialog *dialog) {
        viewerTitle = dialog->windowTitle();
        viewerText = dialog->findChild<QTextEdit *>()->toPlainText();
        return int(QDialog::Rejected);
    });

    everywhere()->click();
    QTest::keyClicks(field(), QStringLiteral("secret"));

    // The two lists take turns in the window: exactly one is visible, and opening the result below
    // swaps them back.
    QVERIFY(results()->isVisible());
    QVERIFY(!fixture->itemList()->isVisible());
    QCOMPARE(shownNames(results()), QStringList{"Secret Plan.txt  [Third]"});
    QCOMPARE(message(), QStringLiteral("在所有文件夹中找到1个包含“secret”的文件"));
    // Worked out while the results are still shown; opening the item hides this list.
    const QPoint onRow = results()->visualRect(results()->model()->index(0, 0)).center();
    QTest::mouseClick(results()->viewport(), Qt::LeftButton, Qt::NoModifier, onRow);
    QTest::mouseDClick(results()->viewport(), Qt::LeftButton, Qt::NoModifier, onRow);

    QCOMPARE(viewerTitle, QStringLiteral("Secret Plan.txt - Third"));
    QCOMPARE(viewerText, QStringLiteral("content of Secret Plan.txt"));
    // Opening a result moves the selection from Second to the item's own archive and unticks the
    // box.
    QCOMPARE(fixture->archiveList()->currentIndex(),
             fixture->archiveEntry(QStringLiteral("Third")));
    QVERIFY(!everywhere()->isChecked());
    QVERIFY(fixture->itemList()->isVisible());
    QVERIFY(!results()->isVisible());
    QCOMPARE(fixture->statusText(), QStringLiteral("[Third]包含文件3个"));
    // The search text outlives the switch, so Third shows only its match while the status text
    // still counts 3 files.
    QCOMPARE(shownNames(fixture->itemList()), QStringList{"Secret Plan.txt"});
}

// A result's delete button asks about that item and deletes it from its own archive, not
// from the selected one.
void TestItemFinder::searchEverywhereDeletesInItsArchive()
{
    const QString first = archiveWith(QStringLiteral("First"), {"plan.txt"});
    const QString third = archiveWith(QStringLiteral("Third"), {"old.txt", "plan.txt"});
    fixture->openWindow();
    fixture->click(QStringLiteral("First"));
    everywhere()->click();
    QTest::keyClicks(field(), QStringLiteral("plan"));
    QCOMPARE(shownNames(results()), QStringList({"plan.txt  [First]", "plan.txt  [Third]"}));
    // The answer must be waiting before the click, since the question comes up while the click is
    // being handled.
    fixture->answers = QStringList{UserPrompt::yes};

    // Item row 2 is Third's plan.txt: row 0 is First's plan.txt and row 1 is Third's old.txt,
    // which the filter hides. Both visible rows have the same name, so only the right mapping
    // deletes the right one.
    clickButton(results(), 2, &ItemDelegate::deleteButtonRect);

    QCOMPARE(fixture->prompts(), QStringList{"question 删除文档: 是否要删除文档[plan.txt]？"});
    const QString key = Settings::defaultArchiveKey();
    // Fresh stores read the archives back from their files. Item 2 of Third is gone, while its
    // item 1 and the item of the same name in First are still there.
    QCOMPARE(ItemStore(CommandFixture::archivePath(third), key).text(2), QString());
    QCOMPARE(ItemStore(CommandFixture::archivePath(third), key).text(1),
             QStringLiteral("content of old.txt"));
    QCOMPARE(ItemStore(CommandFixture::archivePath(first), key).text(1),
             QStringLiteral("content of plan.txt"));
    // The deletion has also selected Third, with old.txt left in it. First still holds a plan.txt,
    // so finding none shows that the notice now speaks of Third alone.
    QCOMPARE(fixture->statusText(), QStringLiteral("[Third]包含文件1个"));
    QCOMPARE(message(), QStringLiteral("没有找到包含“plan”的文件"));
}

// A result's password, read from its own archive, goes to the clipboard through the window's
// guard, which clears it again.
void TestItemFinder::searchEverywhereCopiesPasswordThroughTheGuard()
{
    archiveWith(QStringLiteral("First"), {"plan.txt"});
    const QString second = CommandFixture::createArchive(QStringLiteral("Second"));
    ItemStore(CommandFixture::archivePath(second), Settings::defaultArchiveKey())
        .addText(QStringLiteral("[pass]s3cret[pass]bank"), QStringLiteral("bank.pass"), QString());
    fixture->openWindow();
    fixture->click(QStringLiteral("First"));
    everywhere()->click();
    QTest::keyClicks(field(), QStringLiteral("bank"));
    QCOMPARE(shownNames(results()), QStringList{"bank.pass  [Second]"});

    // copyPassword takes an item row, so the visible index is mapped back first: the match is at
    // row 0 on screen but is not the first item of all archives.
    results()->copyPassword(results()->itemRow(results()->model()->index(0, 0)));

    // Only the part between the two [pass] marks is copied, not the description "bank" behind
    // them.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("s3cret"));
    // The extra format marks the clipboard content as a secret; plain text put there without the
    // guard would lack it.
    QCOMPARE(QApplication::clipboard()->mimeData()->data(
                 QLatin1String(ClipboardGuard::secretHintFormat)),
             QByteArray("secret"));
    // The guard empties the clipboard only for what it put there itself, so an empty clipboard
    // afterwards proves that the copy went through it.
    fixture->clipboardGuard->clearIfOurs();
    QVERIFY(QApplication::clipboard()->text().isEmpty());
}

void TestItemFinder::hostileNamesShownAsText_data()
{
    HostileText::addNameRows();
}

// An archive and an item named on the phone: the archive and item rows, the status bar, the
// results of every archive and the viewer's title show the names as text.
void TestItemFinder::hostileNamesShownAsText()
{
    QFETCH(QString, name);
    const QString item = name + QStringLiteral(".txt");
    // The same name serves archive and item, so one row of data tests both places.
    archiveWith(name, {item});
    fixture->openWindow();
    fixture->click(name);
    QString viewerTitle;
    fixture->dialogs.on("TextViewDialog", [&](QDialog *dialog) {
        viewerTitle = dialog->windowTitle();
        return int(QDialog::Rejected);
    });

    QCOMPARE(fixture->statusText(), QStringLiteral("[%1]包含文件1个").arg(name));
    // An empty string means that no problem was found; otherwise the text tells what was wrong and
    // appears in the failure.
    QCOMPARE(HostileText::plainTextProblem(fixture->window, name), QString());
    fixture->view()->openFileItem(0);
    QCOMPARE(viewerTitle, item + QStringLiteral(" - ") + name);

    everywhere()->click();
    // Nothing has been typed, so ticking the box lists the items of all archives, here the single
    // one.
    QCOMPARE(shownNames(results()), QStringList{item + QStringLiteral("  [") + name + ']'});
    // Checked a second time because the results list is on screen only now.
    QCOMPARE(HostileText::plainTextProblem(fixture->window, name), QString());
}

// Renaming a result changes its own archive, and that archive's row shows the change; the
// selected archive's row stays as it was.
void TestItemFinder::searchEverywhereRenameRefreshesItsArchive()
{
    const QString first = archiveWith(QStringLiteral("First"), {"plan.txt"});
    const QString third = archiveWith(QStringLiteral("Third"), {"old.txt", "plan.txt"});
    // Both archives get an old date before the window reads them. A fresh archive could already
    // carry today's date, and the rename would then change nothing one could see.
    for (const QString &file : {first, third})
        fixture->runSql(file,
                        QStringLiteral("update archivesInfo set LastTime='2015-01-01 00:00:00'"));
    fixture->openWindow();
    fixture->click(QStringLiteral("First"));
    everywhere()->click();
    QTest::keyClicks(field(), QStringLiteral("plan"));
    // Only "done" is entered, yet the item ends up as "done.txt": the suffix is kept through a
    // rename.
    fixture->dialogs.on("ChangeNameDialog", [](QDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(QStringLiteral("done"));
        dialog->accept();
        return dialog->result();
    });

    clickButton(results(), 2, &ItemDelegate::renameButtonRect);

    // A missing record becomes an empty one, so the name comparison fails with a message instead
    // of reading an empty optional.
    ItemRecord renamed =
        ItemStore(CommandFixture::archivePath(third), Settings::defaultArchiveKey())
            .record(2)
            .value_or(ItemRecord());
    QCOMPARE(renamed.name(), QStringLiteral("done.txt"));
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    QVERIFY2(fixture->archiveRowText(QStringLiteral("Third")).contains(today),
             qPrintable(fixture->archiveRowText(QStringLiteral("Third"))));
    QVERIFY2(fixture->archiveRowText(QStringLiteral("First")).contains("2015-01-01"),
             qPrintable(fixture->archiveRowText(QStringLiteral("First"))));
}

// An item added while the results of every archive are shown joins them, and they stay shown.
void TestItemFinder::searchEverywhereTakesInAddedItem()
{
    archiveWith(QStringLiteral("First"), {"plan.txt"});
    archiveWith(QStringLiteral("Third"), {"old.txt", "plan.txt"});
    fixture->openWindow();
    fixture->click(QStringLiteral("First"));
    everywhere()->click();
    QTest::keyClicks(field(), QStringLiteral("plan"));
    // The handler fills in the title and presses the dialog's own button, then passes on the
    // result that button left, so the dialog's checks run as they would for a user.
    fixture->dialogs.on("PasswordViewDialog", [](QDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("linetitle"))
            ->setText(QStringLiteral("plan B"));
        dialog->findChild<QToolButton *>(QStringLiteral("tbOK"))->click();
        return dialog->result();
    });
    fixture->answers = QStringList{UserPrompt::yes};

    QVERIFY(fixture->trigger(QStringLiteral("actionNewPassword")));

    QVERIFY(everywhere()->isChecked());
    QVERIFY(results()->isVisible());
    // Results go archive by archive and by item order within each, so the new entry comes after
    // First's plan.txt and before Third's. It was added to First, the selected archive.
    QCOMPARE(shownNames(results()),
             QStringList({"plan.txt  [First]", "plan B.pass  [First]", "plan.txt  [Third]"}));
    QCOMPARE(message(), QStringLiteral("在所有文件夹中找到3个包含“plan”的文件"));
    QCOMPARE(fixture->statusText(), QStringLiteral("[First]包含文件2个"));
}

// The results of every archive follow what is committed in any archive, listed or not, and
// the count of matches with them.
void TestItemFinder::searchEverywhereFollowsOtherArchives()
{
    archiveWith(QStringLiteral("First"), {"plan.txt"});
    const QString third = archiveWith(QStringLiteral("Third"), {"old.txt", "plan.txt"});
    fixture->openWindow();
    fixture->click(QStringLiteral("First"));
    everywhere()->click();
    QTest::keyClicks(field(), QStringLiteral("plan"));
    QCOMPARE(shownNames(results()), QStringList({"plan.txt  [First]", "plan.txt  [Third]"}));
    // The changes are made through the catalogue's store for Third, as the window's lists follow
    // that one; the other tests open stores of their own only to fill or read back an archive.
    const std::shared_ptr<ItemStore> store = fixture->catalogue.store(third);

    // Three kinds of change in turn: item 1 starts to match, item 2 stops being there, and a new
    // match is added. With First's plan.txt that makes 3 again, so the names matter more here than
    // the count.
    QVERIFY(store->rename(1, QStringLiteral("old plan.txt")));
    QVERIFY(store->remove(2));
    QVERIFY(store->addText(QStringLiteral("x"), QStringLiteral("plan C.txt"), QString()));

    QVERIFY(results()->isVisible());
    QCOMPARE(shownNames(results()),
             QStringList({"plan.txt  [First]", "old plan.txt  [Third]", "plan C.txt  [Third]"}));
    QCOMPARE(message(), QStringLiteral("在所有文件夹中找到3个包含“plan”的文件"));
    // First is still the selected archive and its rows are untouched by what happened in Third.
    QCOMPARE(fixture->itemNames(), QStringList{"plan.txt"});
}

void TestItemFinder::findsEntriesByDetailsNeverBySecrets_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("user name") << "ALICE@" << QStringList{"Mail.pass"};
    QTest::newRow("address") << "bank.example" << QStringList{"Bank.pass"};
    QTest::newRow("notes") << "with bob" << QStringList{"Mail.pass"};
    QTest::newRow("notes typed in") << "forum login" << QStringList{"Forum.pass"};
    // "bank" is in both the title and the address of this entry, which is still listed once.
    QTest::newRow("title still") << "bank" << QStringList{"Bank.pass"};
    QTest::newRow("common to two") << "example" << QStringList{"Mail.pass", "Bank.pass"};
    QTest::newRow("password") << "hunter2" << QStringList();
    QTest::newRow("part of a password") << "Passwort" << QStringList();
    QTest::newRow("two-step secret") << "JBSWY3DP" << QStringList();
    // The label alone must not match either, or a search would tell which entries have a two-step
    // secret. It stands in both Mail.pass and Forum.pass.
    QTest::newRow("two-step label") << "两步验证" << QStringList();
    // In Forum.pass the secret is part of the free notes, which are searched otherwise, as "forum
    // login" shows. Such lines have to be left out of the notes one by one.
    QTest::newRow("two-step secret in notes") << "KRSXG5CT" << QStringList();
    QTest::newRow("two-step link in notes") << "MFRGGZDF" << QStringList();
    QTest::newRow("a text item's content") << "alice hunter2" << QStringList();
}

// In the selected archive and among the results of every archive alike.
void TestItemFinder::findsEntriesByDetailsNeverBySecrets()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    loginsArchive();
    // A second archive that matches none of the texts, so that the search over all archives has
    // more than Logins to go through.
    archiveWith(QStringLiteral("Other"), {"plan.txt"});
    fixture->openWindow();
    fixture->click(QStringLiteral("Logins"));

    // As an input method enters it: keyClicks takes Latin-1 only.
    field()->insert(typed);
    QCOMPARE(shownNames(fixture->itemList()), found);

    // The text is already in the field, so ticking the box has to search at once, without another
    // key.
    everywhere()->click();
    QStringList foundEverywhere;
    for (const QString &name : found)
        foundEverywhere << name + QStringLiteral("  [Logins]");
    QCOMPARE(shownNames(results()), foundEverywhere);
    // With no match the notice is the same for one archive and for all. The typed text is filled
    // in last, so a "%1" in it would not be taken for a placeholder.
    QCOMPARE(
        message(),
        found.isEmpty()
            ? QStringLiteral("没有找到包含“%1”的文件").arg(typed)
            : QStringLiteral("在所有文件夹中找到%1个包含“%2”的文件").arg(found.size()).arg(typed));
}

// Details read for an earlier keystroke are read again once the entry changes.
void TestItemFinder::findsAnEntryByItsNewDetails()
{
    const QString file = loginsArchive();
    fixture->openWindow();
    fixture->click(QStringLiteral("Logins"));
    QTest::keyClicks(field(), QStringLiteral("dave"));
    // This search has made the list read the entries' details and find no "dave", so a copy kept
    // from here would hide the change below.
    QCOMPARE(shownNames(fixture->itemList()), QStringList());

    // Entry 2 is Bank.pass. Its password stays and only the description changes, so the match can
    // come from nothing but the new user name.
    QVERIFY(fixture->catalogue.store(file)->updateText(
        2, entryContent(QStringLiteral("Zebra-Passwort-77"), QStringLiteral("账号：dave"))));

    // No key is pressed after the update: the list and the notice have to follow the store by
    // themselves.
    QCOMPARE(shownNames(fixture->itemList()), QStringList{"Bank.pass"});
    QCOMPARE(message(), QStringLiteral("找到1个包含“dave”的文件"));
}

// Creates the application object and runs the private slots. The include after it is needed
// because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestItemFinder)
#include "tst_itemfinder.moc"
