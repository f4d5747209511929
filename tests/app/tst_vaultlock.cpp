// Locking the vault: nothing of it left on the screen, in the lists, on the clipboard or in the
// exports; the passphrase asked until it is right; an editor's changes kept in memory across
// the lock; a lock from any dialog of the window after which no key and no entry's text is left;
// and a lock during a synchronisation or a re-encryption that hides the vault at once and lets
// go of the key at their end, the unlock dialog then asking as usual.

#include "AddedItem.h"
#include "ArchiveListView.h"
#include "ArchiveView.h"
#include "CheckupDialog.h"
#include "CommandFixture.h"
#include "DesktopFiles.h"
#include "DialogScript.h"
#include "ExportFolder.h"
#include "ItemListView.h"
#include "ItemModel.h"
#include "ItemStore.h"
#include "MainWindow.h"
#include "PassphraseCommands.h"
#include "PasswordEntry.h"
#include "Settings.h"
#include "StorageFolders.h"
#include "SyncPlan.h"
#include "SyncRun.h"
#include "SyncRunWatch.h"
#include "TestFolders.h"
#include "UrlRecorder.h"
#include "VaultLock.h"
#include "VaultRekey.h"
#include "ViewerDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <atomic>
#include <sqlite3.h>

namespace {
const QString passphrase = QStringLiteral("correct horse battery");

QStringList visibleWindowsOtherThan(const QWidget *unlockDialog)
{
    QStringList shown;
    for (const QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget != unlockDialog)
            shown << QString::fromLatin1(widget->metaObject()->className());
    }
    return shown;
}

// The fields and pictures of the window's viewers that still show something.
QStringList viewerContentLeft(const QWidget *window)
{
    QStringList left;
    for (const ViewerDialog *viewer : window->findChildren<ViewerDialog *>()) {
        const auto own = [viewer](const QWidget *widget) { return widget->window() == viewer; };
        for (const QLineEdit *field : viewer->findChildren<QLineEdit *>())
            if (own(field) && !field->text().isEmpty())
                left << field->objectName();
        for (const QTextEdit *field : viewer->findChildren<QTextEdit *>())
            if (own(field) && !field->toPlainText().isEmpty())
                left << field->objectName();
        for (const QLabel *label : viewer->findChildren<QLabel *>())
            if (own(label) && !label->pixmap(Qt::ReturnByValue).isNull())
                left << label->objectName();
    }
    return left;
}

// What the dialogs still alive, other than the unlock dialog, show of these texts: "<class>:
// <text>" for every field, label, table cell or list row that holds one of them.
QStringList secretsInDialogs(const QStringList &secrets, const QWidget *unlockDialog)
{
    QStringList texts;
    const auto note = [&](const QDialog *dialog, const QString &text) {
        for (const QString &secret : secrets) {
            if (text.contains(secret))
                texts << QString::fromLatin1(dialog->metaObject()->className()) + ": " + text;
        }
    };
    for (QWidget *widget : QApplication::allWidgets()) {
        const auto *dialog = qobject_cast<QDialog *>(widget);
        if (!dialog || dialog == unlockDialog)
            continue;
        for (const QLineEdit *field : dialog->findChildren<QLineEdit *>())
            note(dialog, field->text());
        for (const QTextEdit *field : dialog->findChildren<QTextEdit *>())
            note(dialog, field->toPlainText());
        for (const QPlainTextEdit *field : dialog->findChildren<QPlainTextEdit *>())
            note(dialog, field->toPlainText());
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            note(dialog, label->text());
        for (const QTableWidget *table : dialog->findChildren<QTableWidget *>()) {
            for (int row = 0; row < table->rowCount(); ++row)
                for (int column = 0; column < table->columnCount(); ++column)
                    if (const QTableWidgetItem *cell = table->item(row, column))
                        note(dialog, cell->text());
        }
        for (const QListWidget *list : dialog->findChildren<QListWidget *>()) {
            for (int row = 0; row < list->count(); ++row)
                note(dialog, list->item(row)->text());
        }
    }
    return texts;
}

// Holds a re-encryption on its thread inside its first archive's copy, once armed, until
// released: a job that stays under way for as long as the test needs.
std::atomic<bool> holdArmed{false};
std::atomic<bool> rekeyHeld{false};
QSemaphore holdReleased;

int holdRekey(void *connection)
{
    const char *copy = sqlite3_db_filename(static_cast<sqlite3 *>(connection), "rekeyed");
    if (!copy || !*copy || !holdArmed.exchange(false))
        return 0;
    rekeyHeld = true;
    holdReleased.acquire();
    return 0;
}

int watchConnection(sqlite3 *database, const char **, const sqlite3_api_routines *)
{
    sqlite3_progress_handler(database, 1, holdRekey, database);
    return SQLITE_OK;
}

void fill(QDialog *dialog, const char *field, const QString &text)
{
    QTest::keyClicks(dialog->findChild<QLineEdit *>(QLatin1String(field)), text);
}

// Types into the unlock dialog and presses "解锁"; whether the dialog took it.
bool unlockWith(QDialog *dialog, const QString &given)
{
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("edPassphrase"));
    field->clear();
    QTest::keyClicks(field, given);
    DialogScript::pushButton(dialog, QStringLiteral("解锁"))->click();
    return dialog->result() == QDialog::Accepted;
}
} // namespace

class TestVaultLock : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void lockLeavesNothingBehind_data();
    void lockLeavesNothingBehind();
    void exportsGoAtTheLock_data();
    void exportsGoAtTheLock();
    void lockCancelsTheWindowsDialogs();
    void shortcutLocksFromEveryWindow_data();
    void shortcutLocksFromEveryWindow();
    void menuOpenAtTheLockCloses();
    // Before the tests that quit: a quit ends the unlock's later event loops too.
    void lockDuringARunHidesAtOnce_data();
    void lockDuringARunHidesAtOnce();
    void lockDuringTheReencryptionHidesAtOnce();
    void lockInsideAScanCancelsIt();
    void lockFromEachDialogOfTheWindow_data();
    void lockFromEachDialogOfTheWindow();
    void lockWhileTheCheckupReads();
    void lockDuringAHeldReencryptionLetsGoAtItsEnd();
    void wrongPassphraseIsAskedAgain();
    void quittingAsksWhileAnEditorWaits();
    void quittingLeavesTheVaultLocked();
    void nothingToLockBeforeTheFirstUnlock();
    void nothingToLockWithoutPassphrase();

private:
    void lockWithPassphrase();
    void watchPassphraseCommands(PassphraseCommands &commands);
    ItemListView *resultList() const;
    void noteTheLockedScreen(QDialog *unlockDialog);

    std::unique_ptr<CommandFixture> fixture;
    ArchiveKey passphraseKey;
    SyncRun syncRun;
    std::unique_ptr<SyncRunWatch> runOwner;
    std::unique_ptr<VaultLock> lock;
    // What the screen showed when the unlock dialog came up.
    QStringList shownWhileAsked;
    int archivesListedWhileAsked = -1;
    QString unlockMessage;
    QString notes;
    QString other;
};

void TestVaultLock::init()
{
    Settings::setMasterPassphraseSet(false);
    fixture = std::make_unique<CommandFixture>();
    notes = CommandFixture::createArchive(QStringLiteral("Notes"), 2);
    other = CommandFixture::createArchive(QStringLiteral("Other"), 1);
    runOwner = std::make_unique<SyncRunWatch>(syncRun, std::chrono::milliseconds(300));
    lock = std::make_unique<VaultLock>(fixture->catalogue, *fixture->clipboardGuard,
                                       fixture->exports, *runOwner);
}

void TestVaultLock::cleanup()
{
    lock.reset();
    runOwner->endRun();
    runOwner.reset();
    fixture.reset();
}

void TestVaultLock::noteTheLockedScreen(QDialog *unlockDialog)
{
    shownWhileAsked = visibleWindowsOtherThan(unlockDialog);
    archivesListedWhileAsked = fixture->archiveList()->model()->rowCount();
    unlockMessage = unlockDialog->findChild<QLabel *>(QStringLiteral("lbMessage"))->text();
}

// The vault under a master passphrase, listed with the "Notes" archive's items.
void TestVaultLock::lockWithPassphrase()
{
    const VaultRekey::Outcome outcome =
        VaultRekey(KeyDerivation::interactiveCost())
            .run(VaultRekey::KeyKind::SettingKey, Settings::defaultArchiveKey(),
                 VaultRekey::KeyKind::Passphrase, passphrase);
    QVERIFY(outcome.finished);
    passphraseKey = outcome.key;
    fixture->catalogue.setKey(passphraseKey);
    fixture->openWindow();
    lock->setWindow(fixture->window);
    fixture->click(QStringLiteral("Notes"));
    QCOMPARE(fixture->itemCount(), 2);
}

// The list of the search in every archive.
ItemListView *TestVaultLock::resultList() const
{
    return fixture->window->findChild<ItemListView *>(QStringLiteral("resultList"));
}

void TestVaultLock::lockLeavesNothingBehind_data()
{
    QTest::addColumn<bool>("edited");
    QTest::newRow("unchanged viewer closes") << false;
    QTest::newRow("editor with changes waits") << true;
}

void TestVaultLock::lockLeavesNothingBehind()
{
    QFETCH(bool, edited);
    lockWithPassphrase();
    QVERIFY(fixture->clipboardGuard->copySecret(QStringLiteral("s3cret")));
    fixture->window->findChild<QCheckBox *>()->setChecked(true);
    QCOMPARE(resultList()->items()->rowCount(), 3);
    QFile exported;
    const QString exportPath = fixture->exports.createFile(exported, QStringLiteral("a.txt"));
    QVERIFY(!exportPath.isEmpty());
    exported.close();

    // Every key the vault's files are opened with lives in the stores: none may be left.
    const std::weak_ptr<ItemStore> listedStore = fixture->catalogue.store(notes);
    QPointer<QDialog> viewer;
    QStringList shownWhileLocked;
    int listedWhileLocked = -1;
    bool keyHeldWhileLocked = true;
    bool storeHeldWhileLocked = true;
    QString textHeldWhileLocked;
    fixture->dialogs.on("UnlockDialog", [&](QDialog *dialog) {
        shownWhileLocked = visibleWindowsOtherThan(dialog);
        listedWhileLocked = fixture->archiveList()->model()->rowCount() + fixture->itemCount() +
                            resultList()->items()->rowCount();
        keyHeldWhileLocked = !fixture->catalogue.key().isEmpty();
        storeHeldWhileLocked = !listedStore.expired();
        if (viewer)
            textHeldWhileLocked = viewer->findChild<QTextEdit *>()->toPlainText();
        return unlockWith(dialog, passphrase) ? int(QDialog::Accepted) : -1;
    });
    bool shownAfterUnlock = false;
    // The lock comes while the viewer runs its own loop, as a timer's or the session's would.
    fixture->dialogs.on("TextViewDialog", [&](QDialog *dialog) {
        viewer = dialog;
        QTimer::singleShot(0, dialog, [&, dialog] {
            if (edited)
                QTest::keyClicks(dialog->findChild<QTextEdit *>(), QStringLiteral("kept "));
            lock->lock();
            // The user answers later, once the viewer's loop has run on.
            QTimer::singleShot(50, dialog, [&, dialog] {
                shownAfterUnlock = dialog->isVisible();
                if (!shownAfterUnlock)
                    return;
                fixture->answers = QStringList{UserPrompt::yes};
                dialog->findChild<QToolButton *>(QStringLiteral("tbOK"))->click();
            });
        });
        return DialogScript::execWithTimeout(dialog);
    });
    fixture->view()->openFileItem(0);

    QCOMPARE(shownWhileLocked, QStringList());
    QCOMPARE(listedWhileLocked, 0);
    QVERIFY(!keyHeldWhileLocked);
    QVERIFY(!storeHeldWhileLocked);
    // An unchanged viewer keeps nothing of its item; an editor keeps only the user's text.
    QCOMPARE(textHeldWhileLocked, edited ? QStringLiteral("kept text 1") : QString());
    QCOMPARE(QApplication::clipboard()->text(), QString());
    QVERIFY(!QFile::exists(exportPath));
    QCOMPARE(shownAfterUnlock, edited);
    QVERIFY(!lock->isLocked());
    QVERIFY(fixture->window->isVisible());
    // Listed again, under the passphrase, with the archive that was listed.
    QCOMPARE(fixture->archiveNames(), QStringList({"Notes", "Other"}));
    QCOMPARE(fixture->itemNames(), QStringList({"item1.txt", "item2.txt"}));
    const ItemStore stored(CommandFixture::archivePath(notes), passphraseKey);
    const int itemId = fixture->itemRecord(0).itemId();
    QCOMPARE(stored.text(itemId), edited ? QStringLiteral("kept text 1") : "text 1");
}

void TestVaultLock::exportsGoAtTheLock_data()
{
    QTest::addColumn<QString>("itemName");
    QTest::newRow("plain name") << "report.docx";
    QTest::newRow("NUL in the name") << QString::fromUtf8("report\0.docx", 12);
    QTest::newRow("line break in the name") << "report\n.docx";
}

// Whatever the item's name, the file made for the outside program is the one the lock deletes.
void TestVaultLock::exportsGoAtTheLock()
{
    QFETCH(QString, itemName);
    lockWithPassphrase();
    UrlRecorder recorder(QStringLiteral("file"));
    DesktopFiles::openItemExternally(nullptr, *fixture->catalogue.store(notes), fixture->exports,
                                     fixture->itemRecord(0).itemId(), itemName);
    const QString runFolder = fixture->exports.path();
    QVERIFY(!QDir(runFolder).isEmpty());
    fixture->dialogs.on("UnlockDialog", [](QDialog *dialog) {
        return unlockWith(dialog, passphrase) ? int(QDialog::Accepted) : -1;
    });

    lock->lock();

    QCOMPARE(fixture->dialogs.count("UnlockDialog"), 1);
    QVERIFY(!QFileInfo::exists(runFolder));
    // The program was handed the file made.
    QCOMPARE(recorder.opened.size(), 1);
    QCOMPARE(QFileInfo(recorder.opened.first().toLocalFile()).path(), runFolder);
}

void TestVaultLock::shortcutLocksFromEveryWindow_data()
{
    QTest::addColumn<int>("row"); // of the item opened in "Other"
    QTest::addColumn<QString>("window");
    QTest::newRow("text viewer") << 0 << "TextViewDialog";
    QTest::newRow("password editor") << 1 << "PasswordViewDialog";
    QTest::newRow("image viewer") << 2 << "ImageViewDialog";
    QTest::newRow("password generator") << 1 << "PasswordGeneratorDialog";
}

// Ctrl+L typed in the window in front, a modal one over the main window, locks at once.
void TestVaultLock::shortcutLocksFromEveryWindow()
{
    QFETCH(int, row);
    QFETCH(QString, window);
    const QString picture = StorageFolders::exportRoot() + QStringLiteral("/photo.png");
    QVERIFY(QDir().mkpath(StorageFolders::exportRoot()));
    QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(picture));
    ItemStore store(CommandFixture::archivePath(other), Settings::defaultArchiveKey());
    const QString entry =
        PasswordEntry{QStringLiteral("s3cret"), QStringLiteral("PIN 1234")}.toContent();
    QVERIFY(addedItemId(store.addText(entry, QStringLiteral("bank.pass"), QString())) > 0);
    QVERIFY(store.addFile(picture, true).refusal.isEmpty());
    lockWithPassphrase();
    // As the program connects them.
    connect(fixture->window, &MainWindow::lockRequested, lock.get(), &VaultLock::lock);
    fixture->click(QStringLiteral("Other"));
    const std::weak_ptr<ItemStore> listedStore = fixture->catalogue.store(other);
    QStringList contentWhileLocked{QStringLiteral("not asked")};
    bool storeHeldWhileLocked = true;
    fixture->dialogs.on("UnlockDialog", [&](QDialog *dialog) {
        contentWhileLocked = viewerContentLeft(fixture->window);
        storeHeldWhileLocked = !listedStore.expired();
        return unlockWith(dialog, passphrase) ? int(QDialog::Accepted) : -1;
    });
    // In the window of the row, Ctrl+L; a window still open after it is closed, so that the
    // test goes on either way. The generator is opened from the password editor.
    const DialogScript::Handler typeShortcut = [](QDialog *dialog) {
        QTimer::singleShot(0, dialog, [dialog] {
            QTest::keyClick(dialog, Qt::Key_L, Qt::ControlModifier);
            if (dialog->isVisible())
                dialog->done(QDialog::Rejected);
        });
        return DialogScript::execWithTimeout(dialog);
    };
    fixture->dialogs.on(qPrintable(window), typeShortcut);
    if (window == QLatin1String("PasswordGeneratorDialog"))
        fixture->dialogs.on("PasswordViewDialog", [](QDialog *dialog) {
            QTimer::singleShot(0, dialog, [dialog] {
                dialog->findChild<QToolButton *>(QStringLiteral("tbGenerate"))->click();
                if (dialog->isVisible())
                    dialog->done(QDialog::Rejected);
            });
            return DialogScript::execWithTimeout(dialog);
        });

    fixture->view()->openFileItem(row);

    QCOMPARE(fixture->dialogs.count(qPrintable(window)), 1);
    QCOMPARE(fixture->dialogs.count("UnlockDialog"), 1);
    QVERIFY(!lock->isLocked());
    QCOMPARE(contentWhileLocked, QStringList());
    QVERIFY(!storeHeldWhileLocked);
}

// A menu hidden at the lock and shown again after it would offer its entries for rows the lock
// took away: it is closed.
void TestVaultLock::menuOpenAtTheLockCloses()
{
    lockWithPassphrase();
    fixture->dialogs.on("UnlockDialog", [](QDialog *dialog) {
        return unlockWith(dialog, passphrase) ? int(QDialog::Accepted) : -1;
    });
    QPointer<QMenu> menu;
    bool shownAfterUnlock = true;
    QTimer::singleShot(0, this, [&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        lock->lock();
        shownAfterUnlock = menu && menu->isVisible();
        // Whatever happened, the menu's loop ends, so that the test goes on.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });

    QVERIFY(fixture->trigger(QStringLiteral("actionToolsMenu")));

    QVERIFY(menu);
    QCOMPARE(fixture->dialogs.count("UnlockDialog"), 1);
    QVERIFY(!shownAfterUnlock);
}

// A dialog of the window's commands holds a row the lock takes away: it is cancelled, and
// the command stops rather than going on after the unlock.
void TestVaultLock::lockCancelsTheWindowsDialogs()
{
    lockWithPassphrase();
    fixture->dialogs.on("UnlockDialog", [](QDialog *dialog) {
        return unlockWith(dialog, passphrase) ? int(QDialog::Accepted) : -1;
    });
    bool shownAfterUnlock = false;
    fixture->dialogs.on("ChangeNameDialog", [&](QDialog *dialog) {
        QTimer::singleShot(0, dialog, [&, dialog] {
            lock->lock();
            // The user answers once the vault is open again, if the dialog is still there.
            QTimer::singleShot(0, dialog, [&, dialog] {
                shownAfterUnlock = dialog->isVisible();
                dialog->findChild<QLineEdit *>()->setText(QStringLiteral("Renamed"));
                dialog->accept();
            });
        });
        return DialogScript::execWithTimeout(dialog);
    });
    QVERIFY(fixture->trigger(QStringLiteral("actionRenameArchive")));

    QCOMPARE(fixture->dialogs.count("UnlockDialog"), 1);
    QVERIFY(!shownAfterUnlock);
    ArchiveRecord stored;
    QVERIFY(ItemStore(CommandFixture::archivePath(notes), passphraseKey).readArchiveRecord(stored));
    QCOMPARE(stored.name(), QStringLiteral("Notes"));
    QCOMPARE(fixture->archiveNames(), QStringList({"Notes", "Other"}));
}

void TestVaultLock::wrongPassphraseIsAskedAgain()
{
    lockWithPassphrase();
    QStringList errors;
    fixture->dialogs.on("UnlockDialog", [&](QDialog *dialog) {
        for (const QString &given : {QStringLiteral("wrong"), QString(), passphrase}) {
            if (unlockWith(dialog, given))
                return int(QDialog::Accepted);
            errors << dialog->findChild<QLabel *>(QStringLiteral("lbError"))->text();
        }
        return int(QDialog::Rejected);
    });
    lock->lock();

    QCOMPARE(errors.size(), 2);
    QVERIFY(!errors.first().isEmpty());
    QCOMPARE(fixture->catalogue.key(), passphraseKey);
    QCOMPARE(fixture->archiveNames(), QStringList({"Notes", "Other"}));
}

// The editor's changes wait behind the lock: "退出" asks first, and "否" (the default) keeps
// the dialog for the passphrase; the editor comes back with its text.
void TestVaultLock::quittingAsksWhileAnEditorWaits()
{
    lockWithPassphrase();
    bool quitAtOnce = true;
    fixture->dialogs.on("UnlockDialog", [&](QDialog *dialog) {
        QSignalSpy rejected(dialog, &QDialog::rejected);
        DialogScript::pushButton(dialog, QStringLiteral("退出"))->click();
        quitAtOnce = rejected.count() > 0;
        return unlockWith(dialog, passphrase) ? int(QDialog::Accepted) : -1;
    });
    QString textAfterUnlock;
    fixture->dialogs.on("TextViewDialog", [&](QDialog *dialog) {
        QTimer::singleShot(0, dialog, [&, dialog] {
            QTest::keyClicks(dialog->findChild<QTextEdit *>(), QStringLiteral("kept "));
            lock->lock();
            textAfterUnlock = dialog->findChild<QTextEdit *>()->toPlainText();
            dialog->done(QDialog::Rejected);
        });
        return DialogScript::execWithTimeout(dialog);
    });
    fixture->view()->openFileItem(0);

    QVERIFY(!quitAtOnce);
    QCOMPARE(fixture->prompts(),
             QStringList{"question 退出: 有未保存的修改，退出将丢失。是否退出？"});
    QVERIFY(fixture->requests.last().stopIsDefault);
    QVERIFY(!lock->isLocked());
    QCOMPARE(textAfterUnlock, QStringLiteral("kept text 1"));
}

void TestVaultLock::quittingLeavesTheVaultLocked()
{
    lockWithPassphrase();
    fixture->dialogs.on("UnlockDialog", [](QDialog *) { return int(QDialog::Rejected); });
    lock->lock();

    QVERIFY(lock->isLocked());
    QVERIFY(fixture->catalogue.key().isEmpty());
    QVERIFY(!fixture->window->isVisible());
    QCOMPARE(fixture->archiveList()->model()->rowCount(), 0);
}

void TestVaultLock::lockDuringARunHidesAtOnce_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("phone finished while asked") << "finished";
    QTest::newRow("phone went silent while asked") << "silent";
    QTest::newRow("desktop paired again while asked") << "paired again";
    QTest::newRow("unlocked before the end") << "after unlock";
}

// Ctrl+L during a run: the window and its dialogs go at once, the unlock dialog says the lock
// completes at the run's end, and the key goes then, unless the user unlocked first.
void TestVaultLock::lockDuringARunHidesAtOnce()
{
    QFETCH(QString, end);
    lockWithPassphrase();
    connect(fixture->window, &MainWindow::lockRequested, lock.get(), &VaultLock::lock);
    SyncPlan plan;
    plan.add(SyncOperation::PcToPhone, nullptr, fixture->catalogue.pcArchives().value(0));
    runOwner->startRun(plan, QStringLiteral("192.0.2.7"));
    bool keyKeptWhileAsked = false;
    bool keyGoneAtTheEnd = false;
    fixture->dialogs.on("UnlockDialog", [&](QDialog *dialog) {
        noteTheLockedScreen(dialog);
        keyKeptWhileAsked = fixture->catalogue.key() == passphraseKey;
        if (end == QLatin1String("finished"))
            runOwner->phoneFinished();
        else if (end == QLatin1String("paired again"))
            runOwner->endRun();
        else if (end == QLatin1String("silent") &&
                 !QTest::qWaitFor([this] { return !syncRun.isSyncing(); }, 5000))
            return -1;
        keyGoneAtTheEnd = fixture->catalogue.key().isEmpty();
        return unlockWith(dialog, passphrase) ? int(QDialog::Accepted) : -1;
    });

    QTest::keyClick(fixture->window, Qt::Key_L, Qt::ControlModifier);

    QCOMPARE(fixture->dialogs.count("UnlockDialog"), 1);
    QCOMPARE(shownWhileAsked, QStringList());
    QCOMPARE(archivesListedWhileAsked, 0);
    QCOMPARE(unlockMessage, QStringLiteral("同步结束后将完成锁定…"));
    QVERIFY(keyKeptWhileAsked);
    QCOMPARE(keyGoneAtTheEnd, end != QLatin1String("after unlock"));
    QVERIFY(!lock->isLocked());
    QCOMPARE(fixture->catalogue.key(), passphraseKey);
    QCOMPARE(fixture->archiveNames(), QStringList({"Notes", "Other"}));
    if (end == QLatin1String("after unlock")) {
        runOwner->phoneFinished();
        QCOMPARE(fixture->catalogue.key(), passphraseKey);
    }
}

void TestVaultLock::lockDuringTheReencryptionHidesAtOnce()
{
    lockWithPassphrase();
    bool keyKeptWhileAsked = false;
    bool keyGoneAtTheEnd = false;
    fixture->dialogs.on("UnlockDialog", [&](QDialog *dialog) {
        noteTheLockedScreen(dialog);
        keyKeptWhileAsked = !fixture->catalogue.key().isEmpty();
        lock->setBusy(false);
        keyGoneAtTheEnd = fixture->catalogue.key().isEmpty();
        return unlockWith(dialog, passphrase) ? int(QDialog::Accepted) : -1;
    });
    lock->setBusy(true);
    lock->lock();

    QCOMPARE(fixture->dialogs.count("UnlockDialog"), 1);
    QCOMPARE(shownWhileAsked, QStringList());
    QCOMPARE(archivesListedWhileAsked, 0);
    QCOMPARE(unlockMessage, QStringLiteral("同步结束后将完成锁定…"));
    QVERIFY(keyKeptWhileAsked);
    QVERIFY(keyGoneAtTheEnd);
    QCOMPARE(fixture->archiveNames(), QStringList({"Notes", "Other"}));
}

// The scan lets events through, and a lock among them: it cancels the scan rather than scanning
// again inside it, so that no archive is listed twice.
void TestVaultLock::lockInsideAScanCancelsIt()
{
    lockWithPassphrase();
    fixture->dialogs.on("UnlockDialog", [](QDialog *dialog) {
        return unlockWith(dialog, passphrase) ? int(QDialog::Accepted) : -1;
    });
    QTimer::singleShot(0, lock.get(), &VaultLock::lock);
    fixture->catalogue.scanVault();
    fixture->catalogue.relist();

    QCOMPARE(fixture->dialogs.count("UnlockDialog"), 1);
    QCOMPARE(fixture->catalogue.pcArchives().size(), 2);
    QCOMPARE(fixture->archiveNames(), QStringList({"Notes", "Other"}));
}

// As the program connects them: a re-encryption keeps the key from a lock until its job ends.
void TestVaultLock::watchPassphraseCommands(PassphraseCommands &commands)
{
    commands.watchJobs([this](bool running) { lock->setBusy(running); });
    connect(fixture->window, &MainWindow::changePassphraseRequested, this,
            [&commands] { commands.changePassphrase(); });
}

void TestVaultLock::lockFromEachDialogOfTheWindow_data()
{
    // A window action's name, or an entry of the first item row's menu.
    QTest::addColumn<QString>("action");
    // The dialogs the action leads through; Ctrl+L is typed in the last.
    QTest::addColumn<QStringList>("path");
    const QString import = QStringLiteral("importPasswordsAction");
    QTest::newRow("添加文件夹") << "actionNewArchive" << QStringList{"NewArchiveDialog"};
    QTest::newRow("rename") << "actionRenameArchive" << QStringList{"ChangeNameDialog"};
    QTest::newRow("rename an item") << "重命名" << QStringList{"ChangeNameDialog"};
    QTest::newRow("import reading") << import << QStringList{"ImportProgressDialog"};
    QTest::newRow("import preview")
        << import << QStringList{"ImportProgressDialog", "ImportPreviewDialog"};
    QTest::newRow("import storing")
        << import
        << QStringList{"ImportProgressDialog", "ImportPreviewDialog", "ImportProgressDialog"};
    QTest::newRow("check-up") << "checkupAction" << QStringList{"CheckupDialog"};
    QTest::newRow("check-up's editor")
        << "checkupAction" << QStringList{"CheckupDialog", "PasswordViewDialog"};
    QTest::newRow("change passphrase")
        << "actionChangePassphrase" << QStringList{"PassphraseDialog"};
    QTest::newRow("password generator")
        << "actionNewPassword" << QStringList{"PasswordViewDialog", "PasswordGeneratorDialog"};
}

// Ctrl+L from whichever dialog of the window is in front: once the unlock dialog is up, no raw
// key is left, and no dialog still alive shows an entry's text, a
// passphrase typed or a password made.
void TestVaultLock::lockFromEachDialogOfTheWindow()
{
    QFETCH(QString, action);
    QFETCH(QStringList, path);
    ItemStore store(CommandFixture::archivePath(other), Settings::defaultArchiveKey());
    const QString entry =
        PasswordEntry{QStringLiteral("s3cret"), QStringLiteral("PIN 1234")}.toContent();
    QVERIFY(addedItemId(store.addText(entry, QStringLiteral("bankaccount.pass"), QString())) > 0);
    const QString csv = StorageFolders::exportRoot() + QStringLiteral("/chrome.csv");
    QVERIFY(QDir().mkpath(StorageFolders::exportRoot()));
    QVERIFY(TestFolders::writeFile(csv, "name,url,username,password,note\n"
                                        "csvtitle,https://csv.example/,csvuser,csvpass-9Zq,\n"));
    const QString typedPassphrase = QStringLiteral("Brand-new Pass phrase, 42 quiet Owls!");
    const QStringList secrets = {QStringLiteral("s3cret"),
                                 QStringLiteral("PIN 1234"),
                                 QStringLiteral("bankaccount"),
                                 QStringLiteral("text 1"),
                                 QStringLiteral("csvtitle"),
                                 QStringLiteral("csvuser"),
                                 QStringLiteral("csvpass"),
                                 typedPassphrase,
                                 passphrase};
    lockWithPassphrase();
    // The catalogue's is then the only copy of the key: whoever else holds one counts.
    passphraseKey = ArchiveKey();
    connect(fixture->window, &MainWindow::lockRequested, lock.get(), &VaultLock::lock);
    PassphraseCommands commands(fixture->catalogue, fixture->window,
                                KeyDerivation::interactiveCost());
    watchPassphraseCommands(commands);
    if (path.first() == QLatin1String("ImportProgressDialog"))
        fixture->answers = QStringList{csv};
    QString generated;
    int rawKeysWhileAsked = -1;
    QStringList shownWhileAsked{QStringLiteral("not asked")};
    fixture->dialogs.on("UnlockDialog", [&](QDialog *dialog) {
        // A step on a thread of its own ends at its next report; what is left after that
        // long is what the checks below find.
        static_cast<void>(QTest::qWaitFor([] { return ArchiveKey::rawKeysAlive() == 0; }, 10000));
        rawKeysWhileAsked = ArchiveKey::rawKeysAlive();
        shownWhileAsked = secretsInDialogs(
            secrets + (generated.isEmpty() ? QStringList() : QStringList{generated}), dialog);
        return unlockWith(dialog, passphrase) ? int(QDialog::Accepted) : -1;
    });
    const auto lockFrom = [&](QDialog *dialog) {
        if (dialog->inherits("PassphraseDialog")) {
            fill(dialog, "edCurrent", passphrase);
            fill(dialog, "edNew", typedPassphrase);
            fill(dialog, "edRepeat", typedPassphrase);
        }
        if (auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("linePassword")))
            generated = field->text();
        QTest::keyClick(dialog, Qt::Key_L, Qt::ControlModifier);
    };
    const auto goOn = [](QDialog *dialog) {
        if (auto *checkup = qobject_cast<CheckupDialog *>(dialog))
            checkup->openFinding(0);
        else if (auto *import = DialogScript::pushButton(dialog, QStringLiteral("导入")))
            import->click();
        else if (auto *generate = dialog->findChild<QToolButton *>(QStringLiteral("tbGenerate")))
            generate->click();
    };
    int step = 0;
    const DialogScript::Handler through = [&](QDialog *dialog) {
        const bool last = ++step == path.size();
        QTimer::singleShot(0, dialog, [&, dialog, last] {
            if (last)
                lockFrom(dialog);
            else
                goOn(dialog);
            // Whatever happened, a dialog still open closes, so that the test goes on.
            if (dialog->isVisible() && !dialog->inherits("ImportProgressDialog") &&
                !dialog->inherits("ImportPreviewDialog"))
                dialog->done(QDialog::Rejected);
        });
        return DialogScript::execWithTimeout(dialog);
    };
    for (const QString &name : qAsConst(path))
        fixture->dialogs.on(qPrintable(name), through);

    if (!fixture->trigger(action)) {
        ItemListView *items = fixture->itemList();
        QVERIFY(!RowMenuDriver::openAt(items->viewport(),
                                       items->visualRect(items->model()->index(0, 0)).center(),
                                       QContextMenuEvent::Mouse, action)
                     .entries.isEmpty());
        // The menu's command comes once its loop has returned, and runs to its end at once.
        static_cast<void>(QTest::qWaitFor([&] { return step == path.size(); }, 10000));
    }

    QCOMPARE(fixture->dialogs.count("UnlockDialog"), 1);
    QCOMPARE(rawKeysWhileAsked, 0);
    QCOMPARE(shownWhileAsked, QStringList());
    QVERIFY(!lock->isLocked());
}

// A lock that comes while the check-up reads the folders is handled inside the check-up's pass
// through the events: by then no copy of the key waits on the check-up's stack.
void TestVaultLock::lockWhileTheCheckupReads()
{
    lockWithPassphrase();
    // The catalogue's is then the only copy of the key: whoever else holds one counts.
    passphraseKey = ArchiveKey();
    bool checkupReading = false;
    int rawKeysWhileAsked = -1;
    fixture->dialogs.on("UnlockDialog", [&](QDialog *dialog) {
        for (QWidget *widget : QApplication::topLevelWidgets())
            checkupReading |= widget->inherits("CheckupDialog");
        rawKeysWhileAsked = ArchiveKey::rawKeysAlive();
        return unlockWith(dialog, passphrase) ? int(QDialog::Accepted) : -1;
    });
    fixture->dialogs.on("CheckupDialog", [](QDialog *) { return int(QDialog::Rejected); });
    QTimer::singleShot(0, lock.get(), [this] { lock->lock(); });

    QVERIFY(fixture->trigger(QStringLiteral("checkupAction")));

    QCOMPARE(fixture->dialogs.count("UnlockDialog"), 1);
    QVERIFY(checkupReading);
    QCOMPARE(rawKeysWhileAsked, 0);
}

// Ctrl+L while the new passphrase's job is held half-way: the unlock dialog says the lock
// completes at its end; once the job ends, with the dialog still up, the job's keys and the
// new one are gone and the dialog asks as usual, for the new passphrase.
void TestVaultLock::lockDuringAHeldReencryptionLetsGoAtItsEnd()
{
    lockWithPassphrase();
    // The catalogue's is then the only copy of the key: whoever else holds one counts.
    passphraseKey = ArchiveKey();
    connect(fixture->window, &MainWindow::lockRequested, lock.get(), &VaultLock::lock);
    PassphraseCommands commands(fixture->catalogue, fixture->window,
                                KeyDerivation::interactiveCost());
    watchPassphraseCommands(commands);
    const QString newPassphrase = QStringLiteral("Brand-new Pass phrase, 42 quiet Owls!");
    fixture->dialogs.on("PassphraseDialog", [&](QDialog *dialog) {
        fill(dialog, "edCurrent", passphrase);
        fill(dialog, "edNew", newPassphrase);
        fill(dialog, "edRepeat", newPassphrase);
        dialog->findChild<QPushButton *>(QStringLiteral("pbOK"))->click();
        return dialog->result();
    });
    int progressResult = -1;
    fixture->dialogs.on("RekeyProgressDialog", [&progressResult](QDialog *dialog) {
        QTimer::singleShot(0, dialog, [dialog] {
            if (QTest::qWaitFor([] { return rekeyHeld.load(); }, 20000))
                QTest::keyClick(dialog, Qt::Key_L, Qt::ControlModifier);
        });
        progressResult = DialogScript::execWithTimeout(dialog);
        return progressResult;
    });
    QString messageWhileHeld;
    QString messageAtTheEnd;
    int rawKeysAtTheEnd = -1;
    bool catalogueKeyAtTheEnd = true;
    fixture->dialogs.on("UnlockDialog", [&](QDialog *dialog) {
        const QLabel *message = dialog->findChild<QLabel *>(QStringLiteral("lbMessage"));
        messageWhileHeld = message->text();
        holdReleased.release();
        // Until the job has ended; the checks below say what it left.
        static_cast<void>(
            QTest::qWaitFor([&] { return message->text() != messageWhileHeld; }, 20000));
        messageAtTheEnd = message->text();
        rawKeysAtTheEnd = ArchiveKey::rawKeysAlive();
        catalogueKeyAtTheEnd = !fixture->catalogue.key().isEmpty();
        return unlockWith(dialog, newPassphrase) ? int(QDialog::Accepted) : -1;
    });
    rekeyHeld = false;
    holdArmed = true;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(watchConnection));

    const bool triggered = fixture->trigger(QStringLiteral("actionChangePassphrase"));
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(watchConnection));

    QVERIFY(triggered);
    QVERIFY(rekeyHeld);
    QCOMPARE(messageWhileHeld, QStringLiteral("同步结束后将完成锁定…"));
    QCOMPARE(messageAtTheEnd, QStringLiteral("请输入主密码"));
    QVERIFY(!catalogueKeyAtTheEnd);
    QCOMPARE(rawKeysAtTheEnd, 0);
    // The progress dialog, hidden by the lock, closed itself at the job's end.
    QCOMPARE(progressResult, int(QDialog::Accepted));
    QVERIFY(!lock->isLocked());
    QCOMPARE(fixture->catalogue.key(), VaultRekey().unlock(newPassphrase));
    QCOMPARE(fixture->archiveNames(), QStringList({"Notes", "Other"}));
}

// At the start the unlock dialog is up already: a lock then would ask a second time.
void TestVaultLock::nothingToLockBeforeTheFirstUnlock()
{
    lockWithPassphrase();
    fixture->catalogue.forgetKey();
    lock->lock();
    QCOMPARE(fixture->dialogs.count("UnlockDialog"), 0);
}

// Without a passphrase the vault opens with the setting's key: a lock would protect nothing.
void TestVaultLock::nothingToLockWithoutPassphrase()
{
    fixture->openWindow();
    lock->setWindow(fixture->window);
    lock->lock();

    QCOMPARE(fixture->dialogs.count("UnlockDialog"), 0);
    QVERIFY(!lock->isLocked());
    QCOMPARE(fixture->archiveNames(), QStringList({"Notes", "Other"}));
}

QTEST_MAIN(TestVaultLock)
#include "tst_vaultlock.moc"
