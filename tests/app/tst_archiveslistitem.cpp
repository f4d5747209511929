// The archive row: what it shows of its record and what its context menu asks for.

#include "ArchiveRecord.h"
#include "ArchivesListItem.h"
#include "HostileText.h"
#include "RowMenuDriver.h"

#include <QCursor>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

namespace {
// All records get the same file name here. That does no harm, since each test shows a single row
// and none looks a record up by its file.
ArchiveRecordPtr record(const QString &name, qint64 size, int itemCount, int type)
{
    auto result = ArchiveRecordPtr::create();
    result->setFileName(QStringLiteral("0123456789abcdef0123456789abcdef.dat"));
    result->setName(name);
    result->setSize(size);
    result->setItemCount(itemCount);
    result->setType(archiveKindFromNumber(type));
    result->setLastTime(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
    return result;
}

// Finds the label by its object name anywhere below the row, so the tests read what the row
// displays without access to its members. Renaming a label in the row breaks the tests here, and
// the label has to exist.
QString labelText(const QWidget &row, const char *name)
{
    return row.findChild<QLabel *>(QLatin1String(name))->text();
}

// Asks for the pixmap by value, then turns it into an image, since pixmaps cannot be compared
// pixel by pixel.
QImage shownPicture(const QWidget &row)
{
    return row.findChild<QLabel *>(QStringLiteral("lbPicPC"))->pixmap(Qt::ReturnByValue).toImage();
}
} // namespace

// Tests one row widget on its own, without a list or catalogue around it. A test gives the row a
// record, reads the labels back by object name, and for the menu counts the row's signals. The row
// shares the record instead of copying it, which the tests for refreshing and for lifetime pin
// down from both sides.
class TestArchivesListItem : public QObject
{
    Q_OBJECT
private slots:
    void showsTheRecord_data();
    void showsTheRecord();
    void kindPicture_data();
    void kindPicture();
    void nothingShownWithoutARecord();
    void refreshShowsChangesToTheSharedRecord();
    void keepsTheRecordAliveAfterTheListDropsIt();
    void contextMenuAsksForTheArchiveCommands_data();
    void contextMenuAsksForTheArchiveCommands();
    void contextMenuEntries();
    void hostileNameShownAsText_data();
    void hostileNameShownAsText();
};

void TestArchivesListItem::showsTheRecord_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("itemCount");
    QTest::addColumn<QString>("nameText");
    QTest::addColumn<QString>("sizeText");

    QTest::newRow("empty file") << "Notes" << qint64(0) << 0 << "Notes  (0个文件)"
                                << "大小：0k";
    QTest::newRow("1023 bytes") << "Notes" << qint64(1023) << 1 << "Notes  (1个文件)"
                                << "大小：0k";
    QTest::newRow("new archive") << "新文件夹" << qint64(10240) << 0 << "新文件夹  (0个文件)"
                                 << "大小：10k";
    // 5 GiB are 5 * 1024 * 1024 = 5242880 KiB, and the 1023 bytes over are dropped. The row is
    // expected to keep the unit k even for a size like this, and the number needs 64-bit
    // arithmetic from the first factor on.
    QTest::newRow("over 4 GiB") << "Big" << qint64(5) * 1024 * 1024 * 1024 + 1023 << 123456
                                << "Big  (123456个文件)"
                                << "大小：5242880k";
    // The name must not be taken as a pattern: with the count 7 filled in after it, "%1" would
    // turn into 7.
    QTest::newRow("name with placeholders") << "%1 %2" << qint64(2048) << 7 << "%1 %2  (7个文件)"
                                            << "大小：2k";
}

void TestArchivesListItem::showsTheRecord()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(int, itemCount);

    ArchivesListItem row;
    row.setRecord(record(name, size, itemCount, 0));

    // The expected text comes from the column named in the second argument, which is why the test
    // does not fetch these two columns itself.
    QTEST(labelText(row, "lbPcName"), "nameText");
    QTEST(labelText(row, "lbPcSize"), "sizeText");
    // The item count is part of the name text, so the label for the number stays empty.
    QCOMPARE(labelText(row, "lbPcNumber"), QString());
    QCOMPARE(labelText(row, "lbPcTime"), QStringLiteral("修改日期：2021-03-04 05:06:07"));
}

void TestArchivesListItem::kindPicture_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("icon");
    QTest::newRow("password") << 0 << ":/image/password.png";
    QTest::newRow("document") << 1 << ":/image/document.png";
    QTest::newRow("photo") << 2 << ":/image/photo.png";
    QTest::newRow("sound") << 3 << ":/image/sound.png";
    QTest::newRow("other") << 4 << ":/image/other.png";
    // Kind numbers outside the known ones, 9 and -1, fall back to the picture of "other".
    QTest::newRow("unknown code") << 9 << ":/image/other.png";
    QTest::newRow("negative code") << -1 << ":/image/other.png";
}

void TestArchivesListItem::kindPicture()
{
    QFETCH(int, type);
    QFETCH(QString, icon);

    ArchivesListItem row;
    row.setRecord(record(QStringLiteral("A"), 0, 0, type));

    // The expected picture is scaled just as the row must do it. Fast and smooth scaling give
    // different pixels, so changing the mode or the size in the row makes this comparison fail.
    const QImage expected =
        QPixmap(icon).scaled(QSize(32, 32), Qt::KeepAspectRatio, Qt::FastTransformation).toImage();
    QCOMPARE(shownPicture(row), expected);
}

void TestArchivesListItem::nothingShownWithoutARecord()
{
    ArchivesListItem row;
    // Refreshing a row that never got a record is allowed: it shows the placeholder name, leaves
    // size and time empty and keeps the record null.
    row.refresh();
    QCOMPARE(labelText(row, "lbPcName"), QStringLiteral("无"));
    QCOMPARE(labelText(row, "lbPcSize"), QString());
    QCOMPARE(labelText(row, "lbPcTime"), QString());
    QVERIFY(row.record().isNull());
}

void TestArchivesListItem::refreshShowsChangesToTheSharedRecord()
{
    ArchivesListItem row;
    const ArchiveRecordPtr shared = record(QStringLiteral("Old"), 1024, 1, 0);
    row.setRecord(shared);

    shared->setName(QStringLiteral("New"));
    shared->setItemCount(2);
    // Changing the record does not reach the labels by itself; the row still shows the old text
    // until refresh() reads the record again. Whoever changes a shared record has to call it.
    QCOMPARE(labelText(row, "lbPcName"), QStringLiteral("Old  (1个文件)"));
    row.refresh();
    QCOMPARE(labelText(row, "lbPcName"), QStringLiteral("New  (2个文件)"));
    // Still the same object, so refreshing did not swap the record for a copy.
    QCOMPARE(row.record(), shared);
}

void TestArchivesListItem::keepsTheRecordAliveAfterTheListDropsIt()
{
    ArchivesListItem row;
    {
        // The list is the only other owner of the record and dies at the end of this block. From
        // there on the row's own shared pointer keeps the record alive; a raw pointer would dangle
        // in the lines below.
        QList<ArchiveRecordPtr> catalogueList{record(QStringLiteral("Kept"), 3072, 4, 1)};
        row.setRecord(catalogueList.first());
    }
    QCOMPARE(row.record()->name(), QStringLiteral("Kept"));
    row.refresh();
    QCOMPARE(labelText(row, "lbPcName"), QStringLiteral("Kept  (4个文件)"));
}

void TestArchivesListItem::contextMenuAsksForTheArchiveCommands_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("signal");
    // The row's signals carry no argument, since a row stands for one archive and the receiver can
    // tell which from the sender.
    QTest::newRow("rename") << "重命名" << QByteArray(SIGNAL(renameItem()));
    QTest::newRow("delete") << "删除" << QByteArray(SIGNAL(deleteItem()));
    QTest::newRow("compress") << "压缩文件夹" << QByteArray(SIGNAL(compressItem()));
    QTest::newRow("restore") << "恢复旧版本" << QByteArray(SIGNAL(restoreItem()));
    QTest::newRow("export") << "导出密码…" << QByteArray(SIGNAL(exportItem()));
}

void TestArchivesListItem::contextMenuAsksForTheArchiveCommands()
{
    QFETCH(QString, entry);
    QFETCH(QByteArray, signal);

    ArchivesListItem row;
    row.setRecord(record(QStringLiteral("A"), 0, 0, 0));
    row.show();
    // Watches the signal that this table row expects. The five spies below watch every command,
    // the expected one included, so their sum shows whether another command was asked for too.
    QSignalSpy chosen(&row, signal.constData());
    QSignalSpy rename(&row, SIGNAL(renameItem()));
    QSignalSpy remove(&row, SIGNAL(deleteItem()));
    QSignalSpy compress(&row, SIGNAL(compressItem()));
    QSignalSpy restore(&row, SIGNAL(restoreItem()));
    QSignalSpy exportEntries(&row, SIGNAL(exportItem()));

    RowMenuDriver::open(&row, entry);

    QTRY_COMPARE(chosen.count(), 1);
    // Lets late signals arrive, so that a second one would be counted.
    QCoreApplication::processEvents();
    QCOMPARE(rename.count() + remove.count() + compress.count() + restore.count() +
                 exportEntries.count(),
             1);
}

// The row has no record here, so the menu's entries and icons are shown not to depend on one.
void TestArchivesListItem::contextMenuEntries()
{
    ArchivesListItem row;
    row.show();
    // The menu should open where the pointer is, so the pointer is first moved to a point within
    // the row, given in the row's coordinates.
    QCursor::setPos(row.mapToGlobal(QPoint(40, 20)));
    QSignalSpy rename(&row, SIGNAL(renameItem()));

    const RowMenuDriver::Shown shown = RowMenuDriver::open(&row, QString());

    QCOMPARE(shown.entries, QStringList({"重命名", "-", "删除", "-", "压缩文件夹", "-",
                                         "恢复旧版本", "-", "导出密码…"}));
    // One icon slot for each entry, the dashes included, in the same order as the entries above.
    QList<QImage> icons;
    for (const char *icon :
         {":/image/folder.png", "", ":/image/delete.png", "", ":/image/compress.png", "",
          ":/image/action-undo.png", "", ":/image/save.png"})
        icons.append(RowMenuDriver::iconPicture(QLatin1String(icon)));
    QCOMPARE(shown.icons, icons);
    QVERIFY(shown.atCursor);
    QCoreApplication::processEvents();
    QCOMPARE(rename.count(), 0);
}

void TestArchivesListItem::hostileNameShownAsText_data()
{
    HostileText::addNameRows();
}

// A name from the phone or a synced archive file is text, however it looks.
void TestArchivesListItem::hostileNameShownAsText()
{
    QFETCH(QString, name);
    ArchivesListItem row(nullptr);
    row.setRecord(record(name, 2048, 3, 1));

    // The helper returns a description of what went wrong, and an empty one means that the name is
    // shown as plain text. Comparing it, instead of testing a bool, puts the reason into the
    // failure message.
    QCOMPARE(HostileText::plainTextProblem(&row, name), QString());
    QCOMPARE(labelText(row, "lbPcName"), name + QStringLiteral("  (3个文件)"));
}

QTEST_MAIN(TestArchivesListItem)
#include "tst_archiveslistitem.moc"
