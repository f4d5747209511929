// The vault scan as the user sees it: a waiting box without a close button while the
// catalogue reads the vault folder, and none when there is no key to scan with.

#include "ArchiveFormat.h"
#include "StorageFolders.h"
#include "TestFolders.h"
#include "VaultCatalogue.h"
#include "VaultScanBox.h"
#include "WaitingDialog.h"

#include <QApplication>
#include <QDir>
#include <QtTest>

namespace {
const QString kKey = QStringLiteral("Tx4hW");

// Records every WaitingDialog that is shown, with what it showed and what the catalogue held
// at that moment.
class WaitingWatcher : public QObject
{
public:
    struct Seen
    {
        QString title;
        QString text;
        Qt::WindowFlags flags;
        QStringList listed;
    };

    explicit WaitingWatcher(const VaultCatalogue &catalogue) : catalogue(catalogue) {}
    QList<Seen> seen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<WaitingDialog *>(watched);
        if (dialog && event->type() == QEvent::Show)
            seen.append({dialog->windowTitle(), dialog->text(), dialog->windowFlags(), listed()});
        return false;
    }

private:
    QStringList listed() const
    {
        QStringList names;
        for (const ArchiveRecordPtr &record : catalogue.pcArchives())
            names << record->fileName();
        return names;
    }

    const VaultCatalogue &catalogue;
};

int liveWaitingDialogs()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += qobject_cast<WaitingDialog *>(widget) ? 1 : 0;
    return count;
}
} // namespace

class TestVaultScanBox : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void boxWhileTheScanRuns_data();
    void boxWhileTheScanRuns();
};

void TestVaultScanBox::init()
{
    TestFolders::resetVaultAndTemp();
    QVERIFY(QDir().mkpath(StorageFolders::vaultFolder()));
}

void TestVaultScanBox::boxWhileTheScanRuns_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("boxShown");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("archive key") << kKey << true << QStringList{"a.dat"};
    QTest::newRow("no key") << QString() << false << QStringList();
}

// The box comes up before the scan replaces the catalogue's records and is gone after it.
void TestVaultScanBox::boxWhileTheScanRuns()
{
    QFETCH(QString, key);
    QFETCH(bool, boxShown);
    QFETCH(QStringList, listed);
    QVERIFY(ArchiveFormat::create(StorageFolders::vaultFile(QStringLiteral("a.dat")), kKey,
                                  QStringLiteral("A"), QStringLiteral("password")));
    VaultCatalogue catalogue(StorageFolders::vaultFolder(), key);
    auto stale = ArchiveRecordPtr::create();
    stale->setFileName(QStringLiteral("stale.dat"));
    catalogue.appendPcArchive(stale);
    WaitingWatcher watcher(catalogue);
    qApp->installEventFilter(&watcher);

    VaultScanBox::scan(catalogue);

    qApp->removeEventFilter(&watcher);
    QStringList found;
    for (const ArchiveRecordPtr &record : catalogue.pcArchives())
        found << record->fileName();
    QCOMPARE(found, listed);
    QCOMPARE(liveWaitingDialogs(), 0);
    if (!boxShown) {
        QVERIFY(watcher.seen.isEmpty());
        return;
    }
    QCOMPARE(watcher.seen.size(), 1);
    const WaitingWatcher::Seen &box = watcher.seen.first();
    QCOMPARE(box.title, QStringLiteral("查找保险箱"));
    QCOMPARE(box.text, QStringLiteral("正在查找保险箱，请稍等..."));
    QVERIFY(!(box.flags & Qt::WindowCloseButtonHint));
    QCOMPARE(box.listed, QStringList{"stale.dat"});
}

QTEST_MAIN(TestVaultScanBox)
#include "tst_vaultscanbox.moc"
