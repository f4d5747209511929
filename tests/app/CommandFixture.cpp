/*
 * Sets up the application's main window over a reset vault for tests and drives it through its
 * lists, menus and actions. A responder stands in for the user at prompts: it records each request
 * and replies from the answers queue. Archives created before openWindow are picked up by its
 * scan. The lookups and clicks go through window, so they need it open. They address archives by
 * shown name, while the direct database changes take the file name.
 */
#include "CommandFixture.h"

#include "ArchiveFormat.h"
#include "ArchiveListView.h"
#include "ArchiveModel.h"
#include "ArchiveView.h"
#include "ItemListView.h"
#include "ItemModel.h"
#include "ItemStore.h"
#include "MainWindow.h"
#include "Settings.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "StorageFolders.h"
#include "TestFolders.h"
#include "VaultScanBox.h"
#include "WindowProbe.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QtTest>

namespace {
QString kindWord(UserPrompt::Kind kind)
{
    switch (kind) {
    case UserPrompt::Critical:
        return QStringLiteral("critical");
    case UserPrompt::Information:
        return QStringLiteral("information");
    case UserPrompt::Question:
        return QStringLiteral("question");
    default:
        return QStringLiteral("file");
    }
}
} // namespace

CommandFixture::CommandFixture()
    : catalogue(StorageFolders::vaultFolder(), Settings::defaultArchiveKey())
{
    TestFolders::resetVaultAndTemp();
    UserPrompt::setResponder([this](const UserPrompt::Request &request) {
        requests.append(request);
        // Only these kinds use up an answer; information and critical boxes get an empty string
        // and leave the queue alone. Answers are therefore queued for questions and file choices
        // only, in the order they will be asked.
        const bool answered = request.kind == UserPrompt::Question ||
                              request.kind == UserPrompt::OpenFile ||
                              request.kind == UserPrompt::SaveFile;
        return answered && !answers.isEmpty() ? answers.takeFirst() : QString();
    });
}

CommandFixture::~CommandFixture()
{
    // The window goes first, so a prompt raised while it is being destroyed still reaches this
    // responder. The responder captures this and must be removed before the fixture's members are
    // gone.
    delete window;
    UserPrompt::setResponder({});
}

QString CommandFixture::createArchive(const QString &name, int textItems)
{
    QDir().mkpath(StorageFolders::vaultFolder());
    // Rising file names, so the vault lists the archives in the order they were made.
    static int made = 0;
    // The counter is static, so it runs on across fixtures and no name repeats within a process;
    // the first file is 31 zeros, a 1 and ".dat".
    const QString fileName = QStringLiteral("%1.dat").arg(++made, 32, 10, QLatin1Char('0'));
    const QString path = archivePath(fileName);
    const QString key = Settings::defaultArchiveKey();
    // An empty file name tells the test that creation failed.
    if (!ArchiveFormat::create(path, key, name, QStringLiteral("document")))
        return QString();
    for (int i = 1; i <= textItems; ++i)
        ItemStore(path, key).addText(QStringLiteral("text %1").arg(i),
                                     QStringLiteral("item%1.txt").arg(i), QString());
    return fileName;
}

QString CommandFixture::archivePath(const QString &fileName)
{
    return StorageFolders::vaultFolder() + QLatin1Char('/') + fileName;
}

void CommandFixture::runSql(const QString &fileName, const QString &sql) const
{
    SqliteDatabase database;
    // A failed check returns from this method only: the test is marked as failed, but its caller
    // runs on.
    QVERIFY(database.open(archivePath(fileName), Settings::defaultArchiveKey()));
    SqliteWrapper wrapper(&database);
    QVERIFY2(wrapper.execute(sql) && !wrapper.stepFailed(), qPrintable(sql));
}

void CommandFixture::refuse(const QString &fileName, const QString &operation,
                            const QString &table) const
{
    // With "insert" and a table t this makes the trigger refuse_insert_t, which aborts each insert
    // into t, so a test can see how a failing write is handled.
    runSql(fileName, QStringLiteral("create trigger refuse_%1_%2 before %1 on %2 "
                                    "begin select raise(abort, 'refused'); end")
                         .arg(operation, table));
}

MainWindow *CommandFixture::openWindow()
{
    window = new MainWindow(catalogue, *clipboardGuard, exports);
    window->show();
    VaultScanBox::scan(catalogue);
    catalogue.relist();
    return window;
}

ArchiveView *CommandFixture::view() const
{
    return window->findChild<ArchiveView *>();
}

ArchiveListView *CommandFixture::archiveList() const
{
    return WindowProbe::archiveList(window);
}

ItemListView *CommandFixture::itemList() const
{
    return window->findChild<ItemListView *>(QStringLiteral("itemList"));
}

int CommandFixture::itemCount() const
{
    return itemList()->items()->rowCount();
}

QModelIndex CommandFixture::archiveEntry(const QString &name) const
{
    const ArchiveModel *archives = archiveList()->archives();
    for (int row = 0; row < archives->rowCount(); ++row) {
        if (archives->record(row)->name() == name)
            return archives->index(row);
    }
    // An invalid index marks an unknown name; of equal names the first row wins.
    return {};
}

ArchiveRecordPtr CommandFixture::archiveRecord(const QString &name) const
{
    return archiveList()->archives()->record(archiveEntry(name).row());
}

RowMenuDriver::Shown CommandFixture::openArchiveMenu(const QString &name, const QString &entry)
{
    const QModelIndex index = archiveEntry(name);
    if (!index.isValid())
        return {};
    // Scrolled first, since visualRect gives viewport coordinates and the centre must lie in the
    // visible part for the event to hit the row.
    archiveList()->scrollTo(index);
    return RowMenuDriver::openAt(archiveList()->viewport(),
                                 archiveList()->visualRect(index).center(),
                                 QContextMenuEvent::Mouse, entry);
}

ItemRecord CommandFixture::itemRecord(int row) const
{
    return itemList()->items()->entry(row).record;
}

bool CommandFixture::trigger(const QString &actionName) const
{
    auto *action = window->findChild<QAction *>(actionName);
    if (action)
        action->trigger();
    // The pointer becomes a bool: true tells only that the action was found, not that triggering
    // it had an effect.
    return action;
}

void CommandFixture::click(const QString &archiveName)
{
    const QModelIndex entry = archiveEntry(archiveName);
    QVERIFY2(entry.isValid(), qPrintable(archiveName));
    ArchiveListView *archives = archiveList();
    archives->scrollTo(entry);
    QTest::mouseClick(archives->viewport(), Qt::LeftButton, Qt::NoModifier,
                      archives->visualRect(entry).center());
}

QStringList CommandFixture::archiveNames() const
{
    return WindowProbe::archiveRowNames(window);
}

QStringList CommandFixture::itemNames() const
{
    QStringList names;
    for (int row = 0; row < itemCount(); ++row)
        names.append(itemRecord(row).name());
    return names;
}

QString CommandFixture::statusText() const
{
    return window->findChild<QLabel *>(QStringLiteral("statusLabel"))->text();
}

// The texts the archive's row shows, joined by "|".
QString CommandFixture::archiveRowText(const QString &name) const
{
    return WindowProbe::archiveRowText(archiveList(), archiveEntry(name).row());
}

QStringList CommandFixture::prompts() const
{
    QStringList shown;
    for (const UserPrompt::Request &request : requests) {
        // File choices are left out; a question reads "question title: text", with the word for
        // its kind first.
        if (request.kind != UserPrompt::OpenFile && request.kind != UserPrompt::SaveFile)
            shown.append(kindWord(request.kind) + QLatin1Char(' ') + request.title +
                         QStringLiteral(": ") + request.text);
    }
    return shown;
}
