// The main window as a whole: its state when built, its menus, filling the archive list,
// the status bar and what its destruction leaves behind.

#include "ArchiveDelegate.h"
#include "ArchiveFormat.h"
#include "ArchiveListView.h"
#include "ArchiveModel.h"
#include "ClipboardGuard.h"
#include "DialogScript.h"
#include "ExportFolder.h"
#include "ItemListView.h"
#include "ItemModel.h"
#include "KindIcons.h"
#include "MainWindow.h"
#include "Settings.h"
#include "StorageFolders.h"
#include "TestFolders.h"
#include "UrlRecorder.h"
#include "VaultCatalogue.h"
#include "VaultScanBox.h"
#include "WindowProbe.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

using namespace WindowProbe;

namespace {
// Builds real main windows on a freshly reset vault and checks them from outside, through their
// widgets, actions, signals and files. The vault, the catalogue opened with this key and the
// dialog script are renewed for each test, while the clipboard guard and the export folder last as
// long as the test object. Some tests only construct the window, which leaves it hidden; the
// others go through openWindow(), which also shows it and lists the vault. Rows reach the archive
// list by way of the catalogue, either from a scan of files on disk or from records appended in
// memory.
const QString kKey = QStringLiteral("Tx4hW");

// The default key is the one init() gives the catalogue; another key makes an archive the scan
// leaves out. A failing QVERIFY returns from this helper only, so the calling test is marked as
// failed but runs on.
void createArchive(const QString &fileName, const QString &name, const QString &key = kKey)
{
    QDir().mkpath(StorageFolders::vaultFolder());
    QVERIFY(ArchiveFormat::create(vaultFile(fileName), key, name, QStringLiteral("document")));
}

// The record exists in memory only, with no file in the vault behind it. Tests append such records
// after openWindow() has done its scan.
ArchiveRecordPtr record(const QString &fileName, const QString &name)
{
    auto result = ArchiveRecordPtr::create();
    result->setFileName(fileName);
    result->setName(name);
    return result;
}

// The parent folder must exist already, since opening a QFile creates the file but no folders. The
// content is written out and the file closed when the QFile goes out of scope.
void writeFile(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("exported");
}
} // namespace

// Receives the URLs the program hands to the desktop, instead of a browser.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startsHiddenWithEmptyStatusBar();
    void menus_data();
    void menus();
    void toolBarButtonsShowNamedActions_data();
    void toolBarButtonsShowNamedActions();
    void syncShortcutAsksForPairing();
    void helpOpensTheHelpPage();
    void passphraseActions_data();
    void passphraseActions();
    void fillFromTheCatalogue();
    void fillWithRescanListsTheVault();
    void rowsShowWholeBesideTheScrollBar();
    void statusBarWithoutSelectionIgnoresItemRows();
    void shutdownClearsTheTemporaryFolder();
    void startClearsExportsLeftByACrash();

private:
    // Returns the same window that the member holds, so the caller must not delete it.
    MainWindow *openWindow();

    std::unique_ptr<VaultCatalogue> catalogue;
    ClipboardGuard clipboardGuard;
    // Not renewed by init(): each window is built on this same object, and it outlives them all.
    ExportFolder exports{StorageFolders::exportRoot()};
    std::unique_ptr<DialogScript> dialogs;
    // Turns null by itself when the window is destroyed. The window deletes itself on closing, so
    // a plain pointer would dangle after close().
    QPointer<MainWindow> window;
};

// Qt Test calls this before each test function, and again for each data row. The folders are reset
// before the catalogue is built on the vault folder.
void TestMainWindow::init()
{
    TestFolders::resetVaultAndTemp();
    catalogue = std::make_unique<VaultCatalogue>(StorageFolders::vaultFolder(), kKey);
    dialogs = std::make_unique<DialogScript>();
}

// Runs after a failed test too. The window goes before the catalogue it shows; if it has already
// closed and deleted itself, the pointer is null and the delete does nothing.
void TestMainWindow::cleanup()
{
    delete window;
    dialogs.reset();
    catalogue.reset();
}

// A window as its first pairing leaves it: shown, vault scanned with the archive key.
MainWindow *TestMainWindow::openWindow()
{
    window = new MainWindow(*catalogue, clipboardGuard, exports);
    window->show();
    // The scan puts the archives in the catalogue, and relist() then brings them to the window, so
    // the two calls must stay in this order.
    VaultScanBox::scan(*catalogue);
    catalogue->relist();
    return window;
}

void TestMainWindow::startsHiddenWithEmptyStatusBar()
{
    window = new MainWindow(*catalogue, clipboardGuard, exports);
    QVERIFY(!window->isVisible());
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
    // Before any listing the text is 文件夹0个; once the catalogue has been listed, the tests expect
    // the longer form, 共有文件夹0个.
    QCOMPARE(labelText(window, "countLabel"), QStringLiteral("文件夹0个"));
    QCOMPARE(labelText(window, "statusLabel"), QStringLiteral("没有打开文件夹"));
    QCOMPARE(archiveList(window)->parentWidget(),
             window->findChild<QWidget *>(QStringLiteral("frameArchives")));
    QCOMPARE(window->findChild<ItemListView *>(QStringLiteral("itemList"))->parentWidget(),
             window->findChild<QWidget *>(QStringLiteral("frameItems")));
}

// The two lists run in step: each entry has its icon at the same position, and a separator is "-"
// with an empty icon path. An entry added to one list needs its partner in the other.
void TestMainWindow::menus_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("icons");

    QTest::newRow("add") << "tbAddFile"
                         << QStringList{"添加密码", "添加文本", "-", "添加图片", "添加文件"}
                         << QStringList{KindIcons::fileKindIcon(ItemKind::PasswordEntry),
                                        KindIcons::fileKindIcon(ItemKind::PlainText), "",
                                        KindIcons::fileKindIcon(ItemKind::Image),
                                        KindIcons::fileKindIcon(ItemKind::OtherFile)};
    QTest::newRow("tools") << "tbOptions"
                           << QStringList{"帮助", "-",         "压缩文件夹", "-", "删除文件夹",
                                          "-",    "导入密码…", "密码体检",   "-", "设置主密码"}
                           << QStringList{":/image/help.png",
                                          "",
                                          ":/image/compress.png",
                                          "",
                                          ":/image/delete.png",
                                          "",
                                          ":/image/add.png",
                                          ":/image/check.png",
                                          "",
                                          ":/image/password.png"};
}

void TestMainWindow::menus()
{
    QFETCH(QString, button);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, icons);

    window = new MainWindow(*catalogue, clipboardGuard, exports);
    QMenu *menu = window->findChild<QToolButton *>(button)->menu();
    QVERIFY(menu);
    // The window, not the tool button, owns the menu.
    QCOMPARE(menu->parent(), window.data());
    QStringList shownEntries;
    QList<QImage> shownIcons;
    QList<QImage> expectedIcons;
    for (QAction *action : menu->actions()) {
        // QMenu::actions() returns hidden actions as well, so they are skipped to compare only
        // what the user would see.
        if (!action->isVisible())
            continue;
        shownEntries.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        // QIcon has no equality operator, so both sides are drawn at 16 by 16 pixels and compared
        // as images. A separator's missing icon gives a null image, equal to the one from the
        // empty path.
        shownIcons.append(action->icon().pixmap(16, 16).toImage());
    }
    for (const QString &icon : icons)
        expectedIcons.append(QIcon(icon).pixmap(16, 16).toImage());
    QCOMPARE(shownEntries, entries);
    QCOMPARE(shownIcons, expectedIcons);
}

// The first two columns are object names used to look up the widgets; the third is the text the
// user reads.
void TestMainWindow::toolBarButtonsShowNamedActions_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("text");
    QTest::newRow("sync") << "tbSync"
                          << "actionSync"
                          << "手机端同步";
    QTest::newRow("new archive") << "tbAddArchive"
                                 << "actionNewArchive"
                                 << "添加文件夹";
    QTest::newRow("rename archive") << "tbRename"
                                    << "actionRenameArchive"
                                    << "文件夹重命名";
    QTest::newRow("add menu") << "tbAddFile"
                              << "actionAddMenu"
                              << "添加文件";
    QTest::newRow("tools menu") << "tbOptions"
                                << "actionToolsMenu"
                                << "工具";
}

void TestMainWindow::toolBarButtonsShowNamedActions()
{
    QFETCH(QString, button);
    QFETCH(QString, action);
    QFETCH(QString, text);
    window = new MainWindow(*catalogue, clipboardGuard, exports);

    const auto *named = window->findChild<QAction *>(action);
    QVERIFY(named);
    // Compares pointers: the button must carry this very action, not another one with the same
    // text.
    QCOMPARE(window->findChild<QToolButton *>(button)->defaultAction(), named);
    QCOMPARE(named->text(), text);
    // A shortcut works only through a widget its action has been added to, so the window itself
    // must list the action. The cast is needed because the list holds non-const pointers.
    QVERIFY(window->actions().contains(const_cast<QAction *>(named)));
    QVERIFY(!named->shortcut().isEmpty());
}

void TestMainWindow::syncShortcutAsksForPairing()
{
    openWindow();
    window->activateWindow();
    // Shortcuts answer only in the active window, and activation arrives through the event loop,
    // so the key must not be sent before this wait ends.
    QVERIFY(QTest::qWaitForWindowActive(window.data()));
    QSignalSpy asked(window.data(), &MainWindow::pairingRequested);
    // Read from the action rather than written out here, so the test holds whichever keys are
    // assigned.
    const QKeySequence shortcut =
        window->findChild<QAction *>(QStringLiteral("actionSync"))->shortcut();

    QTest::keySequence(window.data(), shortcut);

    QCOMPARE(asked.count(), 1);
}

void TestMainWindow::helpOpensTheHelpPage()
{
    // Must exist before the action is triggered, or the URL would go to the real desktop.
    UrlRecorder recorder(QStringLiteral("http"));
    window = new MainWindow(*catalogue, clipboardGuard, exports);
    window->findChild<QAction *>(QStringLiteral("actionHelp"))->trigger();

    QCOMPARE(recorder.opened, QList<QUrl>{QUrl(Settings::helpUrl())});
}

void TestMainWindow::passphraseActions_data()
{
    QTest::addColumn<bool>("passphraseSet");
    QTest::newRow("no passphrase") << false;
    QTest::newRow("passphrase") << true;
}

// Each entry asks for its command; Ctrl+L locks only what a passphrase protects.
void TestMainWindow::passphraseActions()
{
    QFETCH(bool, passphraseSet);
    openWindow();
    // Without a passphrase only the "set" action is visible; with one, it is hidden and "change",
    // "remove" and "lock" are visible.
    window->showPassphraseActions(passphraseSet);
    QSignalSpy setRequests(window.data(), &MainWindow::setPassphraseRequested);
    QSignalSpy changeRequests(window.data(), &MainWindow::changePassphraseRequested);
    QSignalSpy removeRequests(window.data(), &MainWindow::removePassphraseRequested);
    QSignalSpy lockRequests(window.data(), &MainWindow::lockRequested);
    const auto action = [this](const char *name) {
        return window->findChild<QAction *>(QLatin1String(name));
    };
    QCOMPARE(action("actionSetPassphrase")->isVisible(), !passphraseSet);
    QCOMPARE(action("actionChangePassphrase")->isVisible(), passphraseSet);
    QCOMPARE(action("actionRemovePassphrase")->isVisible(), passphraseSet);
    QCOMPARE(action("actionLock")->isVisible(), passphraseSet);

    // trigger() works on hidden actions too, so each of these three requests is expected once in
    // both rows, whatever is visible.
    action("actionSetPassphrase")->trigger();
    action("actionChangePassphrase")->trigger();
    action("actionRemovePassphrase")->trigger();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Locking goes through the real shortcut instead, because Qt ignores the shortcut of a hidden
    // action. Without a passphrase the counts are therefore 1, 1, 1 and 0; with one, all four are
    // 1.
    QTest::keyClick(window, Qt::Key_L, Qt::ControlModifier);

    QCOMPARE(setRequests.count(), 1);
    QCOMPARE(changeRequests.count(), 1);
    QCOMPARE(removeRequests.count(), 1);
    QCOMPARE(lockRequests.count(), passphraseSet ? 1 : 0);
}

void TestMainWindow::fillFromTheCatalogue()
{
    openWindow();
    // The order C, A, B is sorted neither by name nor by file name, so a list that sorted its rows
    // would be noticed.
    const QList<ArchiveRecordPtr> records = {record(QStringLiteral("c.dat"), QStringLiteral("C")),
                                             record(QStringLiteral("a.dat"), QStringLiteral("A")),
                                             record(QStringLiteral("b.dat"), QStringLiteral("B"))};
    for (const ArchiveRecordPtr &each : records)
        catalogue->appendPcArchive(each);
    // The rows are there as soon as the records are appended; the relist() that follows must
    // neither double nor reorder them.
    QCOMPARE(archiveRowNames(window), QStringList({"C", "A", "B"}));

    catalogue->relist();

    QCOMPARE(archiveRowNames(window), QStringList({"C", "A", "B"}));
    ArchiveListView *archives = archiveList(window);
    for (int i = 0; i < archives->model()->rowCount(); ++i) {
        QCOMPARE(archives->sizeHintForRow(i), 90);
        // Shared pointers compare by address, so the model must hand out the same record objects,
        // not equal copies.
        QCOMPARE(archives->archives()->record(i), records.at(i));
    }
    QCOMPARE(labelText(window, "countLabel"), QStringLiteral("共有文件夹3个"));
}

// Enough archives for the list to need its scroll bar at the window's first size.
void TestMainWindow::rowsShowWholeBesideTheScrollBar()
{
    openWindow();
    // At 90 pixels a row, 12 archives need 1080 pixels of height.
    for (int i = 0; i < 12; ++i) {
        const ArchiveRecordPtr each =
            record(QStringLiteral("%1.dat").arg(i), QStringLiteral("Notes"));
        each->setLastTime(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 59)));
        each->setSize(123456789);
        catalogue->appendPcArchive(each);
    }
    catalogue->relist();
    ArchiveListView *archives = archiveList(window);
    // The scroll bar appears only once the layout has run in the event loop. Measuring earlier
    // would give the rows the full width and miss the case under test.
    QTRY_VERIFY(archives->verticalScrollBar()->isVisible());

    for (int i = 0; i < archives->model()->rowCount(); ++i) {
        const QModelIndex index = archives->model()->index(i, 0);
        // The row's width here is what the scroll bar leaves free. A text shortened to fit it
        // would differ from the model's full text; position 1 is the size and position 2 the time.
        const QStringList shown =
            ArchiveDelegate::shownTexts(index, archives->visualRect(index).width());
        QCOMPARE(shown.at(1), index.data(ArchiveModel::SizeTextRole).toString());
        QCOMPARE(shown.at(2), index.data(ArchiveModel::TimeTextRole).toString());
    }
}

void TestMainWindow::fillWithRescanListsTheVault()
{
    openWindow();
    // Made after openWindow(), so its scan cannot have found them and only the second one lists
    // them. b.dat is created before A.dat, yet A.dat must come first in the list.
    createArchive(QStringLiteral("b.dat"), QStringLiteral("second"));
    createArchive(QStringLiteral("A.dat"), QStringLiteral("first"));
    createArchive(QStringLiteral("c.dat"), QStringLiteral("other key"), QStringLiteral("zzzzz"));
    // A folder with an archive's file name must not be taken for an archive. Of the four entries
    // in the vault, this one and the archive with the other key drop out, which leaves a count of
    // 2.
    QDir().mkpath(vaultFile(QStringLiteral("folder.dat")));

    VaultScanBox::scan(*catalogue);
    catalogue->relist();

    QCOMPARE(archiveRowNames(window), QStringList({"first", "second"}));
    QCOMPARE(labelText(window, "countLabel"), QStringLiteral("共有文件夹2个"));
}

void TestMainWindow::statusBarWithoutSelectionIgnoresItemRows()
{
    openWindow();
    // Four item rows exist although no archive is selected; the status must still say that no
    // folder is open, not count them.
    for (int i = 0; i < 4; ++i)
        items(window)->append({ItemRecord(), nullptr});

    window->updateStatusBar();

    QCOMPARE(labelText(window, "statusLabel"), QStringLiteral("没有打开文件夹"));
    QCOMPARE(labelText(window, "countLabel"), QStringLiteral("共有文件夹0个"));
}

// The window's exports go at shutdown; the files in the temporary folder that the program did
// not make stay, hidden ones too.
void TestMainWindow::shutdownClearsTheTemporaryFolder()
{
    const QDir temp(StorageFolders::exportRoot());
    openWindow();
    QFile exportFile;
    const QString exported = exports.createFile(exportFile, QStringLiteral("report.docx"));
    // Windows refuses to remove a file that is still open, so the handle is closed before the
    // window goes.
    exportFile.close();
    const QString runFolder = QFileInfo(exported).path();
    QVERIFY(temp.mkpath(QStringLiteral("kept")));
    writeFile(temp.filePath(QStringLiteral("notes.docx")));
    writeFile(temp.filePath(QStringLiteral(".hidden")));
    writeFile(temp.filePath(QStringLiteral("kept/inner.txt")));

    window->close();
    // close() only schedules the deletion; the event loop carries it out and the pointer turns
    // null. The exports object is still alive here, so the clearing is due to the window's end and
    // not to that object's destruction.
    QTRY_VERIFY(!window);

    QVERIFY(!QFileInfo::exists(exported));
    QVERIFY(!QFileInfo::exists(runFolder));
    // The entries come sorted by name. QDir::Hidden is needed for .hidden to be listed where a
    // leading dot hides a file; the listing does not go into subfolders, hence the separate check
    // of inner.txt.
    QCOMPARE(temp.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({".hidden", "kept", "notes.docx"}));
    QVERIFY(QFile::exists(temp.filePath(QStringLiteral("kept/inner.txt"))));
}

// A program that crashed never ran its shutdown: its decrypted exports go at the next start,
// but a copy of the program that is still running keeps its own.
void TestMainWindow::startClearsExportsLeftByACrash()
{
    const QDir temp(StorageFolders::exportRoot());
    // Made by hand, so no living ExportFolder stands behind it, as after a crash.
    const QString crashed = temp.filePath(QStringLiteral("run-x1y2z3"));
    QVERIFY(QDir().mkpath(crashed));
    writeFile(crashed + QStringLiteral("/passwords.xlsx"));
    // Stands for the second running copy and has to live until the checks below. Its export is
    // closed, so what must protect the file is the living ExportFolder, not an open handle.
    ExportFolder otherCopy(temp.path());
    QFile exportFile;
    const QString othersExport = otherCopy.createFile(exportFile, QStringLiteral("open.txt"));
    exportFile.close();

    // Constructing the window is enough: by the time it exists the leftover folder must be gone,
    // without the window being shown.
    window = new MainWindow(*catalogue, clipboardGuard, exports);

    QVERIFY(!QFileInfo::exists(crashed));
    QVERIFY(QFileInfo::exists(othersExport));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
