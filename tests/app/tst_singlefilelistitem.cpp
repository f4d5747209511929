// The item row: what it shows of its record, its buttons and context menu, and the rename it
// carries out on the archive itself.

#include "AddedItem.h"
#include "ArchiveFormat.h"
#include "BombPicture.h"
#include "ChangeNameDialog.h"
#include "ClipboardGuard.h"
#include "CommonUtils.h"
#include "HostileText.h"
#include "ItemStore.h"
#include "RowMenuDriver.h"
#include "SingleFileListItem.h"
#include "TestFolders.h"
#include "UserPrompt.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

// Sets up a row's record, calls refresh() and compares the labels, picture, menu and signals with
// what the record calls for. init() makes a new archive for each test, and items are put in and
// read back through ItemStore, so a rename is checked in the row, in its record and in the
// archive. Dialogs and messages are answered by drivers installed in UserPrompt, which must be
// removed again because they refer to objects local to a test. The declaration here lets the list
// item pointer carried by the row's signals be kept in a QVariant.
Q_DECLARE_METATYPE(QListWidgetItem *)

namespace {
const QString kKey = QStringLiteral("Tx4hW");

QString labelText(const QWidget &row, const char *name)
{
    // The label is used unchecked, so the name must match the object name in the row's form.
    return row.findChild<QLabel *>(QLatin1String(name))->text();
}

QImage shownPicture(const QWidget &row)
{
    return row.findChild<QLabel *>(QStringLiteral("lbPic"))->pixmap(Qt::ReturnByValue).toImage();
}

QImage scaledLike(const QPixmap &picture, const QWidget &row)
{
    const QSize size = row.findChild<QLabel *>(QStringLiteral("lbPic"))->size();
    // The expected picture has to be scaled the same way as the row's own, ratio and
    // transformation included, or the comparison of pixels would fail.
    return picture.scaled(size, Qt::KeepAspectRatio, Qt::FastTransformation).toImage();
}

QString pngBase64(const QColor &colour)
{
    // Twice as wide as high, so that a stretched picture can be told from one scaled with its
    // ratio kept, unless the label has the same shape.
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

QString archivePath()
{
    return CommonUtils::vaultFolderPath() + QStringLiteral("/00000000000000000000000000000001.dat");
}

QString storedName(int itemId)
{
    // A new ItemStore reads the archive itself, so the result does not depend on what the row
    // holds. If the item is missing, the name of a default record comes back instead.
    ItemRecord stored = ItemStore(archivePath(), kKey).record(itemId).value_or(ItemRecord());
    return stored.name();
}

// Answers the rename dialog: records the text it offered and enters `entered`, or cancels.
class RenameAnswer
{
public:
    // The driver captures this object, so it must stay alive and in place while the row asks. A
    // dialog of another kind is rejected at once and leaves the recorded fields as they were.
    RenameAnswer(const QString &entered, bool accept)
    {
        UserPrompt::setDialogDriver([this, entered, accept](QDialog *dialog) {
            auto *rename = qobject_cast<ChangeNameDialog *>(dialog);
            if (!rename)
                return int(QDialog::Rejected);
            offered = rename->text();
            hasIcon = !dialog->windowIcon().isNull();
            parentedToRow = dialog->parentWidget();
            // The text is entered even when the answer is to cancel, so that a cancelled rename
            // has a new name it must ignore.
            rename->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(entered);
            return int(accept ? QDialog::Accepted : QDialog::Rejected);
        });
    }
    // Removes the driver, which would otherwise keep pointing at a destroyed object.
    ~RenameAnswer() { UserPrompt::setDialogDriver({}); }

    // A marker instead of an empty text, so a test that compares it fails clearly if the dialog
    // was never asked for.
    QString offered = QStringLiteral("<not asked>");
    bool hasIcon = false;
    QWidget *parentedToRow = nullptr;
};
} // namespace

class TestSingleFileListItem : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void emptyRecordOnFirstUse();
    void showsTheRecord_data();
    void showsTheRecord();
    void picture_data();
    void picture();
    void renameKeepsTheSuffix_data();
    void renameKeepsTheSuffix();
    void renameCancelledChangesNothing();
    void renameThatIsNotStoredIsReported();
    void commandsReachTheMainWindow_data();
    void commandsReachTheMainWindow();
    void contextMenuEntries_data();
    void contextMenuEntries();
    void copyPasswordFromTheMenu();
    void hostileNamesShownAsText_data();
    void hostileNamesShownAsText();

private:
    int addItem(const QString &name);
};

void TestSingleFileListItem::init()
{
    // QSignalSpy can record an argument only if its type is known to the meta-object system at run
    // time.
    qRegisterMetaType<QListWidgetItem *>();
    // The order matters: old contents go first, then the folder is made, and then the archive can
    // be created in it.
    TestFolders::resetVaultAndTemp();
    QDir().mkpath(CommonUtils::vaultFolderPath());
    QVERIFY(ArchiveFormat::create(archivePath(), kKey, QStringLiteral("Notes"),
                                  QStringLiteral("document")));
}

void TestSingleFileListItem::cleanup()
{
    // Repeated here because a failed check leaves a test early, before any reset further down in
    // it.
    UserPrompt::setDialogDriver({});
    // The guard is deleted first, so this one no longer exists when the clipboard is cleared
    // below.
    delete ClipboardGuard::instance();
    QApplication::clipboard()->clear();
}

// Stores a text item under the given name and returns its id. The rename test takes an id above 0
// as success.
int TestSingleFileListItem::addItem(const QString &name)
{
    return addedItemId(
        ItemStore(archivePath(), kKey).addText(QStringLiteral("text"), name, QString()));
}

// refresh() must cope with a row that was never given a record. record() then hands out an empty
// one with id -1, and a second call returns the same pointer, so changes made through it stay with
// the row.
void TestSingleFileListItem::emptyRecordOnFirstUse()
{
    SingleFileListItem row;
    row.refresh();
    QCOMPARE(labelText(row, "lbName"), QStringLiteral("无"));

    ItemRecord *record = row.record();
    QCOMPARE(record->itemId(), -1);
    QCOMPARE(record->type(), ItemKind::OtherFile);
    QCOMPARE(row.record(), record);
    QVERIFY(!row.listItem());
}

// Sizes are whole units of 1024 bytes, rounded down but never below 1: 1023 gives 0 and shows as
// 1k, 2047 / 1024 gives 1, 2048 gives 2, and 104857600 / 1024 gives 102400.
void TestSingleFileListItem::showsTheRecord_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("sizeText");
    QTest::newRow("empty item") << qint64(0) << "大小：1k";
    QTest::newRow("1023 bytes") << qint64(1023) << "大小：1k";
    QTest::newRow("2047 bytes") << qint64(2047) << "大小：1k";
    QTest::newRow("2048 bytes") << qint64(2048) << "大小：2k";
    QTest::newRow("100 MiB") << qint64(104857600) << "大小：102400k";
}

void TestSingleFileListItem::showsTheRecord()
{
    QFETCH(qint64, size);

    SingleFileListItem row;
    row.record()->setName(QStringLiteral("report.final.docx"));
    row.record()->setSize(size);
    row.record()->setLastTime(QDateTime(QDate(2019, 12, 31), QTime(23, 59, 58)));
    row.refresh();

    QCOMPARE(labelText(row, "lbName"), QStringLiteral("report.final.docx"));
    QTEST(labelText(row, "lbSize"), "sizeText");
    QCOMPARE(labelText(row, "lbTime"), QStringLiteral("修改日期：2019-12-31 23:59:58"));
}

// The stored image is expected only for type 3 and only if it can be loaded; the other rows must
// show the icon of their kind.
void TestSingleFileListItem::picture_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("image");
    QTest::addColumn<bool>("thumbnailShown");

    const QString thumbnail = pngBase64(Qt::red);
    QTest::newRow("photo with thumbnail") << 3 << thumbnail << true;
    QTest::newRow("photo, thumbnail broken") << 3 << "bm90IGEgcGljdHVyZQ==" << false;
    QTest::newRow("photo without thumbnail") << 3 << "" << false;
    // At 20000 by 20000 the picture has 400 million pixels, about 1.6 GB at four bytes each. The
    // row must refuse it and show the icon, like any other unusable thumbnail.
    QTest::newRow("photo, thumbnail a decompression bomb")
        << 3 << QString::fromLatin1(BombPicture::png(QSize(20000, 20000)).toBase64()) << false;
    // The image here is a good one, so this row shows that the type decides and not merely whether
    // an image is there.
    QTest::newRow("password entry with photo") << 1 << thumbnail << false;
    QTest::newRow("text") << 2 << "" << false;
    QTest::newRow("spreadsheet") << 5 << "" << false;
}

void TestSingleFileListItem::picture()
{
    QFETCH(int, type);
    QFETCH(QString, image);
    QFETCH(bool, thumbnailShown);

    SingleFileListItem row;
    row.record()->setType(itemKindFromNumber(type));
    row.record()->setImage(image);
    row.refresh();

    // Starts as the icon of the kind; where a thumbnail is due, loading it replaces the icon.
    QPixmap expected(CommonUtils::fileKindIcon(itemKindFromNumber(type)));
    if (thumbnailShown)
        expected.loadFromData(QByteArray::fromBase64(image.toLatin1()));
    QCOMPARE(shownPicture(row), scaledLike(expected, row));
}

// The suffix starts at the last dot and is kept out of the dialog. From "report.final.docx" the
// dialog offers "report.final", and entering "summary" gives "summary" + ".docx".
void TestSingleFileListItem::renameKeepsTheSuffix_data()
{
    QTest::addColumn<QString>("oldName");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("newName");

    QTest::newRow("two dots") << "report.final.docx"
                              << "summary"
                              << "report.final"
                              << "summary.docx";
    QTest::newRow("no dot") << "README"
                            << "notes v2"
                            << "README"
                            << "notes v2";
    // The space at the end of the old name is dropped, so the suffix put back is ".txt".
    QTest::newRow("suffix with spaces") << "a.txt "
                                        << "b"
                                        << "a"
                                        << "b.txt";
    // An empty entry is accepted and leaves the bare suffix ".png"; in the next row, without a
    // suffix, the name itself becomes empty.
    QTest::newRow("empty entry keeps the suffix") << "photo.png"
                                                  << ""
                                                  << "photo"
                                                  << ".png";
    QTest::newRow("empty entry, no suffix") << "plain"
                                            << ""
                                            << "plain"
                                            << "";
    QTest::newRow("password entry") << "新增密码.pass"
                                    << "银行"
                                    << "新增密码"
                                    << "银行.pass";
}

void TestSingleFileListItem::renameKeepsTheSuffix()
{
    QFETCH(QString, oldName);
    QFETCH(QString, entered);

    const int itemId = addItem(oldName);
    QVERIFY(itemId > 0);
    SingleFileListItem row;
    // The archive path, the key and the item id together tell the row which stored item to rename.
    row.setFile(archivePath());
    row.setKey(kKey);
    row.record()->setItemId(itemId);
    row.record()->setName(oldName);
    // A time long past, so it cannot be mistaken for the time of the rename.
    const QDateTime recordTime(QDate(2015, 1, 1), QTime(1, 1, 1));
    row.record()->setLastTime(recordTime);
    row.refresh();
    QSignalSpy refreshArchive(&row, &SingleFileListItem::needRefreshArchiveInfo);
    // Must exist before the click, because the click runs the whole rename, dialog included,
    // before it returns.
    RenameAnswer answer(entered, true);

    // One second is taken off as slack for the comparison below.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    row.findChild<QToolButton *>(QStringLiteral("tbRename"))->click();

    QTEST(answer.offered, "offered");
    QVERIFY(answer.hasIcon);
    QCOMPARE(answer.parentedToRow, &row);
    QTEST(row.record()->name(), "newName");
    QTEST(labelText(row, "lbName"), "newName");
    QTEST(storedName(itemId), "newName");
    QCOMPARE(refreshArchive.count(), 1);
    // The row shows the time of the change; the record keeps its own until reread.
    const QDateTime shown = QDateTime::fromString(
        labelText(row, "lbTime").remove(QStringLiteral("修改日期：")), CommonUtils::timePattern);
    // The label shows whole seconds, so the milliseconds are taken off the lower bound too. With a
    // bound of 12:00:05.700, a label reading 12:00:05 would otherwise look too early.
    QVERIFY(shown >= before.addMSecs(-before.time().msec()));
    QCOMPARE(row.record()->lastTime(), recordTime);
}

// Calls the rename directly instead of through the button. After a cancel the label, the archive
// and the count of refresh requests must all be as before, although the driver did enter a name.
void TestSingleFileListItem::renameCancelledChangesNothing()
{
    const int itemId = addItem(QStringLiteral("keep.txt"));
    SingleFileListItem row;
    row.setFile(archivePath());
    row.setKey(kKey);
    row.record()->setItemId(itemId);
    row.record()->setName(QStringLiteral("keep.txt"));
    row.refresh();
    QSignalSpy refreshArchive(&row, &SingleFileListItem::needRefreshArchiveInfo);
    RenameAnswer answer(QStringLiteral("other"), false);

    row.renameItem();

    QCOMPARE(answer.offered, QStringLiteral("keep"));
    QCOMPARE(labelText(row, "lbName"), QStringLiteral("keep.txt"));
    QCOMPARE(storedName(itemId), QStringLiteral("keep.txt"));
    QCOMPARE(refreshArchive.count(), 0);
}

// An item gone from the archive (deleted meanwhile by a sync) cannot take the new name.
void TestSingleFileListItem::renameThatIsNotStoredIsReported()
{
    SingleFileListItem row;
    row.setFile(archivePath());
    row.setKey(kKey);
    // The archive was just created by init() and holds no items, so no item has this id.
    row.record()->setItemId(99);
    row.record()->setName(QStringLiteral("gone.txt"));
    row.refresh();
    QSignalSpy refreshArchive(&row, &SingleFileListItem::needRefreshArchiveInfo);
    QStringList messages;
    // Title and text are joined by a bar, so one comparison covers both, along with the number of
    // messages.
    UserPrompt::setResponder([&](const UserPrompt::Request &request) {
        messages << request.title + QLatin1Char('|') + request.text;
        return QString();
    });
    RenameAnswer answer(QStringLiteral("new"), true);

    row.renameItem();

    // The responder refers to the local list of messages, so it is removed before the checks,
    // which may return early.
    UserPrompt::setResponder({});
    QCOMPARE(messages, QStringList{QStringLiteral("重命名|文件重命名失败！")});
    // The new name must not be taken over before storing it has succeeded: label and record both
    // keep the old one, and the archive list is not told to refresh.
    QCOMPARE(labelText(row, "lbName"), QStringLiteral("gone.txt"));
    QCOMPARE(row.record()->name(), QStringLiteral("gone.txt"));
    QCOMPARE(refreshArchive.count(), 0);
}

// Each row fills either the button or the menu entry. The signals are kept as SIGNAL() text, so
// one test body can spy on any of them.
void TestSingleFileListItem::commandsReachTheMainWindow_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("menuEntry");
    QTest::addColumn<QByteArray>("signal");

    QTest::newRow("open from the menu")
        << ""
        << "打开" << QByteArray(SIGNAL(openParentFileItem(QListWidgetItem *)));
    QTest::newRow("delete button") << "tbDelete"
                                   << "" << QByteArray(SIGNAL(needDeleteItem(QListWidgetItem *)));
    QTest::newRow("delete from the menu")
        << ""
        << "删除" << QByteArray(SIGNAL(needDeleteItem(QListWidgetItem *)));
}

void TestSingleFileListItem::commandsReachTheMainWindow()
{
    QFETCH(QString, button);
    QFETCH(QString, menuEntry);
    QFETCH(QByteArray, signal);

    QListWidget list;
    auto *entry = new QListWidgetItem(&list);
    auto *row = new SingleFileListItem(&list);
    // The row has to be told its list entry, since that is what its signals carry to the receiver.
    row->setListItem(entry);
    list.setItemWidget(entry, row);
    list.show();
    QSignalSpy asked(row, signal.constData());

    if (button.isEmpty())
        RowMenuDriver::open(row, menuEntry);
    else
        row->findChild<QToolButton *>(button)->click();

    // Waits for the signal, because a command chosen from the menu need not have been carried out
    // by now.
    QTRY_COMPARE(asked.count(), 1);
    QCOMPARE(asked.first().first().value<QListWidgetItem *>(), entry);
}

void TestSingleFileListItem::contextMenuEntries_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("icons");

    // A dash stands for a separator. The icon list runs parallel to the entries, with an empty
    // path where no icon is expected, so both lists must keep the same length.
    QTest::newRow("other file") << 6 << QStringList{"打开", "-", "重命名", "-", "删除"}
                                << QStringList{":/image/file.png", "", "", "",
                                               ":/image/delete.png"};
    QTest::newRow("password entry")
        << 1 << QStringList{"打开", "复制密码", "-", "重命名", "-", "删除"}
        << QStringList{":/image/file.png",  ":/image/clipboard-copy.png", "", "", "",
                       ":/image/delete.png"};
}

void TestSingleFileListItem::contextMenuEntries()
{
    QFETCH(int, type);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, icons);
    SingleFileListItem row;
    row.record()->setType(itemKindFromNumber(type));
    row.show();
    // Puts the cursor inside the row, so the check at the end can tell that the menu opened at the
    // cursor.
    QCursor::setPos(row.mapToGlobal(QPoint(30, 30)));

    const RowMenuDriver::Shown shown = RowMenuDriver::open(&row, QString());

    QCOMPARE(shown.entries, entries);
    QList<QImage> pictures;
    // An icon does not reveal the path it came from, so the paths are turned into pictures and
    // those are compared.
    for (const QString &icon : icons)
        pictures.append(RowMenuDriver::iconPicture(icon));
    QCOMPARE(shown.icons, pictures);
    QVERIFY(shown.atCursor);
}

// The password as stored, not as the row last showed it.
void TestSingleFileListItem::copyPasswordFromTheMenu()
{
    // The password stands between the two [pass] marks. From this text "s3cret" must be copied,
    // without the marks or the note after them.
    const int itemId = addedItemId(ItemStore(archivePath(), kKey)
                                       .addText(QStringLiteral("[pass]s3cret[pass]my bank"),
                                                QStringLiteral("bank.pass"), QString()));
    SingleFileListItem row;
    row.setFile(archivePath());
    row.setKey(kKey);
    *row.record() = ItemStore(archivePath(), kKey).record(itemId).value_or(*row.record());
    row.show();

    RowMenuDriver::open(&row, QStringLiteral("复制密码"));

    // Waits, because the copy may happen after the menu has closed.
    QTRY_COMPARE(QApplication::clipboard()->text(), QStringLiteral("s3cret"));
    // Clipboard managers that know this format, such as KDE's, keep such an entry out of their
    // history. The test checks that the format is present, not its value.
    QVERIFY(QApplication::clipboard()->mimeData()->hasFormat("x-kde-passwordManagerHint"));
}

void TestSingleFileListItem::hostileNamesShownAsText_data()
{
    HostileText::addNameRows();
}

// Items of archives from the phone, named there; search results name their archive too.
void TestSingleFileListItem::hostileNamesShownAsText()
{
    // The same text serves as item name and archive name, so both parts of the label are tested
    // with it.
    QFETCH(QString, name);
    SingleFileListItem row;
    row.record()->setName(name);
    row.setArchiveName(name);
    row.refresh();

    QCOMPARE(HostileText::plainTextProblem(&row, name), QString());
    // The label must hold both names unchanged: the item name, two spaces, then the archive name
    // in square brackets.
    QCOMPARE(labelText(row, "lbName"), name + QStringLiteral("  [") + name + QLatin1Char(']'));
}

QTEST_MAIN(TestSingleFileListItem)
#include "tst_singlefilelistitem.moc"
