// The item list of the main window over real archives: listing an archive, opening its items
// in the viewers or with the desktop, adding and deleting items.

#include "ArchiveListView.h"
#include "ArchiveView.h"
#include "ClipboardGuard.h"
#include "CommandFixture.h"
#include "ExportFolder.h"
#include "ItemDelegate.h"
#include "ItemListView.h"
#include "ItemModel.h"
#include "ItemStore.h"
#include "MainWindow.h"
#include "Settings.h"
#include "WaitingDialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

// Stands in for the desktop: receives the local files the program hands over.
class DesktopCatcher : public QObject
{
    Q_OBJECT
public:
    // Kept in order of arrival with repeats, so a test can tell one opening from two.
    QList<QUrl> urls;
public slots:
    // Has to be a slot: QDesktopServices calls its handler by name through the meta-object system.
    void open(const QUrl &url) { urls.append(url); }
};

// Watches the waiting box of a listing: what it said and how many rows were there when it went.
class WaitingWatch : public QObject
{
public:
    // Filters the events of the whole application, because the waiting box is created inside the
    // command and a test has no pointer to it beforehand. The fixture is kept by reference and
    // must outlive the watch, as it does for a watch local to a test.
    explicit WaitingWatch(CommandFixture &fixture) : fixture(fixture)
    {
        qApp->installEventFilter(this);
    }
    ~WaitingWatch() override { qApp->removeEventFilter(this); }

    // One "title|text" entry for each time a box was shown.
    QStringList shown;
    // The number of rows in the list at the moment a box was hidden, which tells whether the
    // listing was complete by then.
    QList<int> rowsWhenHidden;
    // Runs inside the Show event, so a test can act in the middle of a listing, before the click
    // that started it has returned.
    std::function<void()> onShow;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // Null for objects that are not a waiting box, so their events pass without being noted.
        auto *waiting = qobject_cast<WaitingDialog *>(object);
        if (waiting && event->type() == QEvent::Show) {
            shown.append(waiting->windowTitle() + QLatin1Char('|') + waiting->text());
            if (onShow)
                onShow();
        } else if (waiting && event->type() == QEvent::Hide) {
            rowsWhenHidden.append(fixture.itemCount());
        }
        // False lets the event go on to its object: the filter watches and does not interfere.
        return false;
    }

private:
    CommandFixture &fixture;
};

namespace {
using Command = std::function<void(MainWindow *)>;

// The command of the window's view of the vault.
Command viewCommand(void (ArchiveView::*slot)())
{
    // The view is looked up when the command is called, not when it is made: the data rows are
    // built before any window exists.
    return [slot](MainWindow *window) { (window->findChild<ArchiveView *>()->*slot)(); };
}

QString key()
{
    return Settings::defaultArchiveKey();
}

// Clicks a tool button of the dialog, found by object name.
void clickButton(QDialog *dialog, const char *name)
{
    dialog->findChild<QToolButton *>(QLatin1String(name))->click();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so comparing it with a source that has content
    // fails instead of stopping the test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace
// Lets a Command be kept in a QVariant, which a test data column needs. The macro specialises a Qt
// template and so has to stand outside the namespace.
Q_DECLARE_METATYPE(Command)

class TestItemCommands : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void listing_data();
    void listing();
    void vanishedArchiveLeavesEmptyList();
    void clickOnAnotherArchiveEndsListing();
    void saveWhileLongListingArrives();
    void addCommandsAddOneRow_data();
    void addCommandsAddOneRow();
    void addCommandsNeedSelection_data();
    void addCommandsNeedSelection();
    void menuEntriesWaitForAListedArchive_data();
    void menuEntriesWaitForAListedArchive();
    void addFileSizeLimit();
    void addFileRefusedByArchive();
    void otherKindsGoToTheDesktop_data();
    void otherKindsGoToTheDesktop();
    void editedTextRefreshesRows();
    void editedPasswordEntryRenamesRow();
    void copiedPasswordAnnouncedAndClearedAtClose();
    void photoDeletedInViewerLeavesList();
    void deleteItem_data();
    void deleteItem();
    void changeRefreshesListedArchiveNotCurrentRow();
    void itemListFollowsChangesMadeElsewhere();

private:
    // Opens the window over one archive "Notes" with `textItems` items and clicks it.
    QString openNotes(int textItems);

    std::unique_ptr<CommandFixture> fixture;
    // Files to be added come from here. cleanup() leaves it alone; the next init() replaces it,
    // which removes the old folder with its contents.
    std::unique_ptr<QTemporaryDir> sources;
};

void TestItemCommands::init()
{
    fixture = std::make_unique<CommandFixture>();
    sources = std::make_unique<QTemporaryDir>();
}

void TestItemCommands::cleanup()
{
    fixture.reset();
    // Done here so that it also happens after a failed check. The handler is a local object of one
    // test, and later tests must not have their files sent to it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// Returns the archive's file name, which archivePath(), refuse() and runSql() work with, while the
// window's rows go by the title "Notes".
QString TestItemCommands::openNotes(int textItems)
{
    const QString file = CommandFixture::createArchive(QStringLiteral("Notes"), textItems);
    fixture->openWindow();
    fixture->click(QStringLiteral("Notes"));
    return file;
}

void TestItemCommands::listing_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<QStringList>("waiting");

    // The two rows lie on either side of the limit: 20 items are listed without a box, one more
    // brings it up.
    QTest::newRow("20 quietly") << 20 << QStringList();
    QTest::newRow("21 under the waiting box")
        << 21 << QStringList{QStringLiteral("查找文件|正在查找文件，请稍等...")};
}

void TestItemCommands::listing()
{
    QFETCH(int, items);
    QFETCH(QStringList, waiting);
    CommandFixture::createArchive(QStringLiteral("Notes"), items);
    fixture->openWindow();
    // Set up after the window is open and before the click, so it sees the boxes of this listing
    // alone.
    WaitingWatch watch(*fixture);

    fixture->click(QStringLiteral("Notes"));

    QCOMPARE(watch.shown, waiting);
    // The box goes away once, and by then all rows are in the list; for 20 items there is no box
    // to hide.
    QCOMPARE(watch.rowsWhenHidden, waiting.isEmpty() ? QList<int>() : QList<int>{items});
    QCOMPARE(fixture->itemCount(), items);
    QCOMPARE(fixture->statusText(), QStringLiteral("[Notes]包含文件%1个").arg(items));
    for (int i = 0; i < items; ++i) {
        const ItemRecord record = fixture->itemRecord(i);
        // Item ids start at 1 and rows at 0, so row 0 holds item 1, "item1.txt".
        QCOMPARE(record.itemId(), i + 1);
        QCOMPARE(record.name(), QStringLiteral("item%1.txt").arg(i + 1));
        QCOMPARE(record.type(), ItemKind::PlainText);
    }
    const ItemListView *view = fixture->itemList();
    // Measured on the last row, so the whole list has to be laid out, not just its beginning.
    QCOMPARE(view->visualRect(view->viewIndex(items - 1)).height(), ItemDelegate::rowHeight);
}

void TestItemCommands::vanishedArchiveLeavesEmptyList()
{
    const QString gone = CommandFixture::createArchive(QStringLiteral("Gone"), 2);
    // Three rows are on display before the click, so rows left over from "Notes" would show in the
    // count below.
    openNotes(3);
    // Removed behind the window's back: "Gone" is still in the archive list and can be clicked.
    QVERIFY(QFile::remove(CommandFixture::archivePath(gone)));

    fixture->click(QStringLiteral("Gone"));

    QCOMPARE(fixture->itemCount(), 0);
    // No archive is listed any more, so the brackets are empty; the figures of "Notes" do not stay
    // behind.
    QCOMPARE(fixture->statusText(), QStringLiteral("[]包含文件0个"));
    QVERIFY(fixture->prompts().isEmpty());
}

// The rows of two archives never mix, however the clicks interleave: a click while the
// waiting box comes up lists the other archive, and the first listing is dropped.
void TestItemCommands::clickOnAnotherArchiveEndsListing()
{
    // Thirty items are above the limit of 20, so the box comes up and gives the moment for the
    // second click; the two items of "Small" need no box.
    CommandFixture::createArchive(QStringLiteral("Large"), 30);
    CommandFixture::createArchive(QStringLiteral("Small"), 2);
    fixture->openWindow();
    WaitingWatch watch(*fixture);
    // Called directly on the view while the click on "Large" is still being handled, so the second
    // listing starts inside the first.
    watch.onShow = [this] {
        fixture->window->findChild<ArchiveView *>()->archiveListItemClicked(
            fixture->archiveEntry(QStringLiteral("Small")));
    };

    fixture->click(QStringLiteral("Large"));

    QCOMPARE(watch.shown.size(), 1);
    // Both archives have an "item1.txt" and an "item2.txt", so it is the length of the list that
    // shows that nothing of "Large" got in.
    QCOMPARE(fixture->itemNames(), QStringList({"item1.txt", "item2.txt"}));
    QCOMPARE(fixture->statusText(), QStringLiteral("[Small]包含文件2个"));
}

// The listing holds no lock on the archive while the window takes its turns, before the
// rows are read and after: a change made then goes in at once instead of waiting for the busy
// timeout and failing.
void TestItemCommands::saveWhileLongListingArrives()
{
    const int items = 2000;
    const QString file = CommandFixture::createArchive(QStringLiteral("Large"), 1);
    // One real item is created and the other rows are added by a single statement: the query
    // counts from 2 up to 2000, which makes 1999 rows and 2000 items with the first. They get no
    // contents, and the test reads the text of item 1 alone.
    fixture->runSql(file, QStringLiteral("with recursive n(i) as (select 2 union all select i + 1 "
                                         "from n where i < %1) "
                                         "insert into ItemLists (ItemID,ParentID,CreateTime,"
                                         "LastTime,ItemName,ItemType,ItemImage,ItemEncrypt,"
                                         "ItemSize,Remark) select i,-1,'2020-01-01 00:00:00',"
                                         "'2020-01-01 00:00:00','item' || i || '.txt',2,'',0,4,'' "
                                         "from n")
                              .arg(items));
    fixture->openWindow();
    const QString path = CommandFixture::archivePath(file);
    QList<qint64> saveMs;
    // Uses a store of its own on the same file, so it would meet a lock held by the listing. A
    // time is noted only when the update succeeded.
    const auto save = [&](const QString &text) {
        QElapsedTimer clock;
        clock.start();
        if (ItemStore(path, key()).updateText(1, text).has_value())
            saveMs.append(clock.elapsed());
    };
    WaitingWatch watch(*fixture);
    // The first save falls at the start of the listing, when the box appears; the second follows
    // the click below.
    watch.onShow = [&] { save(QStringLiteral("saved before")); };

    fixture->click(QStringLiteral("Large"));
    save(QStringLiteral("saved after"));

    // Both saves must have succeeded before their times are looked at: a failed one leaves no
    // entry, and at(1) would then be out of range.
    QCOMPARE(saveMs.size(), 2);
    QVERIFY2(saveMs.at(0) < 2000 && saveMs.at(1) < 2000, qPrintable(QString::number(saveMs.at(0))));
    QCOMPARE(fixture->itemCount(), items);
    // The later text is the one kept, so the second save really reached the file.
    QCOMPARE(ItemStore(path, key()).text(1), QStringLiteral("saved after"));
}

void TestItemCommands::addCommandsAddOneRow_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("added");
    // Decides both what the scripted answer is, a path or a yes, and whether a viewer's title is
    // there to be checked.
    QTest::addColumn<bool>("fromDisk");
    QTest::addColumn<QStringList>("expectedPrompts");

    // New passwords and texts are written in a viewer that asks before saving; the files from disk
    // further down are added without a question.
    QTest::newRow("password") << "actionNewPassword"
                              << "新增密码.pass" << false
                              << QStringList{"question 密码: 是否要将密码内容保存到保险箱中？",
                                             "information 添加密码: 密码添加成功！"};
    QTest::newRow("text") << "actionNewText"
                          << "新文本文件.txt" << false
                          << QStringList{"question 更新文档: 是否要将文档内容保存到保险箱中？",
                                         "information 添加文本: 文本添加成功！"};
    QTest::newRow("picture") << "actionAddImage"
                             << "photo.png" << true
                             << QStringList{"information 添加文件: 文件添加成功！"};
    QTest::newRow("other file") << "actionAddFile"
                                << "report.docx" << true
                                << QStringList{"information 添加文件: 文件添加成功！"};
}

// The viewers are filled in and confirmed as a user would; pictures and files come from disk.
void TestItemCommands::addCommandsAddOneRow()
{
    QFETCH(QString, action);
    QFETCH(QString, added);
    QFETCH(bool, fromDisk);
    QFETCH(QStringList, expectedPrompts);
    // A real picture is written for the picture row. For the other file an empty one will do:
    // opening it for writing creates it, and the temporary QFile closes it again.
    QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(sources->filePath("photo.png")));
    QVERIFY(QFile(sources->filePath("report.docx")).open(QIODevice::WriteOnly));
    openNotes(2);
    QString viewerTitle;
    QString proposedEntry;
    // The proposed title is read and left as it is, so the item must get the name the program
    // suggests.
    fixture->dialogs.on("PasswordViewDialog", [&](QDialog *dialog) {
        viewerTitle = dialog->windowTitle();
        proposedEntry = dialog->findChild<QLineEdit *>(QStringLiteral("linetitle"))->text();
        clickButton(dialog, "tbOK");
        return dialog->result();
    });
    fixture->dialogs.on("TextViewDialog", [&](QDialog *dialog) {
        viewerTitle = dialog->windowTitle();
        dialog->findChild<QTextEdit *>()->setPlainText(QStringLiteral("hello"));
        clickButton(dialog, "tbOK");
        return dialog->result();
    });
    // Accepted without a change, so a suggested name is kept here as well.
    fixture->dialogs.on("ChangeNameDialog", [](QDialog *) { return int(QDialog::Accepted); });
    fixture->answers = QStringList{fromDisk ? sources->filePath(added) : UserPrompt::yes};

    QVERIFY(fixture->trigger(action));

    // The new item comes after the two existing ones and nothing else moves.
    QCOMPARE(fixture->itemNames(), QStringList({"item1.txt", "item2.txt", added}));
    QCOMPARE(fixture->statusText(), QStringLiteral("[Notes]包含文件3个"));
    // The archive's own row counts along with the status bar, not just the item list.
    QVERIFY(fixture->archiveRowText(QStringLiteral("Notes")).startsWith("Notes  (3个文件)"));
    // The viewer is titled with the name without its last suffix: "新增密码.pass" gives "新增密码 -
    // Notes".
    if (!fromDisk)
        QCOMPARE(viewerTitle, QFileInfo(added).completeBaseName() + QStringLiteral(" - Notes"));
    if (added.endsWith(QLatin1String(".pass")))
        QCOMPARE(proposedEntry + QStringLiteral(".pass"), added);
    QCOMPARE(fixture->prompts(), expectedPrompts);
}

void TestItemCommands::addCommandsNeedSelection_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("title");

    QTest::newRow("password") << viewCommand(&ArchiveView::addNewPass) << "添加密码";
    QTest::newRow("text") << viewCommand(&ArchiveView::addNewText) << "添加文本";
    QTest::newRow("picture") << viewCommand(&ArchiveView::addImageFile) << "添加文件";
    QTest::newRow("other file") << viewCommand(&ArchiveView::addOtherFile) << "添加文件";
}

// Reached other than through the menu, whose entries wait for a listed archive.
void TestItemCommands::addCommandsNeedSelection()
{
    QFETCH(Command, command);
    QFETCH(QString, title);
    CommandFixture::createArchive(QStringLiteral("Notes"), 1);
    fixture->openWindow();
    // Compared again afterwards to show that no viewer or name dialog was opened in between.
    const QStringList dialogsBefore = fixture->dialogs.seen();

    command(fixture->window);

    QCOMPARE(fixture->prompts(), QStringList{"critical " + title + ": 请首先选择一个文件夹"});
    // The message is the one request made: no file is asked for when there is no archive to put it
    // into.
    QCOMPARE(fixture->requests.size(), 1);
    QCOMPARE(fixture->dialogs.seen(), dialogsBefore);
    QCOMPARE(fixture->itemCount(), 0);
}

void TestItemCommands::menuEntriesWaitForAListedArchive_data()
{
    QTest::addColumn<QString>("action");
    // The action's object name serves as the row's label and as its value.
    for (const char *name : {"actionNewPassword", "actionNewText", "actionAddImage",
                             "actionAddFile", "actionCompressArchive", "actionDeleteArchive"})
        QTest::newRow(name) << name;
}

// Disabled until an archive is listed, and again once it is deleted; a vanished archive is
// not listed either.
void TestItemCommands::menuEntriesWaitForAListedArchive()
{
    QFETCH(QString, action);
    const QString gone = CommandFixture::createArchive(QStringLiteral("Gone"), 1);
    CommandFixture::createArchive(QStringLiteral("Notes"), 1);
    fixture->openWindow();
    auto *entry = fixture->window->findChild<QAction *>(action);
    QVERIFY(entry);
    // Two archives exist at this point, but none has been clicked, and that alone keeps the entry
    // disabled.
    QVERIFY(!entry->isEnabled());

    fixture->click(QStringLiteral("Notes"));
    QVERIFY(entry->isEnabled());
    QVERIFY(QFile::remove(CommandFixture::archivePath(gone)));
    fixture->click(QStringLiteral("Gone"));
    // Clicking an archive whose file is gone takes back what the click on "Notes" had enabled.
    QVERIFY(!entry->isEnabled());
    // Listed again, so that the deletion below has an archive to act on and the entry goes from
    // enabled to disabled once more.
    fixture->click(QStringLiteral("Notes"));
    // Into the trash, or for good where the trash refuses it.
    fixture->answers = QStringList{UserPrompt::yes, UserPrompt::yes};
    QVERIFY(fixture->trigger(QStringLiteral("actionDeleteArchive")));
    // "Gone" keeps its row although its file is missing; the deletion took "Notes" away and
    // nothing else.
    QCOMPARE(fixture->archiveNames(), QStringList{"Gone"});
    QVERIFY(!entry->isEnabled());
}

void TestItemCommands::addFileSizeLimit()
{
    const QString big = sources->filePath(QStringLiteral("big.bin"));
    QFile file(big);
    // Resizing gives the file its length, one byte above the limit, without writing that much
    // data.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(ItemStore::maxFileSize + 1));
    file.close();
    openNotes(1);
    const QString rowBefore = fixture->archiveRowText(QStringLiteral("Notes"));
    fixture->answers = QStringList{big};

    QVERIFY(fixture->trigger(QStringLiteral("actionAddFile")));

    QCOMPARE(fixture->prompts(), QStringList{"critical 文件: 文件太大，无法添加到保险箱"});
    QCOMPARE(fixture->itemNames(), QStringList{"item1.txt"});
    // The archive's row carries its figures, so an unchanged text shows that the refused file left
    // no trace there.
    QCOMPARE(fixture->archiveRowText(QStringLiteral("Notes")), rowBefore);
}

void TestItemCommands::addFileRefusedByArchive()
{
    const QString archive = openNotes(1);
    // Comes after openNotes(), whose own item has to go into the same table before inserts are
    // refused.
    fixture->refuse(archive, QStringLiteral("insert"), QStringLiteral("ItemLists"));
    const QString source = sources->filePath(QStringLiteral("a.txt"));
    QVERIFY(QFile(source).open(QIODevice::WriteOnly));
    fixture->answers = QStringList{source};

    QVERIFY(fixture->trigger(QStringLiteral("actionAddFile")));

    QCOMPARE(fixture->prompts(), QStringList{"critical 添加文件: 文件添加失败！"});
    // No row may appear for an item that the archive did not take.
    QCOMPARE(fixture->itemNames(), QStringList{"item1.txt"});
}

void TestItemCommands::otherKindsGoToTheDesktop_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("word-processor") << "report.docx";
    QTest::newRow("spreadsheet") << "sums.xlsx";
    QTest::newRow("other") << "archive.zip";
}

// Exported under the item's own name into the temporary folder and handed to the desktop;
// a second opening writes the copy anew.
void TestItemCommands::otherKindsGoToTheDesktop()
{
    QFETCH(QString, name);
    const QString source = sources->filePath(name);
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The name is part of the content, so the copies compared below are not empty and differ
    // between the data rows.
    file.write("content of " + name.toUtf8());
    file.close();
    openNotes(0);
    fixture->answers = QStringList{source};
    QVERIFY(fixture->trigger(QStringLiteral("actionAddFile")));
    QCOMPARE(fixture->itemNames(), QStringList{name});
    DesktopCatcher desktop;
    // Set before the first opening, so the files reach the catcher and no program on the desktop
    // is started. cleanup() takes it back.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    const QString exported = fixture->exports.path() + QLatin1Char('/') + name;
    const QStringList dialogsBefore = fixture->dialogs.seen();

    fixture->view()->openFileItem(0);
    QCOMPARE(readFile(exported), readFile(source));
    // The exported copy is replaced by an empty file, so the second comparison holds only if
    // opening the item again writes the content anew.
    QFile::remove(exported);
    QVERIFY(QFile(exported).open(QIODevice::WriteOnly));
    const QPoint onRow =
        fixture->itemList()->visualRect(fixture->itemList()->viewIndex(0)).center();
    // A double click is played as a click followed by the double-click event. Together they must
    // open the item once: with the direct call above that makes the two addresses expected below.
    QTest::mouseClick(fixture->itemList()->viewport(), Qt::LeftButton, Qt::NoModifier, onRow);
    QTest::mouseDClick(fixture->itemList()->viewport(), Qt::LeftButton, Qt::NoModifier, onRow);

    QCOMPARE(readFile(exported), readFile(source));
    const QUrl url = QUrl::fromLocalFile(exported);
    QCOMPARE(desktop.urls, QList<QUrl>({url, url}));
    // Neither opening brought up a viewer of the program itself.
    QCOMPARE(fixture->dialogs.seen(), dialogsBefore);
}

void TestItemCommands::editedTextRefreshesRows()
{
    const QString archive = openNotes(2);
    // Gives the archive a time that cannot come from this run; the click after it lists the
    // archive again with that time in place. The last check then shows that saving the text
    // replaced it in the row.
    fixture->runSql(archive,
                    QStringLiteral("update archivesInfo set LastTime='2011-02-03 04:05:06'"));
    fixture->click(QStringLiteral("Notes"));
    const QString longer(3000, QLatin1Char('x'));
    QString title;
    fixture->dialogs.on("TextViewDialog", [&](QDialog *dialog) {
        title = dialog->windowTitle();
        dialog->findChild<QTextEdit *>()->setPlainText(longer);
        clickButton(dialog, "tbOK");
        return dialog->result();
    });
    fixture->answers = QStringList{UserPrompt::yes};

    // Row 1 is "item2.txt" with id 2, which is why the stored text is read with text(2) and the
    // record with index 1.
    fixture->view()->openFileItem(1);

    QCOMPARE(title, QStringLiteral("item2.txt - Notes"));
    QCOMPARE(ItemStore(CommandFixture::archivePath(archive), key()).text(2), longer);
    QCOMPARE(fixture->itemRecord(1).size(), qint64(3000));
    // 3000 bytes are 2.9 times 1024, and the text shows whole units with the rest cut off: "2k".
    QCOMPARE(fixture->itemList()->viewIndex(1).data(ItemModel::SizeTextRole).toString(),
             QStringLiteral("大小：2k"));
    QVERIFY(!fixture->archiveRowText(QStringLiteral("Notes")).contains("2011-02-03"));
}

void TestItemCommands::editedPasswordEntryRenamesRow()
{
    const QString archive = CommandFixture::createArchive(QStringLiteral("Notes"));
    // Added through the store because the items made by createArchive() are plain texts. The
    // content is empty, so the editor opens on an entry without a password.
    ItemStore(CommandFixture::archivePath(archive), key())
        .addText(QString(), QStringLiteral("bank.pass"), QString());
    fixture->openWindow();
    fixture->click(QStringLiteral("Notes"));
    QString title;
    fixture->dialogs.on("PasswordViewDialog", [&](QDialog *dialog) {
        title = dialog->windowTitle();
        // The title is typed without a suffix; the item must still end up as "savings.pass".
        dialog->findChild<QLineEdit *>(QStringLiteral("linetitle"))->setText("savings");
        dialog->findChild<QLineEdit *>(QStringLiteral("linePass"))->setText("secret");
        clickButton(dialog, "tbOK");
        return dialog->result();
    });
    fixture->answers = QStringList{UserPrompt::yes};

    fixture->view()->openFileItem(0);

    QCOMPARE(title, QStringLiteral("bank.pass - Notes"));
    QCOMPARE(fixture->itemNames(), QStringList{"savings.pass"});
    // The displayed text is checked beside the record, since the view paints from the model's
    // data.
    QCOMPARE(fixture->itemList()->viewIndex(0).data().toString(), QStringLiteral("savings.pass"));
    // The entry started out empty, so a size above zero means that the password was stored along
    // with the new name.
    QVERIFY(fixture->itemRecord(0).size() > 0);
}

// The status bar says when the clipboard will be cleared; the guard, which the program ends
// with after its window, clears it.
void TestItemCommands::copiedPasswordAnnouncedAndClearedAtClose()
{
    const QString archive = CommandFixture::createArchive(QStringLiteral("Notes"));
    // The content is given in its stored form, the password between two [pass] marks and the title
    // after them. Copying must yield the part between the marks alone.
    ItemStore(CommandFixture::archivePath(archive), key())
        .addText(QStringLiteral("[pass]s3cret[pass]bank"), QStringLiteral("bank.pass"), QString());
    MainWindow *window = fixture->openWindow();
    // The notice reaches the status bar through this connection, so it has to stand before the
    // password is copied.
    connect(fixture->clipboardGuard.get(), &ClipboardGuard::notice, window,
            &MainWindow::showNotice);
    fixture->click(QStringLiteral("Notes"));

    fixture->itemList()->copyPassword(0);

    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("s3cret"));
    const QString notice = window->findChild<QLabel *>(QStringLiteral("noticeLabel"))->text();
    // Compared up to the place where the time begins, as that differs from run to run.
    QVERIFY2(notice.startsWith(QStringLiteral("密码已复制到剪贴板，将于 ")), qPrintable(notice));
    // The notice stands beside the status bar's two labels, not over them.
    QVERIFY(window->findChild<QLabel *>(QStringLiteral("countLabel"))->isVisible());
    QVERIFY(window->findChild<QLabel *>(QStringLiteral("statusLabel"))->isVisible());
    window->close();
    // Waits until the window is really gone, which need not be the case when close() returns. The
    // guard is ended after it, in the order the program keeps.
    QTRY_VERIFY(!fixture->window);
    fixture->clipboardGuard.reset();
    // The password must not outlive the guard on the clipboard.
    QVERIFY(QApplication::clipboard()->text().isEmpty());
}

void TestItemCommands::photoDeletedInViewerLeavesList()
{
    const QString picture = sources->filePath(QStringLiteral("photo.png"));
    QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(picture));
    openNotes(1);
    fixture->answers = QStringList{picture};
    // Added through the menu so that it is a picture item; it becomes row 1, behind the text item.
    QVERIFY(fixture->trigger(QStringLiteral("actionAddImage")));
    QCOMPARE(fixture->statusText(), QStringLiteral("[Notes]包含文件2个"));
    fixture->dialogs.on("ImageViewDialog", [](QDialog *dialog) {
        clickButton(dialog, "tbDel");
        return dialog->result();
    });
    // A new answer for the question the viewer asks before it deletes; the earlier one was the
    // picture's path.
    fixture->answers = QStringList{UserPrompt::yes};

    fixture->view()->openFileItem(1);

    // The deletion was made in the viewer, yet the item list, the status bar and the archive's row
    // all have to follow.
    QCOMPARE(fixture->itemNames(), QStringList{"item1.txt"});
    QCOMPARE(fixture->statusText(), QStringLiteral("[Notes]包含文件1个"));
    QVERIFY(fixture->archiveRowText(QStringLiteral("Notes")).startsWith("Notes  (1个文件)"));
}

void TestItemCommands::deleteItem_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<QString>("error");

    QTest::newRow("yes") << UserPrompt::yes << false << QStringList{"item1.txt", "item3.txt"}
                         << QString();
    // An empty answer declines the question, so everything stays and no error is reported.
    QTest::newRow("no") << QString() << false << QStringList{"item1.txt", "item2.txt", "item3.txt"}
                        << QString();
    // The user agrees but the archive does not: the row may go only after the deletion succeeded,
    // so all three names remain.
    QTest::newRow("refused by the archive")
        << UserPrompt::yes << true << QStringList{"item1.txt", "item2.txt", "item3.txt"}
        << QStringLiteral("critical 删除文档: 文档删除失败！");
}

void TestItemCommands::deleteItem()
{
    QFETCH(QString, answer);
    QFETCH(bool, refused);
    QFETCH(QStringList, remaining);
    QFETCH(QString, error);
    const QString archive = openNotes(3);
    // After openNotes(), so the archive is already filled and listed when its deletes start to
    // fail.
    if (refused)
        fixture->refuse(archive, QStringLiteral("delete"), QStringLiteral("ItemLists"));
    const QString rowBefore = fixture->archiveRowText(QStringLiteral("Notes"));
    fixture->answers = QStringList{answer};

    // The delete button is painted by the delegate and is no widget, so it is hit by clicking at
    // its place within the row. Row 1 is "item2.txt".
    const QRect row = fixture->itemList()->visualRect(fixture->itemList()->viewIndex(1));
    QTest::mouseClick(fixture->itemList()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      ItemDelegate::deleteButtonRect(row).center());

    QStringList expectedPrompts{"question 删除文档: 是否要删除文档[item2.txt]？"};
    if (!error.isEmpty())
        expectedPrompts.append(error);
    QCOMPARE(fixture->prompts(), expectedPrompts);
    QCOMPARE(fixture->itemNames(), remaining);
    QCOMPARE(fixture->statusText(), QStringLiteral("[Notes]包含文件%1个").arg(remaining.size()));
    // Asks the file and not the window: no text for item 2 means that it was deleted, leaving 2
    // items; otherwise there are still 3.
    const int stored =
        ItemStore(CommandFixture::archivePath(archive), key()).text(2).isEmpty() ? 2 : 3;
    QCOMPARE(stored, remaining.size());
    // When nothing was deleted the archive's row must keep its exact text, time and size included.
    if (remaining.size() == 3)
        QCOMPARE(fixture->archiveRowText(QStringLiteral("Notes")), rowBefore);
    else
        QVERIFY(fixture->archiveRowText(QStringLiteral("Notes")).startsWith("Notes  (2个文件)"));
}

// A change made through the archive's store by something other than the list (a viewer left
// open, the check-up, the import) reaches the rows as announced, without listing again.
void TestItemCommands::itemListFollowsChangesMadeElsewhere()
{
    const QString archive = openNotes(3);
    // A new listing would reset the model, so a count of zero below shows that the changes were
    // applied to the rows in place.
    QSignalSpy relisted(fixture->itemList()->items(), &QAbstractItemModel::modelReset);
    // The store is taken from the catalogue and not made anew for the file: the window hears of
    // changes made through this one.
    const std::shared_ptr<ItemStore> store = fixture->catalogue.store(archive);

    // The new item's id is noted from the store and not assumed.
    const int added =
        store->addText(QStringLiteral("new"), QStringLiteral("new.txt"), QString())->itemId();
    // The ids stay fixed while rows move: 1 is renamed, 3 gets a new text and 2 is removed, so
    // afterwards row 1 holds item 3 and row 2 the added one.
    QVERIFY(store->rename(1, QStringLiteral("first.txt")));
    QVERIFY(store->updateText(3, QString(4096, QLatin1Char('z'))));
    QVERIFY(store->remove(2));

    QCOMPARE(relisted.count(), 0);
    QCOMPARE(fixture->itemNames(), QStringList({"first.txt", "item3.txt", "new.txt"}));
    QCOMPARE(fixture->itemRecord(2).itemId(), added);
    QCOMPARE(fixture->itemRecord(1).size(), qint64(4096));
    QCOMPARE(fixture->itemRecord(1).lastTime(), store->record(3)->lastTime());
    QCOMPARE(fixture->statusText(), QStringLiteral("[Notes]包含文件3个"));
    const ArchiveRecordPtr record = fixture->archiveRecord(QStringLiteral("Notes"));
    QCOMPARE(record->itemCount(), 3);
    // The record's size is that of the archive's file on disk, not the sum of its items.
    QCOMPARE(record->size(), QFileInfo(CommandFixture::archivePath(archive)).size());
    QCOMPARE(record->lastTime(), store->summary()->lastTime);
}

// Qt Test finds the test functions through the class declaration, so the one defined further down
// is run as well.
QTEST_MAIN(TestItemCommands)
#include "tst_itemcommands.moc"

// An arrow key moves the archive list's current row without listing that archive: a change to
// the listed archive shows in its own row and record, and the other row keeps its figures.
void TestItemCommands::changeRefreshesListedArchiveNotCurrentRow()
{
    // Made before "Notes" and expected right above it in the list, where one press of the Up key
    // leads.
    const QString other = CommandFixture::createArchive(QStringLiteral("Other"), 5);
    openNotes(3);
    const QString otherBefore = fixture->archiveRowText(QStringLiteral("Other"));
    const ArchiveRecordPtr otherRecord = fixture->archiveRecord(QStringLiteral("Other"));
    // Size and count are kept as plain values, because the record is shared and would show a wrong
    // update on both sides of a later comparison.
    const qint64 otherSize = otherRecord->size();
    QCOMPARE(otherRecord->itemCount(), 5);
    // The key is sent to the list itself, so it moves the current row there as a user's key press
    // would.
    fixture->archiveList()->setFocus();
    QTest::keyClick(fixture->archiveList(), Qt::Key_Up);
    // Confirms the situation the test is about: the current row is "Other" while the status bar
    // still names "Notes" as the listed archive.
    QCOMPARE(fixture->archiveList()->currentIndex(),
             fixture->archiveEntry(QStringLiteral("Other")));
    QCOMPARE(fixture->statusText(), QStringLiteral("[Notes]包含文件3个"));
    fixture->answers = QStringList{UserPrompt::yes};

    // Row 0 of the item list belongs to "Notes", so that archive has to lose the item, whatever
    // the current row is.
    fixture->view()->deleteFileItem(0);

    QCOMPARE(fixture->itemNames(), QStringList({"item2.txt", "item3.txt"}));
    QVERIFY(fixture->archiveRowText(QStringLiteral("Notes")).startsWith("Notes  (2个文件)"));
    // Had the change been booked on the current row, "Other" would now show the figures of
    // "Notes", or a count of 4 instead of 5.
    QCOMPARE(fixture->archiveRowText(QStringLiteral("Other")), otherBefore);
    QCOMPARE(otherRecord->itemCount(), 5);
    QCOMPARE(otherRecord->size(), otherSize);
    QVERIFY(QFileInfo::exists(CommandFixture::archivePath(other)));
}
