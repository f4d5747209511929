// The archive commands of the main window over real archives: the tool-bar menus, creating,
// renaming, deleting and compacting archives, with their questions and messages.

#include "AddedItem.h"
#include "ArchiveListView.h"
#include "ArchiveVersions.h"
#include "ArchiveView.h"
#include "CommandFixture.h"
#include "HeldFile.h"
#include "ItemStore.h"
#include "MainWindow.h"
#include "RowMenuDriver.h"
#include "Settings.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "StorageFolders.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>

namespace {
using Command = std::function<void(MainWindow *)>;

// The command of the window's view of the vault.
Command viewCommand(void (ArchiveView::*slot)())
{
    // Looks the view up when the command runs, not when the data row is built, because the data
    // functions run before any window exists.
    return [slot](MainWindow *window) { (window->findChild<ArchiveView *>()->*slot)(); };
}

QString key()
{
    return Settings::defaultArchiveKey();
}

QVariant storedNameAt(const QString &path)
{
    // Reads the name straight from the file, past the window and its catalogue. An archive that
    // does not open, a failed query and an empty table all give an invalid QVariant, which differs
    // from any name a test compares it with.
    SqliteDatabase database;
    if (!database.open(path, key()))
        return QVariant();
    SqliteWrapper wrapper(&database);
    return wrapper.execute(QStringLiteral("select archivesname from archivesInfo")) &&
                   wrapper.next()
               ? wrapper.value(0)
               : QVariant();
}

QVariant storedName(const QString &fileName)
{
    return storedNameAt(CommandFixture::archivePath(fileName));
}

ArchiveVersions vaultVersions()
{
    return ArchiveVersions();
}

// Keeps the archive and replaces it as an upload does: a copy with one more item, and the
// given name, renamed over it.
bool keepAndReplace(const QString &fileName, const QString &newName)
{
    const QString path = CommandFixture::archivePath(fileName);
    const QString incoming = CommandFixture::archivePath(QStringLiteral("incoming.dat"));
    // The steps stop at the first failure, and their order matters: the version is kept while the
    // path still holds the old archive. The last step uses std::rename because it replaces an
    // existing file, which QFile::rename refuses to do. It also takes incoming.dat away, so a
    // second call can copy to that name again.
    return vaultVersions().keep(fileName) && QFile::copy(path, incoming) &&
           addedItemId(
               ItemStore(incoming, key())
                   .addText(QStringLiteral("added"), QStringLiteral("added.txt"), QString())) > 0 &&
           ItemStore(incoming, key()).setArchiveName(newName) &&
           std::rename(QFile::encodeName(incoming).constData(),
                       QFile::encodeName(path).constData()) == 0;
}

// The item count of each kept version of the archive, newest first; -1 where it does not open.
QList<int> versionItemCounts(const QString &fileName)
{
    // The counts come from opening each version under the key, so a test sees which content a
    // version holds and not just that a file is there.
    QList<int> counts;
    for (const ArchiveVersions::Version &version : vaultVersions().list(fileName)) {
        ArchiveRecord record;
        counts << (VaultCatalogue::loadArchiveWithKey(version.path, key(), record)
                       ? record.itemCount()
                       : -1);
    }
    return counts;
}
} // namespace
// Lets QtTest store a Command in a data column and QFETCH it again. It has to stand outside the
// unnamed namespace, as the macro specialises a Qt template.
Q_DECLARE_METATYPE(Command)

class TestArchiveCommands : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls init() before and cleanup() after each test function, and for each of its data
    // rows, so no row sees the archives' window, the answers or the prompts of the row before.
    void init();
    void cleanup();

    void menusOpenUnderTheirButtons_data();
    void menusOpenUnderTheirButtons();
    void commandsNeedSelection_data();
    void commandsNeedSelection();
    void rowMenuActsOnItsArchiveWithNothingListed_data();
    void rowMenuActsOnItsArchiveWithNothingListed();
    void newArchiveOpensAfterDeletion();
    void cancelledNewArchiveChangesNothing();
    void rename_data();
    void rename();
    void deleteArchive_data();
    void deleteArchive();
    void deleteOfVanishedFileKeepsRow();
    void deleteRemovesTheSelectedRowOnly();
    void compress_data();
    void compress();
    void restoreVersion_data();
    void restoreVersion();
    void restoreWithoutVersions_data();
    void restoreWithoutVersions();

private:
    // Opens the window over "Notes" (3 items) and "Other" and clicks Notes; Notes' file name.
    QString openWithNotesSelected();

    // Held by pointer so that each run can build and destroy its own.
    std::unique_ptr<CommandFixture> fixture;
};

void TestArchiveCommands::init()
{
    // The user's data folder as a desktop has it, with an empty trash to come.
    QDir dataFolder(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")));
    // removeRecursively() takes the folder itself away too, so it is made again; the test of a
    // missing data folder removes it once more.
    QVERIFY(dataFolder.removeRecursively() && dataFolder.mkpath(QStringLiteral(".")));
    fixture = std::make_unique<CommandFixture>();
}

void TestArchiveCommands::cleanup()
{
    // The old fixture has to go before init() builds the next one. Assigning over a living one
    // would construct the new fixture first and then destroy the old, whose DialogScript would
    // take out the driver that the new one had just installed.
    fixture.reset();
}

QString TestArchiveCommands::openWithNotesSelected()
{
    // The archives are made before the window opens, so they are in the vault when it lists them.
    // "Other" is there to show that a command leaves the archives it was not meant for alone.
    const QString notes = CommandFixture::createArchive(QStringLiteral("Notes"), 3);
    CommandFixture::createArchive(QStringLiteral("Other"), 1);
    fixture->openWindow();
    fixture->click(QStringLiteral("Notes"));
    return notes;
}

void TestArchiveCommands::menusOpenUnderTheirButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<Command>("command");

    QTest::newRow("add menu") << "tbAddFile" << Command(&MainWindow::popAddMenu);
    QTest::newRow("tools menu") << "tbOptions" << Command(&MainWindow::popOptionMenu);
    // The third row goes through a real click on the button, while the first two call the window's
    // slots directly; all are held to the same menu and place.
    QTest::newRow("add button body") << "tbAddFile" << Command([](MainWindow *window) {
        window->findChild<QToolButton *>(QStringLiteral("tbAddFile"))->click();
    });
}

// Below the button by its position inside the tool-bar frame, taken as a window position.
void TestArchiveCommands::menusOpenUnderTheirButtons()
{
    QFETCH(QString, button);
    QFETCH(Command, command);
    MainWindow *window = fixture->openWindow();
    // Narrow enough for both menus to fit on the screen where they are asked for.
    window->setGeometry(0, 0, 520, 400);
    QToolButton *tool = window->findChild<QToolButton *>(button);
    QPoint shownAt;
    QWidget *shown = nullptr;
    // The timer is set before the command because the checks follow the command at once: it has to
    // fire while the command is still showing its menu. Closing the popup there is what lets the
    // command return. The position is read first, while the menu is still shown.
    QTimer::singleShot(0, [&] {
        shown = QApplication::activePopupWidget();
        if (shown) {
            shownAt = shown->pos();
            shown->close();
        }
    });

    command(window);

    QCOMPARE(shown, static_cast<QWidget *>(tool->menu()));
    // The button's x and y count from its frame but are mapped as if they counted from the window.
    // A button at (100, 5) in its frame with a height of 40 gives the window position (103, 48).
    QCOMPARE(shownAt, window->mapToGlobal(QPoint(tool->x() + 3, tool->y() + tool->height() + 3)));
}

void TestArchiveCommands::commandsNeedSelection_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("title");

    // Each command has its own title but shares the text of the message, so the test adds that
    // text itself.
    QTest::newRow("rename") << viewCommand(&ArchiveView::renameArchive) << "重命名";
    QTest::newRow("delete") << viewCommand(&ArchiveView::deleteArchive) << "删除文件夹";
    QTest::newRow("compress") << viewCommand(&ArchiveView::compressArchive) << "压缩文件夹";
    QTest::newRow("restore") << viewCommand(&ArchiveView::restoreArchiveVersion) << "恢复旧版本";
}

void TestArchiveCommands::commandsNeedSelection()
{
    QFETCH(Command, command);
    QFETCH(QString, title);
    CommandFixture::createArchive(QStringLiteral("Notes"), 1);
    fixture->openWindow();
    // Makes the row current without clicking it. The commands have to treat this as no selection,
    // as only the click opens an archive.
    fixture->archiveList()->setCurrentIndex(fixture->archiveEntry(QStringLiteral("Notes")));
    // Opening the window may have run dialogs of its own, so the list is compared with this state
    // and not with an empty one.
    const QStringList dialogsBefore = fixture->dialogs.seen();

    command(fixture->window);

    QCOMPARE(fixture->prompts(), QStringList{"critical " + title + ": 请首先选择一个文件夹"});
    QCOMPARE(fixture->archiveNames(), QStringList{"Notes"});
    QCOMPARE(fixture->dialogs.seen(), dialogsBefore);
}

void TestArchiveCommands::rowMenuActsOnItsArchiveWithNothingListed_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("lastPrompt");

    // The answers are used up in order. The export row needs two: yes to the question, then the
    // path for the file dialog. An empty lastPrompt means that the row checks no message.
    const QString yes = UserPrompt::yes;
    const QString csv = StorageFolders::exportRoot() + QStringLiteral("/other.csv");
    QTest::newRow("rename") << "重命名" << QStringList() << QStringList{"Notes", "Renamed"}
                            << QString();
    QTest::newRow("delete") << "删除" << QStringList{yes} << QStringList{"Notes"}
                            << "question 删除文件夹: 是否要将文件夹 [Other] 移到回收站？\n"
                               "需要时可以从回收站中恢复。";
    QTest::newRow("compress") << "压缩文件夹" << QStringList{yes} << QStringList{"Notes", "Other"}
                              << "information 压缩: 压缩文件夹成功完成！";
    QTest::newRow("restore") << "恢复旧版本" << QStringList() << QStringList{"Notes", "Other"}
                             << "information 恢复旧版本: 该文件夹没有旧版本。";
    QTest::newRow("export") << "导出密码…" << QStringList{yes, csv} << QStringList{"Notes", "Other"}
                            << "information 导出密码: 导出了 0 条密码到“" + csv +
                                   "”。这个文件没有加密，用完后请删除它。";
}

// A row's menu acts on the archive of its row, also when no archive is listed: the command
// does not ask to choose one first, and the other archive stays as it was.
void TestArchiveCommands::rowMenuActsOnItsArchiveWithNothingListed()
{
    QFETCH(QString, entry);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, names);
    QFETCH(QString, lastPrompt);
    const QString notes = CommandFixture::createArchive(QStringLiteral("Notes"), 3);
    const QString other = CommandFixture::createArchive(QStringLiteral("Other"), 1);
    // The export row writes its CSV file into this folder, so the folder has to be there first.
    QVERIFY(QDir().mkpath(StorageFolders::exportRoot()));
    fixture->openWindow();
    const QString notesRow = fixture->archiveRowText(QStringLiteral("Notes"));
    // Installed for each data row, but it only comes into play where the entry runs this dialog;
    // the rename row expects "Renamed" from it.
    fixture->dialogs.on("ChangeNameDialog", [](QDialog *dialog) {
        dialog->findChild<QLineEdit *>()->setText(QStringLiteral("Renamed"));
        return int(QDialog::Accepted);
    });
    fixture->answers = answers;

    fixture->openArchiveMenu(QStringLiteral("Other"), entry);

    // Waits, as the command may still be at work when the menu has closed. Where the names are not
    // meant to change this passes at once, and the wait for the last prompt below does the
    // holding.
    QTRY_COMPARE(fixture->archiveNames(), names);
    if (!lastPrompt.isEmpty())
        QTRY_COMPARE(fixture->prompts().value(fixture->prompts().size() - 1), lastPrompt);
    // Looks through all the prompts, not just the last, because a request to choose an archive
    // could have come earlier.
    QVERIFY(!fixture->prompts().join('|').contains(QStringLiteral("请首先选择一个文件夹")));
    // Acting on a row must not open its archive as a side effect.
    QCOMPARE(fixture->statusText(), QStringLiteral("没有打开文件夹"));
    QCOMPARE(fixture->archiveRowText(QStringLiteral("Notes")), notesRow);
    QCOMPARE(storedName(notes), QVariant(QStringLiteral("Notes")));
    if (names.contains(QStringLiteral("Renamed")))
        QCOMPARE(storedName(other), QVariant(QStringLiteral("Renamed")));
    // Only the delete row leaves a single name, so only there must the file be gone. The rename
    // row keeps two names and the same file name, since the new name is stored inside the archive.
    QCOMPARE(QFileInfo::exists(CommandFixture::archivePath(other)), names.size() == 2);
}

// A new archive is made under the catalogue's key, so it opens when clicked, even right
// after another archive was deleted (which clears the selection and its key).
void TestArchiveCommands::newArchiveOpensAfterDeletion()
{
    openWithNotesSelected();
    fixture->answers = QStringList{UserPrompt::yes};
    // The deletion comes first so that the new archive is made with nothing selected. A key taken
    // from the selection would be missing at this point.
    QVERIFY(fixture->trigger(QStringLiteral("actionDeleteArchive")));
    QCOMPARE(fixture->archiveNames(), QStringList{"Other"});
    fixture->dialogs.on("NewArchiveDialog", [](QDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("edArchiveName"))->setText("Photos");
        dialog->findChild<QRadioButton *>(QStringLiteral("rbPhoto"))->setChecked(true);
        // Clicking the button runs the dialog's own check and accept code. The dialog was never
        // executed, so its result is read afterwards and handed back as exec() would have returned
        // it.
        dialog->findChild<QPushButton *>(QStringLiteral("pbOK"))->click();
        return dialog->result();
    });

    fixture->window->findChild<QToolButton *>(QStringLiteral("tbAddArchive"))->click();

    // Checked before the new archive is clicked: it is listed but neither selected nor open.
    QCOMPARE(fixture->archiveNames(), QStringList({"Other", "Photos"}));
    const QModelIndex entry = fixture->archiveEntry(QStringLiteral("Photos"));
    QCOMPARE(fixture->archiveList()->sizeHintForRow(entry.row()), 90);
    QVERIFY(!fixture->archiveList()->selectionModel()->isSelected(entry));
    const ArchiveRecordPtr record = fixture->archiveRecord(QStringLiteral("Photos"));
    QCOMPARE(record->type(), ArchiveKind::Photo);
    QCOMPARE(record->image(), QStringLiteral("photo"));
    QCOMPARE(record->needSyn(), 1);
    QVERIFY(fixture->catalogue.pcArchives().contains(record));
    // The row shows the new file's own figures.
    const qint64 size = QFileInfo(CommandFixture::archivePath(record->fileName())).size();
    QVERIFY(size > 0);
    // The division drops the remainder, so files of 20480 and 21000 bytes both show as 20k. Only
    // the start of the text is compared, which leaves out the time after the second "|".
    QVERIFY(fixture->archiveRowText(QStringLiteral("Photos"))
                .startsWith(QStringLiteral("Photos  (0个文件)|大小：%1k").arg(size / 1024)));
    QCOMPARE(fixture->statusText(), QStringLiteral("没有打开文件夹"));

    // The click has to open the file with the key it was made under; the status text shows that it
    // did, with no items.
    fixture->click(QStringLiteral("Photos"));
    QCOMPARE(fixture->statusText(), QStringLiteral("[Photos]包含文件0个"));
    QCOMPARE(storedName(record->fileName()), QVariant(QStringLiteral("Photos")));
}

void TestArchiveCommands::cancelledNewArchiveChangesNothing()
{
    openWithNotesSelected();
    // The folder's file names are compared as a whole, so a file left behind by a cancelled
    // creation would show.
    const QStringList filesBefore = QDir(StorageFolders::vaultFolder()).entryList(QDir::Files);

    // No handler is set for the dialog, so the DialogScript rejects it, which is the cancel.
    QVERIFY(fixture->trigger(QStringLiteral("actionNewArchive")));

    QCOMPARE(fixture->dialogs.count("NewArchiveDialog"), 1);
    QCOMPARE(fixture->archiveNames(), QStringList({"Notes", "Other"}));
    QCOMPARE(QDir(StorageFolders::vaultFolder()).entryList(QDir::Files), filesBefore);
    QCOMPARE(fixture->statusText(), QStringLiteral("[Notes]包含文件3个"));
}

void TestArchiveCommands::rename_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("refused");
    // The name expected in the file and also in the list, so the two cannot drift apart unnoticed.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("expectedPrompts");

    QTest::newRow("accepted") << true << false << "Diary" << QStringList();
    QTest::newRow("cancelled") << false << false << "Notes" << QStringList();
    QTest::newRow("refused by the archive")
        << true << true << "Notes" << QStringList{"critical 重命名: 文件夹重命名失败！"};
}

void TestArchiveCommands::rename()
{
    QFETCH(bool, accept);
    QFETCH(bool, refused);
    QFETCH(QString, stored);
    QFETCH(QStringList, expectedPrompts);
    const QString notes = openWithNotesSelected();
    // Set up after the window has read the archive, so that only the renaming meets the refusal.
    if (refused)
        fixture->refuse(notes, QStringLiteral("update"), QStringLiteral("archivesInfo"));
    const QString rowBefore = fixture->archiveRowText(QStringLiteral("Notes"));
    QString offered;
    fixture->dialogs.on("ChangeNameDialog", [&](QDialog *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>();
        offered = edit->text();
        // The text is changed in the cancelled row too, which shows that a rejected dialog's text
        // is not used.
        edit->setText(QStringLiteral("Diary"));
        return int(accept ? QDialog::Accepted : QDialog::Rejected);
    });

    fixture->window->findChild<QToolButton *>(QStringLiteral("tbRename"))->click();

    // The dialog has to start with the current name, read before the handler overwrote it.
    QCOMPARE(offered, QStringLiteral("Notes"));
    QCOMPARE(storedName(notes), QVariant(stored));
    QCOMPARE(fixture->prompts(), expectedPrompts);
    // The renamed archive keeps its place as the first row.
    QCOMPARE(fixture->archiveNames(), QStringList({stored, "Other"}));
    if (stored == QLatin1String("Notes"))
        QCOMPARE(fixture->archiveRowText(QStringLiteral("Notes")), rowBefore);
    // The selection keeps its name until the archive is clicked again.
    QCOMPARE(fixture->statusText(), QStringLiteral("[Notes]包含文件3个"));
}

void TestArchiveCommands::deleteArchive_data()
{
    // The state of the desktop's trash: "usable" leaves it as init() made it, "blocked" and
    // "missing" leave no trash, and "refusing" has one that cannot take files.
    QTest::addColumn<QString>("trash");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("undeletable");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<QStringList>("expectedPrompts");

    // Which question comes first depends on whether there is a trash. The third text is asked only
    // after the trash was agreed to and then failed, so it follows the first.
    const QString toTrash = QStringLiteral(
        "question 删除文件夹: 是否要将文件夹 [Notes] 移到回收站？\n需要时可以从回收站中恢复。");
    const QString forGood = QStringLiteral(
        "question 删除文件夹: 是否要删除文件夹 [Notes]？\n删除后该文件夹的所有文件都将丢失！");
    const QString refused =
        QStringLiteral("question 删除文件夹: 无法将文件夹移到回收站。\n是否要删除文件夹 [Notes]？\n"
                       "删除后该文件夹的所有文件都将丢失！");
    const QString yes = UserPrompt::yes;
    QTest::newRow("to the trash") << "usable" << QStringList{yes} << false << QStringList{"Other"}
                                  << QStringList{toTrash};
    QTest::newRow("no") << "usable" << QStringList{} << false << QStringList{"Notes", "Other"}
                        << QStringList{toTrash};
    QTest::newRow("no trash, removed for good")
        << "blocked" << QStringList{yes} << false << QStringList{"Other"} << QStringList{forGood};
    QTest::newRow("no data folder, removed for good")
        << "missing" << QStringList{yes} << false << QStringList{"Other"} << QStringList{forGood};
    QTest::newRow("no trash, kept") << "blocked" << QStringList{} << false
                                    << QStringList{"Notes", "Other"} << QStringList{forGood};
    QTest::newRow("no trash, file cannot be removed")
        << "blocked" << QStringList{yes} << true << QStringList{"Notes", "Other"}
        << QStringList{forGood, "critical 删除文件夹: 文件夹删除失败！"};
    QTest::newRow("trash refuses the file, removed for good")
        << "refusing" << QStringList{yes, yes} << false << QStringList{"Other"}
        << QStringList{toTrash, refused};
    // One yes agrees to the trash; the second question finds no answer left and takes the default
    // no, so the archive stays.
    QTest::newRow("trash refuses the file, kept")
        << "refusing" << QStringList{yes} << false << QStringList{"Notes", "Other"}
        << QStringList{toTrash, refused};
}

// The desktop's trash is the one under XDG_DATA_HOME, on the same device as the vault (see
// tests/app/CMakeLists.txt). A plain file in its place, or no data folder at all, leaves the
// desktop without a trash; a plain file in place of its "files" folder makes it refuse.
void TestArchiveCommands::deleteArchive()
{
    QFETCH(QString, trash);
    QFETCH(QStringList, answers);
    QFETCH(bool, undeletable);
    QFETCH(QStringList, remaining);
    QFETCH(QStringList, expectedPrompts);
    const QString dataFolder = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    const QString trashFolder = dataFolder + "/Trash";
    if (trash == QLatin1String("missing"))
        QVERIFY(QDir(dataFolder).removeRecursively());
    if (trash == QLatin1String("blocked")) {
        // The blocker closes at the end of this block and leaves an empty file of that name, where
        // no folder can then be made.
        QFile blocker(trashFolder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    if (trash == QLatin1String("refusing")) {
        // The trash is there, but its folder for files cannot be made.
        QVERIFY(QDir().mkpath(trashFolder));
        QFile blocker(trashFolder + "/files");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    const QString notes = openWithNotesSelected();
    const QString path = CommandFixture::archivePath(notes);
    if (undeletable) {
        // Something the program cannot remove has taken the archive's place.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inner")));
    }
    fixture->answers = answers;
    // Set up while the path still leads to the file; after a deletion there would be no name left
    // to find it by.
    const HeldFile listed(path);

    QVERIFY(fixture->trigger(QStringLiteral("actionDeleteArchive")));

    QCOMPARE(fixture->prompts(), expectedPrompts);
    QCOMPARE(fixture->archiveNames(), remaining);
    // Nor does the catalogue, which a phone's list is compared with, hold a deleted archive.
    QCOMPARE(fixture->catalogue.indexOfArchive(notes) >= 0, remaining.contains("Notes"));
    // True only where the first question gets no. The row "trash refuses the file, kept" has one
    // yes in its answers and so does not count as cancelled, although its archive stays.
    const bool cancelled = answers.isEmpty();
    // In the row with the undeletable file it is the folder put in its place that still exists.
    QCOMPARE(QFileInfo::exists(path), remaining.contains("Notes"));
    const bool trashed = trash == QLatin1String("usable") && !cancelled;
    // A desktop trash keeps the file under "files" and a description of the same name with
    // ".trashinfo" under "info"; both have to be there, or neither.
    QCOMPARE(QFileInfo::exists(trashFolder + "/files/" + notes), trashed);
    QCOMPARE(QFileInfo::exists(trashFolder + "/info/" + notes + ".trashinfo"), trashed);
    // A deleted archive is not kept open, in the trash or without a name.
    if (!remaining.contains("Notes"))
        QVERIFY(!listed.isHeld());
    if (trashed) // the archive itself, still open to its key
        QCOMPARE(storedNameAt(trashFolder + "/files/" + notes), QVariant("Notes"));
    // Nothing went to a makeshift trash in the working folder instead.
    QVERIFY(!QFileInfo::exists(QStringLiteral("files")));
    // A first yes closes the archive even when the deletion then fails or is given up. For "no
    // trash, file cannot be removed" the list keeps two archives, yet no items are shown and the
    // status says that none is open.
    QCOMPARE(fixture->itemCount(), cancelled ? 3 : 0);
    QCOMPARE(fixture->statusText(),
             cancelled ? QStringLiteral("[Notes]包含文件3个") : QStringLiteral("没有打开文件夹"));
    QCOMPARE(fixture->window->findChild<QLabel *>(QStringLiteral("countLabel"))->text(),
             QStringLiteral("共有文件夹%1个").arg(remaining.size()));
}

void TestArchiveCommands::deleteOfVanishedFileKeepsRow()
{
    const QString notes = openWithNotesSelected();
    // Gone after the check that an archive is selected, before the deletion itself.
    UserPrompt::setResponder([&](const UserPrompt::Request &request) {
        // This responder replaces the fixture's own, so it has to record the request itself for
        // prompts() to show it.
        fixture->requests.append(request);
        QFile::remove(CommandFixture::archivePath(notes));
        return UserPrompt::yes;
    });

    QVERIFY(fixture->trigger(QStringLiteral("actionDeleteArchive")));

    // The one prompt is the question; no message follows it.
    QCOMPARE(fixture->prompts().size(), 1);
    // The row stays although its file is gone, while the items and the selection are cleared.
    QCOMPARE(fixture->archiveNames(), QStringList({"Notes", "Other"}));
    QCOMPARE(fixture->itemCount(), 0);
    QCOMPARE(fixture->statusText(), QStringLiteral("没有打开文件夹"));
}

// The archive deleted is the selected one, wherever its row stands in the list.
void TestArchiveCommands::deleteRemovesTheSelectedRowOnly()
{
    CommandFixture::createArchive(QStringLiteral("First"), 1);
    // The archive stands between two others, so removing the first or the last row by mistake
    // would leave different names.
    const QString middle = CommandFixture::createArchive(QStringLiteral("Middle"), 2);
    CommandFixture::createArchive(QStringLiteral("Last"), 1);
    fixture->openWindow();
    fixture->click(QStringLiteral("Middle"));
    fixture->answers = QStringList{UserPrompt::yes};

    QVERIFY(fixture->trigger(QStringLiteral("actionDeleteArchive")));

    QCOMPARE(fixture->archiveNames(), QStringList({"First", "Last"}));
    QVERIFY(!QFileInfo::exists(CommandFixture::archivePath(middle)));
    QCOMPARE(fixture->statusText(), QStringLiteral("没有打开文件夹"));
}

void TestArchiveCommands::compress_data()
{
    QTest::addColumn<QString>("answer");
    // Whether a second connection is reading the archive while the command runs.
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("yes") << UserPrompt::yes << false
                         << QStringList{"information 压缩: 压缩文件夹成功完成！"};
    QTest::newRow("no") << QString() << false << QStringList();
    QTest::newRow("archive busy elsewhere")
        << UserPrompt::yes << true << QStringList{"critical 压缩: 压缩文件夹失败！"};
}

void TestArchiveCommands::compress()
{
    QFETCH(QString, answer);
    QFETCH(bool, busy);
    QFETCH(QStringList, messages);
    const QString notes = openWithNotesSelected();
    const QString path = CommandFixture::archivePath(notes);
    ItemStore(path, key()).addText(QString(300000, QLatin1Char('x')), "big.txt", "");
    // The archive was made with three items, so the added one is number 4. Removing it leaves its
    // pages unused inside the file, which SQLite does not shorten by itself; that is the space the
    // compaction can win back.
    ItemStore(path, key()).remove(4);
    // A fixed time in the past makes it visible whether the compaction gives the row a new one.
    fixture->runSql(notes,
                    QStringLiteral("update archivesInfo set LastTime='2011-02-03 04:05:06'"));
    // The file was changed without the window's part, so the catalogue takes it in again before
    // the row's text is noted for comparison.
    fixture->catalogue.adoptArchive(notes);
    const QString rowBefore = fixture->archiveRowText(QStringLiteral("Notes"));
    const qint64 sizeBefore = QFileInfo(path).size();
    // Another program still reading the archive keeps its file from being rewritten.
    SqliteDatabase reader;
    // Declared after the reader it points to, so that it is destroyed before it.
    std::unique_ptr<SqliteWrapper> reading;
    if (busy) {
        QVERIFY(reader.open(path, key()));
        reading = std::make_unique<SqliteWrapper>(&reader);
        // Stops at the first of three rows. The unfinished select keeps its read lock on the file
        // until the wrapper goes at the end of the test.
        QVERIFY(reading->execute(QStringLiteral("select ItemID from ItemLists")) &&
                reading->next());
    }
    fixture->answers = QStringList{answer};

    QVERIFY(fixture->trigger(QStringLiteral("actionCompressArchive")));

    QStringList expectedPrompts{"question 压缩文件夹: 是否要压缩文件夹 [Notes]？\n"
                                "压缩该文件夹可能需要较长时间！"};
    // The question comes first in each row; a no ends it there, without a message.
    QCOMPARE(fixture->prompts(), expectedPrompts + messages);
    const bool compacted = !answer.isEmpty() && !busy;
    // For "no" and for the busy archive the file must not have become smaller.
    QCOMPARE(QFileInfo(path).size() < sizeBefore, compacted);
    const ArchiveRecordPtr record = fixture->archiveRecord(QStringLiteral("Notes"));
    if (compacted) {
        // The record has to be brought up to the new size, not just the file.
        QCOMPARE(record->size(), QFileInfo(path).size());
        QVERIFY(!fixture->archiveRowText(QStringLiteral("Notes")).contains("2011-02-03"));
    } else {
        QCOMPARE(fixture->archiveRowText(QStringLiteral("Notes")), rowBefore);
    }
}

void TestArchiveCommands::restoreVersion_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<int>("items");
    // Item counts, newest version first, with -1 for the file that does not open.
    QTest::addColumn<QList<int>>("versionsAfter");

    // The oldest version is chosen: keeping the replaced archive must not prune it.
    QTest::newRow("oldest put back") << true << "Notes" << 3 << QList<int>{5, 4, -1};
    // Cancelling leaves the archive with 5 items and its versions with 4 and 3. Putting the oldest
    // back takes the 3 out of the versions and adds the replaced 5 at the front.
    QTest::newRow("cancelled") << false << "Diary" << 5 << QList<int>{4, 3, -1};
}

// Two uploads replaced the archive (the second one renaming it); the oldest version, from
// before both, is put back through the row's menu.
void TestArchiveCommands::restoreVersion()
{
    QFETCH(bool, accept);
    QFETCH(QString, shownName);
    QFETCH(int, items);
    QFETCH(QList<int>, versionsAfter);
    const QString notes = CommandFixture::createArchive(QStringLiteral("Notes"), 3);
    // The archive starts with 3 items. This call keeps that version and leaves 4 items; the next
    // keeps the one with 4 and leaves 5 under the name "Diary".
    QVERIFY(keepAndReplace(notes, QStringLiteral("Notes")));
    QVERIFY(keepAndReplace(notes, QStringLiteral("Diary")));
    // chopped(4) cuts off ".dat" before the time and a new ".dat" are added. The time in the year
    // 2000 puts this file last in the list.
    const QString unreadable = StorageFolders::vaultFolder() + QLatin1Char('/') +
                               ArchiveVersions::folderName + QLatin1Char('/') + notes.chopped(4) +
                               QStringLiteral(".20000101T000000000.dat");
    QFile garbage(unreadable);
    QVERIFY(garbage.open(QIODevice::WriteOnly) && garbage.write(QByteArray(4096, 'x')) == 4096);
    // Closing writes the buffered bytes out before the window or the dialog reads the file.
    garbage.close();
    fixture->openWindow();
    fixture->click(QStringLiteral("Diary"));
    QStringList rows;
    QList<bool> choosable;
    // The rows are copied while the dialog is there and checked after the command, when the
    // handler has returned.
    fixture->dialogs.on("RestoreVersionDialog", [&](QDialog *dialog) {
        auto *list = dialog->findChild<QListWidget *>(QStringLiteral("listVersions"));
        for (int i = 0; i < list->count(); ++i) {
            rows << list->item(i)->text();
            choosable << list->item(i)->flags().testFlag(Qt::ItemIsSelectable);
        }
        // Row 0 is the version with 4 items, row 1 the oldest readable one with 3, and row 2 the
        // garbage.
        list->setCurrentRow(1);
        if (!accept)
            return int(QDialog::Rejected);
        dialog->findChild<QPushButton *>(QStringLiteral("pbRestore"))->click();
        return dialog->result();
    });

    fixture->openArchiveMenu(QStringLiteral("Diary"), QStringLiteral("恢复旧版本"));

    // The menu's command may run later, from the event loop. The handler runs within the event
    // processing of this wait, so it has returned by the time the count is seen as 1.
    QTRY_COMPARE(fixture->dialogs.count("RestoreVersionDialog"), 1);
    QCOMPARE(rows.size(), 3);
    const QString time = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  ");
    const QStringList ends{"（4个文件）", "（3个文件）", "（无法读取）"};
    // The pattern has to match the whole row, such as "2024-05-06 07:08:09  （4个文件）", so extra text
    // before or after it fails too.
    for (int i = 0; i < rows.size(); ++i)
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(time + ends.at(i)))
                     .match(rows.at(i))
                     .hasMatch(),
                 qPrintable(rows.at(i)));
    // A version that cannot be read is listed but cannot be chosen.
    QCOMPARE(choosable, (QList<bool>{true, true, false}));
    QCOMPARE(fixture->prompts(), QStringList());
    // The name is stored in the archive, so putting the old version back also undoes the renaming.
    QCOMPARE(storedName(notes), QVariant(shownName));
    QCOMPARE(versionItemCounts(notes), versionsAfter);
    QCOMPARE(fixture->archiveNames(), QStringList{shownName});
    QVERIFY(fixture->archiveRowText(shownName).startsWith(
        shownName + QStringLiteral("  (%1个文件)").arg(items)));
    // The open archive's items have to follow the file that was put back, without another click.
    QCOMPARE(fixture->itemCount(), items);
    QCOMPARE(fixture->statusText(), QStringLiteral("[%1]包含文件%2个").arg(shownName).arg(items));
}

void TestArchiveCommands::restoreWithoutVersions_data()
{
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QString>("prompt");
    // The message for the link names the folder, so its path is built here just as the test builds
    // it.
    const QString folder =
        StorageFolders::vaultFolder() + QLatin1Char('/') + ArchiveVersions::folderName;
    QTest::newRow("none kept") << false << "information 恢复旧版本: 该文件夹没有旧版本。";
    QTest::newRow("versions folder is a link")
        << true
        << QStringLiteral("critical 恢复旧版本: 旧版本文件夹 %1 不能使用：它是一个符号链接。")
               .arg(folder);
}

// A versions folder that leads elsewhere is not read: what lies there is no version of ours.
void TestArchiveCommands::restoreWithoutVersions()
{
    QFETCH(bool, linked);
    QFETCH(QString, prompt);
    const QString notes = openWithNotesSelected();
    if (linked) {
        const QString elsewhere = StorageFolders::exportRoot() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        // A real archive under a name shaped like a version's lies behind the link. If the link
        // were followed, there would be something to offer, and the dialog would run.
        QVERIFY(QFile::copy(CommandFixture::archivePath(notes),
                            elsewhere + QLatin1Char('/') + notes +
                                QStringLiteral(".20240101T000000000Z.dat")));
        QVERIFY(QFile::link(elsewhere, StorageFolders::vaultFolder() + QLatin1Char('/') +
                                           ArchiveVersions::folderName));
    }

    // Notes is selected here, so the message cannot be the one that asks to choose an archive.
    fixture->view()->restoreArchiveVersion();

    QCOMPARE(fixture->prompts(), QStringList{prompt});
    QCOMPARE(fixture->dialogs.count("RestoreVersionDialog"), 0);
}

QTEST_MAIN(TestArchiveCommands)
#include "tst_archivecommands.moc"
