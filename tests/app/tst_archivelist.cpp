// The archive list tells the truth about the vault: after whatever changes the catalogue (a
// scan, a lock and unlock, a passphrase set, a version restored), each vault file has one row,
// with the figures the file holds now, and the archive listed before is listed again.

#include "AddedItem.h"
#include "ArchiveListView.h"
#include "ArchiveModel.h"
#include "ArchiveRecord.h"
#include "ArchiveVersions.h"
#include "CommandFixture.h"
#include "DialogScript.h"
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
#include <QtTest>

namespace {
const QString passphrase = QStringLiteral("Lantern-orbit-Quartz-1947");

void fill(QDialog *dialog, const char *field, const QString &text)
{
    if (auto *edit = dialog->findChild<QLineEdit *>(QLatin1String(field)))
        edit->setText(text);
}

// The archive names and item counts the vault's files hold, in file name order.
QStringList vaultTruth(const ArchiveKey &key)
{
    QStringList truth;
    const QDir vault(StorageFolders::vaultFolder());
    for (const QString &file :
         vault.entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name)) {
        ArchiveRecord record;
        if (ItemStore(vault.filePath(file), key).readArchiveRecord(record))
            truth << QStringLiteral("%1 %2").arg(record.name()).arg(record.itemCount());
    }
    return truth;
}
} // namespace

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
    void setPassphrase();
    void lockAndUnlock();
    void restoreOlderVersion();
    void replaceBySync();

    std::unique_ptr<CommandFixture> fixture;
    QString notes;
};

void TestArchiveList::init()
{
    Settings::setMasterPassphraseSet(false);
    fixture = std::make_unique<CommandFixture>();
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
    std::sort(records.begin(), records.end(),
              [](const auto &a, const auto &b) { return a->fileName() < b->fileName(); });
    for (const ArchiveRecordPtr &record : records)
        rows << QStringLiteral("%1 %2").arg(record->name()).arg(record->itemCount());
    return rows;
}

void TestArchiveList::setPassphrase()
{
    PassphraseCommands commands(fixture->catalogue, fixture->window,
                                KeyDerivation::interactiveCost());
    fixture->dialogs.on("PassphraseDialog", [](QDialog *dialog) {
        fill(dialog, "edNew", passphrase);
        fill(dialog, "edRepeat", passphrase);
        dialog->findChild<QPushButton *>(QStringLiteral("pbOK"))->click();
        return dialog->result();
    });
    fixture->answers = QStringList{UserPrompt::yes, UserPrompt::yes};
    commands.setPassphrase();
    QVERIFY(Settings::masterPassphraseSet());
}

void TestArchiveList::lockAndUnlock()
{
    setPassphrase();
    SyncRun syncRun;
    SyncRunWatch runOwner(syncRun);
    VaultLock lock(fixture->catalogue, *fixture->clipboardGuard, fixture->exports, runOwner);
    lock.setWindow(fixture->window);
    fixture->dialogs.on("UnlockDialog", [](QDialog *dialog) {
        fill(dialog, "edPassphrase", passphrase);
        DialogScript::pushButton(dialog, QStringLiteral("解锁"))->click();
        return dialog->result();
    });
    lock.lock();
    QCOMPARE(fixture->dialogs.count("UnlockDialog"), 1);
    QVERIFY(!lock.isLocked());
}

// A version from before an item was added is put back through the row's menu.
void TestArchiveList::restoreOlderVersion()
{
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
    QTRY_COMPARE(fixture->dialogs.count("RestoreVersionDialog"), 1);
}

// A phone's upload takes the place of the archive's file, and the window lists the vault again
// once the sync has ended.
void TestArchiveList::replaceBySync()
{
    const QString uploaded = CommandFixture::createArchive(QStringLiteral("From the phone"), 4);
    QVERIFY(QFile::remove(CommandFixture::archivePath(notes)));
    QVERIFY(
        QFile::rename(CommandFixture::archivePath(uploaded), CommandFixture::archivePath(notes)));
    VaultScanBox::scan(fixture->catalogue);
    fixture->catalogue.relist();
}

void TestArchiveList::listHoldsEachFileOnce_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("scan") << "scan";
    QTest::newRow("lock and unlock") << "lock";
    QTest::newRow("passphrase set") << "passphrase";
    QTest::newRow("version restored") << "restore";
    QTest::newRow("paired again") << "pairing";
    QTest::newRow("replaced by a sync") << "sync";
}

void TestArchiveList::listHoldsEachFileOnce()
{
    QFETCH(QString, change);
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
        QCOMPARE(shownRows(), QStringList());
        fixture->catalogue.relist();
    } else if (change == QLatin1String("sync")) {
        replaceBySync();
    } else {
        restoreOlderVersion();
    }

    const QStringList truth = vaultTruth(fixture->catalogue.key());
    QCOMPARE(truth.size(), 2);
    QCOMPARE(shownRows(), truth);
    if (change == QLatin1String("lock"))
        QCOMPARE(fixture->itemCount(), 2);
}

QTEST_MAIN(TestArchiveList)
#include "tst_archivelist.moc"
