// The archive list tells the truth about the vault: after whatever changes the catalogue (a
// scan, a lock and unlock, a passphrase set, a version restored) or an archive (items added,
// renamed, edited in a viewer, deleted or imported, an archive created, renamed or compacted),
// each vault file has one row, with the figures the file holds now, the archive listed before
// is listed again, and the item list holds what the listed archive's file holds.

#include "AddedItem.h"
#include "ArchiveListView.h"
#include "ArchiveModel.h"
#include "ArchiveRecord.h"
#include "ArchiveVersions.h"
#include "ArchiveView.h"
#include "CommandFixture.h"
#include "DialogScript.h"
#include "ItemListView.h"
#include "ItemModel.h"
#include "ItemStore.h"
#include "KeyDerivation.h"
#include "MainWindow.h"
#include "PassphraseCommands.h"
#include "RowMenuDriver.h"
#include "Settings.h"
#include "StorageFolders.h"
#include "SyncRun.h"
#include "SyncRunWatch.h"
#include "UserPrompt.h"
#include "VaultLock.h"
#include "VaultScanBox.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

namespace {
// Typed both when the passphrase is set and when the vault is unlocked, so the two steps have to
// share this one string.
const QString passphrase = QStringLiteral("Lantern-orbit-Quartz-1947");

// A dialog without a line edit of this object name is left as it is. The mismatch then shows in
// the step that follows, not here.
void fill(QDialog *dialog, const char *field, const QString &text)
{
    if (auto *edit = dialog->findChild<QLineEdit *>(QLatin1String(field)))
        edit->setText(text);
}

// Precondition: the dialog owns a QToolButton with this object name, because the result of
// findChild is used directly.
void click(QDialog *dialog, const char *button)
{
    dialog->findChild<QToolButton *>(QLatin1String(button))->click();
}

// What a row shows of an archive: its name, item count, size and time.
QString rowFigures(const ArchiveRecord &record)
{
    // Rows are compared as text, so two archives agree when these four figures agree. Qt::ISODate
    // carries no milliseconds, which means times are compared to the whole second.
    return QStringLiteral("%1 %2 %3 %4")
        .arg(record.name())
        .arg(record.itemCount())
        .arg(record.size())
        .arg(record.lastTime().toString(Qt::ISODate));
}

// The figures of the archives the vault's files hold, in file name order.
QStringList vaultTruth(const ArchiveKey &key)
{
    // Reads the files themselves through new ItemStore objects and not through the catalogue, so a
    // stale catalogue can't agree with itself. The order matters, since the list is later compared
    // element by element with shownRows().
    QStringList truth;
    const QDir vault(StorageFolders::vaultFolder());
    for (const QString &file :
         vault.entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name)) {
        ArchiveRecord record;
        // A file that can't be read with this key adds no entry. The test's check on the number of
        // entries is what reveals such a file.
        if (ItemStore(vault.filePath(file), key).readArchiveRecord(record)) {
            // The size compared is the length of the file on disk at this moment, whatever the
            // record read from the archive says.
            record.setSize(QFileInfo(vault.filePath(file)).size());
            truth << rowFigures(record);
        }
    }
    return truth;
}

QString itemFigures(const ItemRecord &record)
{
    // The id is part of the text, so an item replaced by another of the same name, size and time
    // still counts as a difference.
    return QStringLiteral("%1 %2 %3 %4")
        .arg(record.itemId())
        .arg(record.name())
        .arg(record.size())
        .arg(record.lastTime().toString(Qt::ISODate));
}
} // namespace

// Qt Test runs init() and cleanup() around each data row, so every change starts from a new
// fixture with the same two archives. The private helpers each carry out one change;
// listHoldsEachFileOnce() picks one and then compares window and files.
class TestArchiveList : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void listHoldsEachFileOnce_data();
    void listHoldsEachFileOnce();

private:
    // The rows as "name count", in file name order as the catalogue lists them.
    QStringList shownRows() const;
    // The listed archive's items, as its file holds them and as the item list shows them.
    QStringList storedItems() const;
    QStringList shownItems() const;
    void setPassphrase();
    void lockAndUnlock();
    void restoreOlderVersion();
    void replaceBySync();
    void addText();
    void renameItem();
    void deleteItem();
    void editInViewer();
    void importPasswords(bool intoListed);
    void addArchive();
    void renameUnlistedArchive();
    void compress();

    std::unique_ptr<CommandFixture> fixture;
    QString notes;
};

void TestArchiveList::init()
{
    // The flag is kept by Settings and not by the fixture, so it would outlive a row that sets a
    // passphrase. It is cleared before the fixture is built and again in cleanup().
    Settings::setMasterPassphraseSet(false);
    fixture = std::make_unique<CommandFixture>();
    // The counts in the helpers rest on these two items: adding one gives 3, deleting one gives 1,
    // and the third item has row 2. With "Other", the vault starts with two files.
    notes = CommandFixture::createArchive(QStringLiteral("Notes"), 2);
    CommandFixture::createArchive(QStringLiteral("Other"), 1);
}

void TestArchiveList::cleanup()
{
    fixture.reset();
    Settings::setMasterPassphraseSet(false);
}

QStringList TestArchiveList::shownRows() const
{
    QStringList rows;
    QList<ArchiveRecordPtr> records;
    for (const ArchiveRecordPtr &record : fixture->archiveList()->archives()->records())
        records << record;
    // Sorts a local list of pointers, so the model keeps its own order. File name order is needed
    // to match vaultTruth(); the order in which the window shows the rows is not tested.
    std::sort(records.begin(), records.end(),
              [](const auto &a, const auto &b) { return a->fileName() < b->fileName(); });
    for (const ArchiveRecordPtr &record : records)
        rows << rowFigures(*record);
    return rows;
}

QStringList TestArchiveList::storedItems() const
{
    QStringList items;
    // With no archive listed the result is empty, which equals shownItems() when the item list is
    // empty too.
    const ArchiveRecordPtr listed = fixture->view()->selection().record;
    if (!listed)
        return items;
    const QString path = CommandFixture::archivePath(listed->fileName());
    // Opens the file anew with the catalogue's current key, so the items come from disk and not
    // from what the window has loaded.
    for (const ItemRecord &record : ItemStore(path, fixture->catalogue.key()).items())
        items << itemFigures(record);
    // Both item lists are sorted before they are compared, so a different row order passes, while
    // a missing, extra or doubled item does not.
    items.sort();
    return items;
}

QStringList TestArchiveList::shownItems() const
{
    QStringList items;
    for (int row = 0; row < fixture->itemCount(); ++row)
        items << itemFigures(fixture->itemRecord(row));
    items.sort();
    return items;
}

void TestArchiveList::setPassphrase()
{
    PassphraseCommands commands(fixture->catalogue, fixture->window,
                                KeyDerivation::interactiveCost());
    // The handler has to be registered before commands.setPassphrase() runs, as the dialog is
    // answered during that call. The same holds for the answers to the prompts.
    fixture->dialogs.on("PassphraseDialog", [](QDialog *dialog) {
        fill(dialog, "edNew", passphrase);
        fill(dialog, "edRepeat", passphrase);
        dialog->findChild<QPushButton *>(QStringLiteral("pbOK"))->click();
        return dialog->result();
    });
    fixture->answers = QStringList{UserPrompt::yes, UserPrompt::yes};
    commands.setPassphrase();
    // A failing QVERIFY or QCOMPARE leaves just the function it stands in. In a helper like this
    // one the test is marked as failed, but the caller carries on with its next statement.
    QVERIFY(Settings::masterPassphraseSet());
}

void TestArchiveList::lockAndUnlock()
{
    // Unlocking needs a passphrase to ask for, so one is set first, with the same text the unlock
    // handler types.
    setPassphrase();
    SyncRun syncRun;
    SyncRunWatch runOwner(syncRun);
    // Locals are destroyed in reverse order, so the lock goes before the watch and the sync run it
    // was built from.
    VaultLock lock(fixture->catalogue, *fixture->clipboardGuard, fixture->exports, runOwner);
    lock.setWindow(fixture->window);
    fixture->dialogs.on("UnlockDialog", [](QDialog *dialog) {
        fill(dialog, "edPassphrase", passphrase);
        // The button is found by its caption and not by an object name, so a changed caption has
        // to be changed here too.
        DialogScript::pushButton(dialog, QStringLiteral("解锁"))->click();
        return dialog->result();
    });
    lock.lock();
    // Checked straight after lock() returns: by then the unlock dialog must have been shown once
    // and answered, leaving the vault open again.
    QCOMPARE(fixture->dialogs.count("UnlockDialog"), 1);
    QVERIFY(!lock.isLocked());
}

// A version from before an item was added is put back through the row's menu.
void TestArchiveList::restoreOlderVersion()
{
    // The version has to be kept before the item is added. It then holds 2 items while the file
    // holds 3, and restoring it changes the figures that the row must show.
    QVERIFY(ArchiveVersions().keep(notes));
    QVERIFY(addedItemId(fixture->catalogue.store(notes)->addText(
                QStringLiteral("later"), QStringLiteral("later.txt"), QString())) > 0);
    fixture->dialogs.on("RestoreVersionDialog", [](QDialog *dialog) {
        dialog->findChild<QListWidget *>(QStringLiteral("listVersions"))->setCurrentRow(0);
        dialog->findChild<QPushButton *>(QStringLiteral("pbRestore"))->click();
        return dialog->result();
    });
    fixture->answers = QStringList{UserPrompt::yes};
    fixture->openArchiveMenu(QStringLiteral("Notes"), QStringLiteral("恢复旧版本"));
    // QTRY_COMPARE runs the event loop until the count is reached or the time is up, so the dialog
    // may open after openArchiveMenu() has returned.
    QTRY_COMPARE(fixture->dialogs.count("RestoreVersionDialog"), 1);
}

// A phone's upload takes the place of the archive's file, and the window lists the vault again
// once the sync has ended.
void TestArchiveList::replaceBySync()
{
    // Four items and another name, against two items in "Notes", so a row or item list left over
    // from the old file can't match the new one.
    const QString uploaded = CommandFixture::createArchive(QStringLiteral("From the phone"), 4);
    // QFile::rename doesn't overwrite an existing file, so the old one has to go first. Moving the
    // upload, and not copying it, keeps the vault at two files.
    QVERIFY(QFile::remove(CommandFixture::archivePath(notes)));
    QVERIFY(
        QFile::rename(CommandFixture::archivePath(uploaded), CommandFixture::archivePath(notes)));
    VaultScanBox::scan(fixture->catalogue);
    fixture->catalogue.relist();
}

void TestArchiveList::addText()
{
    // Accepts the dialog without typing, so the item gets whatever name the dialog proposes.
    fixture->dialogs.on("ChangeNameDialog", [](QDialog *) { return int(QDialog::Accepted); });
    fixture->dialogs.on("TextViewDialog", [](QDialog *dialog) {
        dialog->findChild<QTextEdit *>()->setPlainText(QStringLiteral("hello"));
        click(dialog, "tbOK");
        return dialog->result();
    });
    fixture->answers = QStringList{UserPrompt::yes};
    QVERIFY(fixture->trigger(QStringLiteral("actionNewText")));
    QCOMPARE(fixture->itemCount(), 3);
}

void TestArchiveList::renameItem()
{
    fixture->dialogs.on("ChangeNameDialog", [](QDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText("renamed");
        return int(QDialog::Accepted);
    });
    fixture->itemList()->renameItem(0);
    // The text typed has no extension, yet the name expected is "renamed.txt": renaming must keep
    // the extension.
    QCOMPARE(fixture->itemRecord(0).name(), QStringLiteral("renamed.txt"));
}

void TestArchiveList::deleteItem()
{
    fixture->answers = QStringList{UserPrompt::yes};
    fixture->view()->deleteFileItem(0);
    QCOMPARE(fixture->itemCount(), 1);
}

void TestArchiveList::editInViewer()
{
    fixture->dialogs.on("TextViewDialog", [](QDialog *dialog) {
        // Plain ASCII makes the size predictable: 5000 letters are stored as 5000 bytes, the
        // figure checked below.
        dialog->findChild<QTextEdit *>()->setPlainText(QString(5000, QLatin1Char('x')));
        click(dialog, "tbOK");
        return dialog->result();
    });
    fixture->answers = QStringList{UserPrompt::yes};
    fixture->view()->openFileItem(1);
    QCOMPARE(fixture->itemRecord(1).size(), qint64(5000));
}

void TestArchiveList::importPasswords(bool intoListed)
{
    fixture->dialogs.on("ImportPreviewDialog", [intoListed](QDialog *dialog) {
        dialog->findChild<QRadioButton *>(intoListed ? "rbSelectedArchive" : "rbNewArchive")
            ->setChecked(true);
        return int(QDialog::Accepted);
    });
    // The answer here is the path of the file to import. IMPORT_SAMPLES must be defined by the
    // build as a string literal, since it is joined to the file name at compile time.
    fixture->answers = QStringList{QStringLiteral(IMPORT_SAMPLES "/bitwarden.csv")};
    QVERIFY(fixture->trigger(QStringLiteral("importPasswordsAction")));
    // The sample yields two items: 2 + 2 = 4 in the listed archive, or 2 in a new one, which must
    // then be the archive listed.
    QCOMPARE(fixture->itemCount(), intoListed ? 4 : 2);
}

void TestArchiveList::addArchive()
{
    fixture->dialogs.on("NewArchiveDialog", [](QDialog *dialog) {
        dialog->findChild<QPushButton *>(QStringLiteral("pbOK"))->click();
        return dialog->result();
    });
    QVERIFY(fixture->trigger(QStringLiteral("actionNewArchive")));
    QCOMPARE(fixture->archiveNames().size(), 3);
}

// Through the row's menu, while another archive is listed.
void TestArchiveList::renameUnlistedArchive()
{
    fixture->dialogs.on("ChangeNameDialog", [](QDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText("Renamed");
        return int(QDialog::Accepted);
    });
    fixture->openArchiveMenu(QStringLiteral("Other"), QStringLiteral("重命名"));
    // Waits for the row to appear under its new name. "Notes" stays listed meanwhile, so the final
    // comparison of items also shows whether renaming another archive disturbed the item list.
    QTRY_VERIFY(fixture->archiveEntry(QStringLiteral("Renamed")).isValid());
}

void TestArchiveList::compress()
{
    // Adds a large item and deletes it again before compacting, so the file's size and contents
    // have changed along the way and the row's figures must follow.
    QVERIFY(addedItemId(fixture->catalogue.store(notes)->addText(
                QString(200000, QLatin1Char('z')), QStringLiteral("big.txt"), QString())) > 0);
    fixture->answers = QStringList{UserPrompt::yes};
    // Row 2 is the item just added, after the two from init(). It went in through the store and
    // not through the window, so the item list must have taken it up by now.
    fixture->view()->deleteFileItem(2);
    fixture->answers = QStringList{UserPrompt::yes};
    QVERIFY(fixture->trigger(QStringLiteral("actionCompressArchive")));
}

void TestArchiveList::listHoldsEachFileOnce_data()
{
    // The column holds the key that listHoldsEachFileOnce() compares with its branches. A key that
    // matches none of them ends in the last branch and restores a version, so a new row needs a
    // branch of its own.
    QTest::addColumn<QString>("change");
    QTest::newRow("scan") << "scan";
    QTest::newRow("lock and unlock") << "lock";
    QTest::newRow("passphrase set") << "passphrase";
    QTest::newRow("version restored") << "restore";
    QTest::newRow("paired again") << "pairing";
    QTest::newRow("replaced by a sync") << "sync";
    QTest::newRow("text added") << "add";
    QTest::newRow("item renamed") << "rename item";
    QTest::newRow("item deleted") << "delete item";
    QTest::newRow("edited in a viewer") << "edit";
    QTest::newRow("imported into the listed archive") << "import listed";
    QTest::newRow("imported into a new archive") << "import new";
    QTest::newRow("archive created") << "new archive";
    QTest::newRow("unlisted archive renamed") << "rename archive";
    QTest::newRow("archive compacted") << "compress";
}

void TestArchiveList::listHoldsEachFileOnce()
{
    QFETCH(QString, change);
    // The window is opened and "Notes" listed before the change, because the test is about a
    // window that already shows something and has to keep up.
    fixture->openWindow();
    fixture->click(QStringLiteral("Notes"));

    if (change == QLatin1String("scan")) {
        VaultScanBox::scan(fixture->catalogue);
        fixture->catalogue.relist();
    } else if (change == QLatin1String("lock")) {
        lockAndUnlock();
    } else if (change == QLatin1String("passphrase")) {
        setPassphrase();
    } else if (change == QLatin1String("pairing")) {
        // As a pairing that the user starts again and then cancels leaves the window.
        fixture->catalogue.withdrawArchives();
        // The rows must be gone at this point, so the ones compared at the end can only come from
        // relist().
        QCOMPARE(shownRows(), QStringList());
        fixture->catalogue.relist();
    } else if (change == QLatin1String("sync")) {
        replaceBySync();
    } else if (change == QLatin1String("add")) {
        addText();
    } else if (change == QLatin1String("rename item")) {
        renameItem();
    } else if (change == QLatin1String("delete item")) {
        deleteItem();
    } else if (change == QLatin1String("edit")) {
        editInViewer();
    } else if (change.startsWith(QLatin1String("import"))) {
        importPasswords(change == QLatin1String("import listed"));
    } else if (change == QLatin1String("new archive")) {
        addArchive();
    } else if (change == QLatin1String("rename archive")) {
        renameUnlistedArchive();
    } else if (change == QLatin1String("compress")) {
        compress();
    } else {
        restoreOlderVersion();
    }

    // The key is fetched after the change and not before, so the files are read with the key the
    // catalogue holds now.
    const QStringList truth = vaultTruth(fixture->catalogue.key());
    const bool added =
        change == QLatin1String("import new") || change == QLatin1String("new archive");
    // Comes before the comparison of rows because vaultTruth() leaves out unreadable files: if the
    // window lacked the same archive, the two lists would agree. Creating an archive or importing
    // into a new one gives 2 + 1 = 3.
    QCOMPARE(truth.size(), added ? 3 : 2);
    QCOMPARE(shownRows(), truth);
    QCOMPARE(shownItems(), storedItems());
    // Two empty lists would pass the comparison above, so after unlocking the two items of "Notes"
    // must really be listed again.
    if (change == QLatin1String("lock"))
        QCOMPARE(fixture->itemCount(), 2);
}

// The class is declared with Q_OBJECT in a .cpp file, so the moc output has to be included here,
// after the declaration, for the build to link.
QTEST_MAIN(TestArchiveList)
#include "tst_archivelist.moc"
