// Moving in and out through the main window: "导入密码…" with its preview and target,
// "导出密码…" on an archive's row, and "密码体检" with its list, editor and refresh.

#include "CheckupDialog.h"
#include "CommandFixture.h"
#include "ImportProgressDialog.h"
#include "ItemStore.h"
#include "MainWindow.h"
#include "PasswordEntry.h"
#include "PasswordImport.h"
#include "RowMenuDriver.h"
#include "Settings.h"
#include "StorageFolders.h"
#include "TestFolders.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QtTest>
#include <atomic>

namespace {
// IMPORT_SAMPLES is a macro that has to be a string literal naming the samples folder: it is
// pasted to the slash at compile time, so an undefined or unquoted value stops the build.
QString sample(const char *name)
{
    return QStringLiteral(IMPORT_SAMPLES "/") + QLatin1String(name);
}

// The label is used without a null check, so the name has to be the object name of a QLabel inside
// the dialog.
QString labelText(const QDialog *dialog, const char *name)
{
    return dialog->findChild<QLabel *>(QLatin1String(name))->text();
}

// Flattens a table into one string per row, such as "Home | router | 弱密码", so that a test can
// compare the whole table, its order included, with one QCOMPARE.
QStringList tableRows(const QDialog *dialog, const char *name)
{
    const auto *table = dialog->findChild<QTableWidget *>(QLatin1String(name));
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        // A cell without an item gives an empty string instead of being left out, which keeps the
        // later columns in their places.
        for (int column = 0; column < table->columnCount(); ++column)
            cells << (table->item(row, column) ? table->item(row, column)->text() : QString());
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

// Writes a password entry straight into the archive's file through a store of its own. The tests
// call it before openWindow(), so the window meets the entry as something that was there already.
void addEntry(const QString &archive, const QString &title, const QString &password)
{
    ItemStore(CommandFixture::archivePath(archive), Settings::defaultArchiveKey())
        .addText(PasswordEntry{password, QString()}.toContent(), PasswordEntry::itemName(title),
                 QString());
}

// Sorted by name, so two snapshots taken at different times can be compared as plain lists.
// Folders are left out, and so are hidden files, which QDir lists only on request.
QStringList vaultFileNames()
{
    return QDir(StorageFolders::vaultFolder()).entryList(QDir::Files, QDir::Name);
}

int vaultFiles()
{
    return vaultFileNames().size();
}
} // namespace

// The commands run their dialogs inside trigger(), so a test puts its answers and dialog handlers
// in place first, triggers, and then checks what the handlers noted down together with the state
// of the window and the vault.
class TestImportCommands : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void importGoesIntoANewArchiveByDefault();
    void nothingIsWrittenBeforeTheUserConfirms();
    void importIntoTheSelectedArchiveSkipsWhatIsThere();
    void refusedImportLeavesTheArchiveAsItWas();
    void unknownFormatNamesTheExpectedColumns();
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once for
    // each row it made.
    void previewSaysWhenTheFileIsReadAsGb18030_data();
    void previewSaysWhenTheFileIsReadAsGb18030();
    void failedOrCanceledStepLeavesNoNewArchive_data();
    void failedOrCanceledStepLeavesNoNewArchive();
    void stepRunsOffTheWindowsThreadWhileEventsGoOn();
    void exportAsksFirstAndWritesAFileOnlyTheOwnerReads_data();
    void exportAsksFirstAndWritesAFileOnlyTheOwnerReads();
    void exportRefusesALinkBeforeWriting_data();
    void exportRefusesALinkBeforeWriting();
    void checkupListsOpensAndRefreshes();
    void checkupEditShowsInTheListedArchive();
    void importIntoANewArchiveListsItOnce();

private:
    // Lives for one run of a test function, a data row counting as a run, so no archive, answer or
    // dialog handler is carried over from one run to the next.
    std::unique_ptr<CommandFixture> fixture;
};

void TestImportCommands::init()
{
    fixture = std::make_unique<CommandFixture>();
}

// Qt Test calls this after a failed check too, so the window and its vault go away even when a
// test function returned early.
void TestImportCommands::cleanup()
{
    fixture.reset();
}

// No archive is clicked here, so there is no selected one to import into and the entries must land
// in a new archive beside "Docs".
void TestImportCommands::importGoesIntoANewArchiveByDefault()
{
    CommandFixture::createArchive(QStringLiteral("Docs"));
    fixture->openWindow();
    // Stands for the file the user picks. It has to be set before trigger(), which asks for the
    // file while it runs.
    fixture->answers = QStringList{sample("unreadable.csv")};
    QString summary;
    QStringList preview;
    QString unreadable;
    // The texts are copied out while the dialog exists and compared after the command. QCOMPARE
    // could not stand in here anyway: on failure it returns without a value, which a handler
    // returning int does not allow.
    fixture->dialogs.on("ImportPreviewDialog", [&](QDialog *dialog) {
        summary = labelText(dialog, "lbSummary");
        preview = tableRows(dialog, "twPreview");
        unreadable = dialog->findChild<QPlainTextEdit *>("edUnreadable")->toPlainText();
        return int(QDialog::Accepted);
    });

    QVERIFY(fixture->trigger(QStringLiteral("importPasswordsAction")));

    // The four are the two rows of the preview plus the two lines listed as unreadable; the
    // readable entries can still be imported.
    QCOMPARE(summary, QStringLiteral("共 4 条密码，其中 2 条无法读取"));
    // The last column is a fixed row of dots, so a preview that showed a password would fail this
    // comparison.
    QCOMPARE(preview, (QStringList{"ok1 | u1 | https://a.example | ••••••",
                                   "ok2 | u2 | https://c.example | ••••••"}));
    QCOMPARE(unreadable, QStringLiteral("第 3 行：列数不足\n第 5 行：引号没有结束"));
    // The new archive joins the old one, and the item names on the next line are its own: the
    // import has also made it the listed archive.
    QCOMPARE(fixture->archiveNames(), (QStringList{"Docs", "从 Chrome/Edge 导入"}));
    QCOMPARE(fixture->itemNames(), (QStringList{"ok1.pass", "ok2.pass"}));
    QCOMPARE(fixture->prompts(),
             QStringList{"information 导入密码: 导入了 2 条密码，跳过了 0 条已有的密码。"});
}

void TestImportCommands::nothingIsWrittenBeforeTheUserConfirms()
{
    const QString archive = CommandFixture::createArchive(QStringLiteral("Docs"));
    fixture->openWindow();
    // With "Docs" selected both targets would be possible, so the checks below cover both: no
    // second archive file, and no item in "Docs".
    fixture->click(QStringLiteral("Docs"));
    fixture->answers = QStringList{sample("bitwarden.csv")};
    fixture->dialogs.on("ImportPreviewDialog", [](QDialog *) { return int(QDialog::Rejected); });

    QVERIFY(fixture->trigger(QStringLiteral("importPasswordsAction")));

    // Shows that the preview was really reached; without it the checks below would also pass if
    // the command had stopped earlier.
    QCOMPARE(fixture->dialogs.count("ImportPreviewDialog"), 1);
    QCOMPARE(vaultFiles(), 1);
    QCOMPARE(fixture->archiveNames(), QStringList{"Docs"});
    QCOMPARE(fixture->itemCount(), 0);
    QVERIFY(fixture->prompts().isEmpty());
}

void TestImportCommands::importIntoTheSelectedArchiveSkipsWhatIsThere()
{
    const QString archive = CommandFixture::createArchive(QStringLiteral("Docs"), 1);
    fixture->openWindow();
    fixture->click(QStringLiteral("Docs"));
    // The target is chosen explicitly, so the test does not depend on which button the dialog has
    // checked at the start.
    fixture->dialogs.on("ImportPreviewDialog", [](QDialog *dialog) {
        dialog->findChild<QRadioButton *>("rbSelectedArchive")->setChecked(true);
        return int(QDialog::Accepted);
    });
    // One answer for each of the two triggers below: the same file is imported twice.
    fixture->answers = QStringList{sample("bitwarden.csv"), sample("bitwarden.csv")};

    QVERIFY(fixture->trigger(QStringLiteral("importPasswordsAction")));
    QVERIFY(fixture->trigger(QStringLiteral("importPasswordsAction")));

    QCOMPARE(fixture->archiveNames(), QStringList{"Docs"});
    // The item that was there stays, and the two imported names appear once although the file was
    // read twice.
    QCOMPARE(fixture->itemNames(),
             (QStringList{"item1.txt", "Mail, work.pass", "www.example.org.pass"}));
    // The second run finds both entries of the sample in place, hence 0 imported and 2 skipped.
    // The prompts of both runs pile up, so the last one is the one to look at.
    QCOMPARE(fixture->prompts().last(),
             QStringLiteral("information 导入密码: 导入了 0 条密码，跳过了 2 条已有的密码。"));
}

void TestImportCommands::refusedImportLeavesTheArchiveAsItWas()
{
    const QString archive = CommandFixture::createArchive(QStringLiteral("Docs"), 1);
    // Makes SQLite refuse inserts into ItemContents, so the import fails while it is storing. This
    // comes after createArchive(), whose own item has to be stored first.
    fixture->refuse(archive, QStringLiteral("insert"), QStringLiteral("ItemContents"));
    fixture->openWindow();
    fixture->click(QStringLiteral("Docs"));
    fixture->dialogs.on("ImportPreviewDialog", [](QDialog *dialog) {
        dialog->findChild<QRadioButton *>("rbSelectedArchive")->setChecked(true);
        return int(QDialog::Accepted);
    });
    fixture->answers = QStringList{sample("keepassxc.csv")};

    QVERIFY(fixture->trigger(QStringLiteral("importPasswordsAction")));

    QCOMPARE(fixture->prompts(), QStringList{"critical 导入密码: 密码导入失败，文件夹没有改变。"});
    // Counted by a fresh store from the file itself, not from the window's rows: one item before,
    // one after, so nothing of the refused import was left half written.
    QCOMPARE(ItemStore(CommandFixture::archivePath(archive), Settings::defaultArchiveKey())
                 .items()
                 .size(),
             1);
}

void TestImportCommands::unknownFormatNamesTheExpectedColumns()
{
    fixture->openWindow();
    fixture->answers = QStringList{sample("unknown.csv")};

    QVERIFY(fixture->trigger(QStringLiteral("importPasswordsAction")));

    // The message is checked by its beginning and by one of the column lists it contains, which
    // leaves the rest of its wording free to change.
    QCOMPARE(fixture->prompts().size(), 1);
    QVERIFY(fixture->prompts()[0].startsWith("critical 导入密码: 无法识别的文件格式"));
    QVERIFY(fixture->prompts()[0].contains("Bitwarden：name, login_uri"));
    // A file whose columns are not recognised is refused before there is anything to preview.
    QCOMPARE(fixture->dialogs.count("ImportPreviewDialog"), 0);
}

void TestImportCommands::previewSaysWhenTheFileIsReadAsGb18030_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("said");
    QTest::newRow("GB18030") << sample("chrome-gb18030.csv") << true;
    // Damaged bytes alone must not make the dialog claim another encoding: this file is still
    // treated as UTF-8.
    QTest::newRow("UTF-8 with bad bytes") << sample("chrome-bad-bytes.csv") << false;
}

void TestImportCommands::previewSaysWhenTheFileIsReadAsGb18030()
{
    QFETCH(QString, file);
    QFETCH(bool, said);
    fixture->openWindow();
    fixture->answers = QStringList{file};
    bool shown = false;
    QString text;
    fixture->dialogs.on("ImportPreviewDialog", [&](QDialog *dialog) {
        const auto *label = dialog->findChild<QLabel *>("lbEncoding");
        // isHidden() tells whether the label itself was hidden. isVisible() would also be false
        // while the dialog around it is not on the screen.
        shown = !label->isHidden();
        text = label->text();
        return int(QDialog::Rejected);
    });

    QVERIFY(fixture->trigger(QStringLiteral("importPasswordsAction")));

    // Needed before the next check: if no preview came up, "shown" would keep its initial false
    // and the second row would pass for the wrong reason.
    QCOMPARE(fixture->dialogs.count("ImportPreviewDialog"), 1);
    QCOMPARE(shown, said);
    // The label holds the same text in both rows; whether it is hidden is what makes the
    // difference.
    QCOMPARE(text, QStringLiteral("文件不是 UTF-8 编码，已按 GB18030 读取。"));
}

void TestImportCommands::failedOrCanceledStepLeavesNoNewArchive_data()
{
    QTest::addColumn<int>("step");    // 1: reading, 2: storing
    QTest::addColumn<bool>("refuse"); // else 取消
    // Canceling is the user's own choice and brings no message, so those rows expect an empty
    // list; a refused transaction is reported.
    QTest::addColumn<QStringList>("prompts");
    QTest::newRow("取消 while reading") << 1 << false << QStringList();
    QTest::newRow("取消 while storing") << 2 << false << QStringList();
    QTest::newRow("the transaction fails")
        << 2 << true << QStringList{"critical 导入密码: 密码导入失败，文件夹没有改变。"};
}

// The new archive exists while the entries are stored into it: the handler of the storing step
// finds it, and either makes SQLite refuse the entries or cancels as the button does.
void TestImportCommands::failedOrCanceledStepLeavesNoNewArchive()
{
    QFETCH(int, step);
    QFETCH(bool, refuse);
    QFETCH(QStringList, prompts);
    CommandFixture::createArchive(QStringLiteral("Docs"));
    fixture->openWindow();
    // Taken once the window is open and before the import starts, so a name missing from this list
    // later was added by the import.
    const QStringList before = vaultFileNames();
    fixture->answers = QStringList{sample("keepassxc.csv")};
    fixture->dialogs.on("ImportPreviewDialog", [](QDialog *) { return int(QDialog::Accepted); });
    int steps = 0;
    bool newArchiveSeen = false;
    // Called once for each step, reading first and storing second. With step 2 the first call
    // counts to 1 and returns without touching the dialog, so the reading goes on, and the second
    // call acts.
    fixture->dialogs.on("ImportProgressDialog", [&](QDialog *dialog) {
        if (++steps != step)
            return int(QDialog::Rejected);
        QStringList added = vaultFileNames();
        for (const QString &name : before)
            added.removeAll(name);
        // While reading there is no new file yet, so this stays false for step 1; while storing
        // exactly one is expected.
        newArchiveSeen = added.size() == 1;
        // The second condition also guards added[0]. If the new archive is not there, the step is
        // canceled instead and the check of newArchiveSeen below fails.
        if (refuse && newArchiveSeen)
            fixture->refuse(added[0], QStringLiteral("insert"), QStringLiteral("ItemContents"));
        else
            DialogScript::pushButton(dialog, QStringLiteral("取消"))->click();
        // The same value is returned after a click on 取消, after a refusal and when the step is let
        // through, so it is not what cancels the step; the click is.
        return int(QDialog::Rejected);
    });

    QVERIFY(fixture->trigger(QStringLiteral("importPasswordsAction")));

    // Also shows that nothing follows the stopped step: canceling the reading must not lead on to
    // the storing.
    QCOMPARE(steps, step);
    QCOMPARE(newArchiveSeen, step == 2);
    // The preview lies between the two steps, so it is seen only when the reading was let through.
    QCOMPARE(fixture->dialogs.count("ImportPreviewDialog"), step == 2 ? 1 : 0);
    QCOMPARE(fixture->prompts(), prompts);
    // The new archive's file is gone again and the old one is still there, under the same name.
    QCOMPARE(vaultFileNames(), before);
    QCOMPARE(fixture->archiveNames(), QStringList{"Docs"});
}

// The step waits for the window's thread to handle an event: it can only go on if events are
// handled while it runs, and it runs on a thread of its own.
void TestImportCommands::stepRunsOffTheWindowsThreadWhileEventsGoOn()
{
    // Written on the window's thread and read in a loop on the step's thread, hence atomic.
    std::atomic<bool> eventHandled{false};
    QThread *stepThread = nullptr;
    // Lets the dialog run its event loop, with a time limit, since the step below depends on
    // events being handled meanwhile.
    fixture->dialogs.on("ImportProgressDialog",
                        [](QDialog *dialog) { return DialogScript::execWithTimeout(dialog); });
    const ImportProgressDialog::Outcome outcome = ImportProgressDialog::run(
        nullptr, QStringLiteral("正在读取文件..."), [&](const ImportProgressDialog::Progress &) {
            stepThread = QThread::currentThread();
            // Queued for qApp, which lives on the window's thread, so the flag is set once that
            // thread handles events and not by the step itself.
            QMetaObject::invokeMethod(
                qApp, [&] { eventHandled = true; }, Qt::QueuedConnection);
            // The wait ends after ten seconds at the latest: if no events are handled, the step
            // returns false and the test fails instead of hanging.
            QDeadlineTimer deadline(10000);
            while (!eventHandled && !deadline.hasExpired())
                QThread::msleep(1);
            return bool(eventHandled);
        });
    QCOMPARE(outcome, ImportProgressDialog::Done);
    QVERIFY(stepThread != QThread::currentThread());
}

void TestImportCommands::exportAsksFirstAndWritesAFileOnlyTheOwnerReads_data()
{
    QTest::addColumn<bool>("goOn");
    QTest::newRow("是") << true;
    QTest::newRow("否") << false;
}

void TestImportCommands::exportAsksFirstAndWritesAFileOnlyTheOwnerReads()
{
    QFETCH(bool, goOn);
    const QString archive = CommandFixture::createArchive(QStringLiteral("Docs"), 1);
    // A comma and a quotation mark both have a meaning in CSV, so this password comes back
    // unchanged only if the export quotes it properly.
    addEntry(archive, QStringLiteral("银行"), QStringLiteral("s,e\"cret"));
    // An entry with an empty password is exported too. Together with "银行" that makes the 2 in the
    // message, while the text item of the archive is not counted.
    addEntry(archive, QStringLiteral("mail"), QString());
    fixture->openWindow();
    fixture->click(QStringLiteral("Docs"));
    const QString target = StorageFolders::exportRoot() + QStringLiteral("/out.csv");
    QDir().mkpath(StorageFolders::exportRoot());
    QList<UserPrompt::Request> asked;
    // Takes the place of scripted answers because the requests themselves are examined below:
    // their kind, their text and their default button. An empty string declines the question.
    UserPrompt::setResponder([&](const UserPrompt::Request &request) {
        asked << request;
        if (request.kind == UserPrompt::Question)
            return goOn ? UserPrompt::yes : QString();
        return request.kind == UserPrompt::SaveFile ? target : QString();
    });

    fixture->openArchiveMenu(QStringLiteral("Docs"), QStringLiteral("导出密码…"));
    // The requests are waited for, as they need not have come when the menu call returns. The list
    // must be non-empty before last() may be used on it.
    QTRY_VERIFY(!asked.isEmpty());
    // Going on ends with the information after the file is written; declining leaves the question
    // as the last request.
    QTRY_COMPARE(asked.last().kind, goOn ? UserPrompt::Information : UserPrompt::Question);

    QCOMPARE(asked[0].text,
             QStringLiteral("导出的文件没有加密，任何人都能读取。不要用电子表格程序打开它："
                            "以 =、+、-、@ 开头的内容会被当作公式执行。是否继续？"));
    QVERIFY(asked[0].stopIsDefault);
    QCOMPARE(QFile::exists(target), goOn);
    if (!goOn)
        return;
    // The message names the file, which is plain text, and says to delete it after use.
    QCOMPARE(
        asked.last().text,
        QStringLiteral("导出了 2 条密码到“%1”。这个文件没有加密，用完后请删除它。").arg(target));
    // Octal 0600: the owner may read and write, the group and others may do nothing.
    QCOMPARE(TestFolders::modeBits(target), 0600);
    // The file is read back with the program's own import, so the two directions are checked
    // against each other, the quoting of the first password included.
    PasswordImport import;
    QVERIFY(import.readFile(target));
    QCOMPARE(import.entries.size(), 2);
    QCOMPARE(import.entries[0].title, QStringLiteral("银行"));
    QCOMPARE(import.entries[0].password, QStringLiteral("s,e\"cret"));
}

void TestImportCommands::exportRefusesALinkBeforeWriting_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("link to a file") << true;
    // QFile::exists() follows links and reports a dangling one as missing, so this row catches a
    // check that takes such a path for a free name.
    QTest::newRow("dangling link") << false;
}

// The chosen path is refused with its reason before anything is written: the export's own
// check at the rename would only say that it failed.
void TestImportCommands::exportRefusesALinkBeforeWriting()
{
    QFETCH(bool, targetExists);
    const QString archive = CommandFixture::createArchive(QStringLiteral("Docs"), 1);
    addEntry(archive, QStringLiteral("mail"), QStringLiteral("s3cret"));
    fixture->openWindow();
    fixture->click(QStringLiteral("Docs"));
    QDir().mkpath(StorageFolders::exportRoot());
    const QString target = StorageFolders::exportRoot() + QStringLiteral("/victim.txt");
    const QString link = StorageFolders::exportRoot() + QStringLiteral("/out.csv");
    if (targetExists)
        QVERIFY(TestFolders::writeFile(target, "the user's own file\n"));
    // Made whether or not the target exists; without a target it is the dangling link of the
    // second row.
    QVERIFY(QFile::link(target, link));
    QList<UserPrompt::Request> asked;
    UserPrompt::setResponder([&](const UserPrompt::Request &request) {
        asked << request;
        if (request.kind == UserPrompt::Question)
            return UserPrompt::yes;
        return request.kind == UserPrompt::SaveFile ? link : QString();
    });

    fixture->openArchiveMenu(QStringLiteral("Docs"), QStringLiteral("导出密码…"));

    // The question, the choice of the file and the refusal, in that order. A success message would
    // make a fourth request or stand in the third place.
    QTRY_COMPARE(asked.size(), 3);
    QCOMPARE(asked[2].kind, UserPrompt::Critical);
    QCOMPARE(asked[2].text, QStringLiteral("“out.csv”是一个链接，密码不会导出到链接指向的文件。"
                                           "请选择别的文件名。"));
    // The link itself was not replaced by an exported file and still leads to the same target.
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    // For the dangling link this means that no file was created through it.
    QCOMPARE(QFileInfo::exists(target), targetExists);
    if (targetExists) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("the user's own file\n"));
    }
}

// After the weak password is changed in the editor, the list is made again without it.
void TestImportCommands::checkupListsOpensAndRefreshes()
{
    const QString first = CommandFixture::createArchive(QStringLiteral("Home"));
    const QString second = CommandFixture::createArchive(QStringLiteral("Work"));
    // Four entries with three findings to come: "router" has a weak password, the two "vpn"
    // entries share one, and "fine" has a strong password of its own and must not be listed.
    addEntry(first, QStringLiteral("router"), QStringLiteral("password1"));
    addEntry(first, QStringLiteral("fine"), QStringLiteral("vX9#qL2!mZ7&wR4$tB8^"));
    addEntry(second, QStringLiteral("vpn"), QStringLiteral("Gq7!rT2#xW9$kL4&pV6*"));
    addEntry(second, QStringLiteral("vpn copy"), QStringLiteral("Gq7!rT2#xW9$kL4&pV6*"));
    fixture->openWindow();
    QStringList before;
    QStringList after;
    QString summaryAfter;
    QStringList afterClose;
    fixture->dialogs.on("PasswordViewDialog", [](QDialog *editor) {
        editor->findChild<QLineEdit *>(QStringLiteral("linePass"))
            ->setText(QStringLiteral("N5%hJ8*eP3@yK6(cU1)s"));
        editor->findChild<QToolButton *>(QStringLiteral("tbOK"))->click();
        return editor->result();
    });
    // Everything happens while the check-up is open: the list is read, its first finding is opened
    // and edited, and the list is read again.
    fixture->dialogs.on("CheckupDialog", [&](QDialog *dialog) {
        before = tableRows(dialog, "twFindings");
        // Row 0 is "router" in "Home". The call comes back after the editor's handler has
        // confirmed the new password, so the next line already sees the refreshed table.
        static_cast<CheckupDialog *>(dialog)->openFinding(0);
        after = tableRows(dialog, "twFindings");
        summaryAfter = labelText(dialog, "lbSummary");
        // Closed from within the handler, so that the table can be read once more while the dialog
        // object still exists: a closed check-up keeps no findings.
        dialog->done(QDialog::Rejected);
        afterClose = tableRows(dialog, "twFindings");
        return int(QDialog::Rejected);
    });
    fixture->answers = QStringList{UserPrompt::yes};

    QVERIFY(fixture->trigger(QStringLiteral("checkupAction")));

    QCOMPARE(before, (QStringList{"Home | router | 弱密码", "Work | vpn | 重复使用",
                                  "Work | vpn copy | 重复使用"}));
    QCOMPARE(after, (QStringList{"Work | vpn | 重复使用", "Work | vpn copy | 重复使用"}));
    // All four entries are still counted as checked; the weak one has moved to none of the other
    // groups.
    QCOMPARE(summaryAfter,
             QStringLiteral("共检查 4 条密码：空 0 条，弱 0 条，重复 2 条，超过一年未修改 0 条"));
    QVERIFY(afterClose.isEmpty());
}

// The entry edited in the check-up's editor shows in the main window's rows as stored.
void TestImportCommands::checkupEditShowsInTheListedArchive()
{
    const QString home = CommandFixture::createArchive(QStringLiteral("Home"));
    addEntry(home, QStringLiteral("router"), QStringLiteral("password1"));
    fixture->openWindow();
    // Lists "Home" before the check-up, so its row is on display when the entry is changed from
    // elsewhere.
    fixture->click(QStringLiteral("Home"));
    fixture->dialogs.on("PasswordViewDialog", [](QDialog *editor) {
        // Title and password are both changed, so the row has to take over a new name as well as a
        // new size and time.
        editor->findChild<QLineEdit *>(QStringLiteral("linetitle"))->setText("modem");
        editor->findChild<QLineEdit *>(QStringLiteral("linePass"))
            ->setText(QStringLiteral("N5%hJ8*eP3@yK6(cU1)s"));
        editor->findChild<QToolButton *>(QStringLiteral("tbOK"))->click();
        return editor->result();
    });
    fixture->dialogs.on("CheckupDialog", [&](QDialog *dialog) {
        static_cast<CheckupDialog *>(dialog)->openFinding(0);
        return int(QDialog::Rejected);
    });
    fixture->answers = QStringList{UserPrompt::yes};

    QVERIFY(fixture->trigger(QStringLiteral("checkupAction")));

    // A store of its own reads the archive's file, giving figures that do not come from the
    // window. Item 1 is the archive's first item and stands in row 0.
    const ItemStore stored(CommandFixture::archivePath(home), Settings::defaultArchiveKey());
    QCOMPARE(fixture->itemNames(), QStringList{"modem.pass"});
    QCOMPARE(fixture->itemRecord(0).size(), stored.record(1)->size());
    QCOMPARE(fixture->itemRecord(0).lastTime(), stored.record(1)->lastTime());
    QCOMPARE(fixture->archiveRecord(QStringLiteral("Home"))->lastTime(),
             stored.summary()->lastTime);
}

void TestImportCommands::importIntoANewArchiveListsItOnce()
{
    CommandFixture::createArchive(QStringLiteral("Docs"));
    fixture->openWindow();
    fixture->answers = QStringList{sample("bitwarden.csv")};
    fixture->dialogs.on("ImportPreviewDialog", [](QDialog *) { return int(QDialog::Accepted); });

    QVERIFY(fixture->trigger(QStringLiteral("importPasswordsAction")));

    QCOMPARE(fixture->archiveNames(), (QStringList{"Docs", "从 Bitwarden 导入"}));
    // The catalogue is counted as well as the visible names: an archive that is created and then
    // filled during one import must not be entered twice.
    QCOMPARE(fixture->catalogue.pcArchives().size(), 2);
    const ArchiveRecordPtr imported = fixture->archiveRecord(QStringLiteral("从 Bitwarden 导入"));
    const QString path = CommandFixture::archivePath(imported->fileName());
    // The imported record must carry the figures the file has after the entries went in, not those
    // of the empty archive it started as.
    const std::optional<ItemStore::Summary> truth =
        ItemStore(path, Settings::defaultArchiveKey()).summary();
    QCOMPARE(imported->itemCount(), 2);
    // A missing count becomes -1, which cannot equal the 2 checked above.
    QCOMPARE(imported->itemCount(), truth->itemCount.value_or(-1));
    QCOMPARE(imported->size(), truth->size);
    QCOMPARE(imported->lastTime(), truth->lastTime);
    QCOMPARE(fixture->itemNames(), (QStringList{"Mail, work.pass", "www.example.org.pass"}));
    QCOMPARE(fixture->statusText(), QStringLiteral("[从 Bitwarden 导入]包含文件2个"));
}

// Supplies main() with the application object that widgets need. The moc output is included after
// it because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestImportCommands)
#include "tst_importcommands.moc"
