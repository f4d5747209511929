// The item list: what it shows of each record, its filter, its buttons and context menu, and
// the rename and password copy it carries out on the item's archive itself; a renamed row
// shows what the catalogue announces of the change.

#include "AddedItem.h"
#include "ArchiveFormat.h"
#include "BombPicture.h"
#include "ChangeNameDialog.h"
#include "ItemDelegate.h"
#include "ItemListView.h"
#include "ItemModel.h"
#include "ItemStore.h"
#include "KindIcons.h"
#include "RowMenuDriver.h"
#include "StorageFolders.h"
#include "TestFolders.h"
#include "TotpSecret.h"
#include "UrlRecorder.h"
#include "UserPrompt.h"
#include "VaultCatalogue.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

namespace {
// The archive made in init(), every ItemStore opened here and the catalogue share this one key, so
// what one of them writes the others can read back.
const QString kKey = QStringLiteral("Tx4hW");

// Gives a 20 by 10 picture of one colour as base64 text, the form setImage() is handed in
// picture(). PNG loses nothing, so the colour can be compared exactly after decoding.
QString pngBase64(const QColor &colour)
{
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save() needs a device open for writing; without this the bytes stay empty and the
    // thumbnail would be no picture at all.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// Besides naming the file on disk, this is the key by which the catalogue finds the archive's
// store and the first argument of its itemChanged signal.
const QString kFileName = QStringLiteral("00000000000000000000000000000001.dat");

QString archivePath()
{
    return StorageFolders::vaultFile(kFileName);
}

// Opens a store of its own on each call, so the name comes from the archive and not from the row
// under test. An item that is not found gives the name of a default ItemRecord rather than a
// failure.
QString storedName(int itemId)
{
    return ItemStore(archivePath(), kKey).record(itemId).value_or(ItemRecord()).name();
}

// Builds a record in memory only; nothing is put in the archive. The default id of -1 serves tests
// that never reach for the stored item, while a rename needs the id that addItem() returned.
ItemRecord record(const QString &name, ItemKind kind = ItemKind::PlainText, int itemId = -1)
{
    ItemRecord made;
    made.setItemId(itemId);
    made.setName(name);
    made.setType(kind);
    return made;
}

// Answers the rename dialog: records the text it offered and enters `entered`, or cancels.
class RenameAnswer
{
public:
    RenameAnswer(const QString &entered, bool accept)
    {
        // The driver holds a pointer to this object and copies of the other two values, so the
        // object has to live for as long as a dialog may open.
        UserPrompt::setDialogDriver([this, entered, accept](QDialog *dialog) {
            auto *rename = qobject_cast<ChangeNameDialog *>(dialog);
            // A dialog of another class is turned down with the fields untouched, so `offered`
            // still reads as not asked and the test's comparison fails.
            if (!rename)
                return int(QDialog::Rejected);
            // Taken before the line edit is overwritten below; afterwards the dialog's own
            // proposal would be gone.
            offered = rename->text();
            hasIcon = !dialog->windowIcon().isNull();
            parent = dialog->parentWidget();
            // The edit is found by its object name, which has to stay the same as in the dialog.
            // The text is entered even when the dialog is then rejected, so a cancelled rename has
            // something to ignore.
            rename->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(entered);
            return int(accept ? QDialog::Accepted : QDialog::Rejected);
        });
    }
    // Takes the driver away together with the object it points to; a later dialog would otherwise
    // write into a destroyed one.
    ~RenameAnswer() { UserPrompt::setDialogDriver({}); }

    // The starting value tells a dialog that never opened from one that offered an empty text.
    QString offered = QStringLiteral("<not asked>");
    bool hasIcon = false;
    QWidget *parent = nullptr;
};
} // namespace

// QtTest runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the test of the same name, and init() and cleanup() run around every row of it, so
// each row starts with a fresh archive.
class TestItemListView : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void showsTheRecord_data();
    void showsTheRecord();
    void rowsAreSeventyPixelsHigh();
    void picture_data();
    void picture();
    void filterByName_data();
    void filterByName();
    void keysSkipFilteredRows();
    void renameKeepsTheSuffix_data();
    void renameKeepsTheSuffix();
    void renameCancelledChangesNothing();
    void f2RenamesTheCurrentRow();
    void renameThatIsNotStoredIsReported();
    void requestsNameTheModelRow_data();
    void requestsNameTheModelRow();
    void contextMenuEntries_data();
    void contextMenuEntries();
    void keyboardMenuIsForTheCurrentRow();
    void copyPasswordFromTheMenu();
    void passwordEntryMenuOffersItsFields_data();
    void passwordEntryMenuOffersItsFields();
    void fieldCommandsFromTheMenu();

private:
    static int addItem(const QString &name);
    // A shown view of one password entry stored with the description.
    void showEntry(const QString &description);
    // A shown view over the records, all of the test's archive.
    void show(const QList<ItemRecord> &records);
    // A shown view listing the test's archive as the window does, its rows following the
    // catalogue's announcements.
    void showArchive();
    // In viewport coordinates, for a row of the model. The row has to pass the filter, as a
    // filtered one has no valid view index and so no rectangle.
    QPoint centreOf(int row) const;
    // Clicks the row's button whose rect the delegate gives.
    void clickButton(int row, QRect (*button)(const QRect &));

    // Empty until show() or showArchive() has run, and emptied again by cleanup().
    std::unique_ptr<ItemListView> view;
    // Set only by showArchive(). Tests that use show() have no catalogue, so nothing announces a
    // change to their rows.
    std::unique_ptr<VaultCatalogue> catalogue;
};

void TestItemListView::init()
{
    // The reset comes first and the folder is made after it, since the archive is then created
    // inside that folder.
    TestFolders::resetVaultAndTemp();
    QDir().mkpath(StorageFolders::vaultFolder());
    QVERIFY(ArchiveFormat::create(archivePath(), kKey, QStringLiteral("Notes"),
                                  QStringLiteral("document")));
}

void TestItemListView::cleanup()
{
    // The view goes before the catalogue, whose signal is connected to the view's model and whose
    // store the rows use.
    view.reset();
    catalogue.reset();
    // A driver left in place would answer the dialogs of the next test.
    UserPrompt::setDialogDriver({});
}

// Stores a short text under the name and returns its id. The store is a temporary, so a view shown
// later has to read the item from the archive itself.
int TestItemListView::addItem(const QString &name)
{
    return addedItemId(
        ItemStore(archivePath(), kKey).addText(QStringLiteral("text"), name, QString()));
}

// The rows show exactly the records given, whether or not the archive holds such items; one store
// is shared by all of them. To rename a row here, its record must carry a stored id.
void TestItemListView::show(const QList<ItemRecord> &records)
{
    view = std::make_unique<ItemListView>();
    const auto store = std::make_shared<ItemStore>(archivePath(), kKey);
    for (const ItemRecord &shown : records)
        view->items()->append({shown, store});
    // At 70 pixels a row the third row ends at 210, so every row the tests click lies in sight
    // without scrolling.
    view->resize(500, 300);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
}

// The order matters: the archive is loaded into a record, the record is added to the catalogue,
// and only then can the catalogue be asked for the archive's store by file name.
void TestItemListView::showArchive()
{
    catalogue = std::make_unique<VaultCatalogue>(StorageFolders::vaultFolder(), kKey);
    auto listed = ArchiveRecordPtr::create();
    QVERIFY(catalogue->loadArchive(archivePath(), *listed));
    catalogue->appendPcArchive(listed);
    view = std::make_unique<ItemListView>();
    // This connection is what brings a new name and time back into the row, as the rename tests
    // check.
    connect(catalogue.get(), &VaultCatalogue::itemChanged, view->items(), &ItemModel::changeItem);
    // The rows get the catalogue's own store and not a separate one on the same file, so that a
    // rename through a row is announced by the catalogue.
    view->items()->list({{catalogue->store(kFileName)}});
    view->resize(500, 300);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
}

QPoint TestItemListView::centreOf(int row) const
{
    return view->visualRect(view->viewIndex(row)).center();
}

// The delegate's function turns the row's rectangle into the button's in the same viewport
// coordinates, so the click follows the button if the layout changes.
void TestItemListView::clickButton(int row, QRect (*button)(const QRect &))
{
    const QRect rowRect = view->visualRect(view->viewIndex(row));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, button(rowRect).center());
}

// Sizes are counted in units of 1024 with 1k as the least, so an empty item also reads 1k.
void TestItemListView::showsTheRecord_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("archiveName");
    QTest::addColumn<QString>("sizeText");
    QTest::addColumn<QString>("shownName");
    QTest::newRow("empty item") << qint64(0) << ""
                                << "大小：1k"
                                << "report.final.docx";
    QTest::newRow("1023 bytes") << qint64(1023) << ""
                                << "大小：1k"
                                << "report.final.docx";
    // 2047 / 1024 is just under 2 and still reads 1k: the size is cut down, not rounded. One byte
    // more gives 2k.
    QTest::newRow("2047 bytes") << qint64(2047) << ""
                                << "大小：1k"
                                << "report.final.docx";
    QTest::newRow("2048 bytes") << qint64(2048) << ""
                                << "大小：2k"
                                << "report.final.docx";
    // 104857600 is 100 * 1024 * 1024; megabytes are written with one decimal place.
    QTest::newRow("100 MiB") << qint64(104857600) << ""
                             << "大小：100.0M"
                             << "report.final.docx";
    // The archive's name follows after two spaces, in square brackets, with its markup characters
    // kept as they are.
    QTest::newRow("search of every archive") << qint64(0) << "<b>Notes</b>"
                                             << "大小：1k"
                                             << "report.final.docx  [<b>Notes</b>]";
}

void TestItemListView::showsTheRecord()
{
    QFETCH(qint64, size);
    QFETCH(QString, archiveName);
    ItemRecord shown = record(QStringLiteral("report.final.docx"));
    shown.setSize(size);
    shown.setLastTime(QDateTime(QDate(2019, 12, 31), QTime(23, 59, 58)));
    ItemModel model;
    model.append({shown, std::make_shared<ItemStore>(archivePath(), kKey), archiveName});

    const QModelIndex index = model.index(0);
    // The archive's name is added to the display text only; NameRole below stays the bare name.
    QTEST(index.data(Qt::DisplayRole).toString(), "shownName");
    QCOMPARE(index.data(ItemModel::NameRole).toString(), QStringLiteral("report.final.docx"));
    QTEST(index.data(ItemModel::SizeTextRole).toString(), "sizeText");
    QCOMPARE(index.data(ItemModel::TimeTextRole).toString(),
             QStringLiteral("修改日期：2019-12-31 23:59:58"));
}

void TestItemListView::rowsAreSeventyPixelsHigh()
{
    show({record(QStringLiteral("a.txt")), record(QStringLiteral("b.txt"))});
    QCOMPARE(view->visualRect(view->viewIndex(0)).height(), 70);
    // The second row starts exactly where the first ends, so there is no spacing between rows.
    QCOMPARE(view->visualRect(view->viewIndex(1)).top(), 70);
}

void TestItemListView::picture_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("image");
    QTest::addColumn<bool>("thumbnailShown");

    const QString thumbnail = pngBase64(Qt::red);
    QTest::newRow("photo with thumbnail") << 3 << thumbnail << true;
    QTest::newRow("photo, thumbnail broken") << 3 << "bm90IGEgcGljdHVyZQ==" << false;
    QTest::newRow("photo without thumbnail") << 3 << "" << false;
    // The full picture would take 20000 * 20000 * 4 bytes, 1.6 GB, once decoded; the kind icon is
    // expected in its place.
    QTest::newRow("photo, thumbnail a decompression bomb")
        << 3 << QString::fromLatin1(BombPicture::png(QSize(20000, 20000)).toBase64()) << false;
    // The thumbnail is a good one, yet the kind icon is expected: the item's kind decides as well
    // as the picture.
    QTest::newRow("password entry with photo") << 1 << thumbnail << false;
    QTest::newRow("text") << 2 << "" << false;
}

// The picture's centre is the red thumbnail's, or the kind icon's as it paints alone.
void TestItemListView::picture()
{
    QFETCH(int, type);
    QFETCH(QString, image);
    QFETCH(bool, thumbnailShown);
    ItemRecord shown = record(QStringLiteral("photo.png"), itemKindFromNumber(type));
    shown.setImage(image);
    // Two equal rows are shown and the second is measured, so a picture painted without regard to
    // its row's offset would be missed.
    show({shown, shown});

    const QRect box = ItemDelegate::pictureRect(view->visualRect(view->viewIndex(1)));
    const QImage painted = view->viewport()->grab().toImage();
    QImage icon(box.size(), QImage::Format_ARGB32);
    // The expected icon is painted over the row's own background colour, taken from the corner of
    // the picture box, so that half transparent pixels blend to the same result as in the view.
    icon.fill(painted.pixelColor(box.topLeft()));
    QPainter onBackground(&icon);
    const QPixmap kindIcon = QPixmap(KindIcons::fileKindIcon(itemKindFromNumber(type)))
                                 .scaled(box.size(), Qt::KeepAspectRatio);
    onBackground.drawPixmap(0, 0, kindIcon);
    // Painting has to be finished before the image's pixels are read.
    onBackground.end();
    const QColor centre = painted.pixelColor(box.center());
    if (thumbnailShown)
        QCOMPARE(centre, QColor(Qt::red));
    else
        QCOMPARE(centre, icon.pixelColor(box.center() - box.topLeft()));
}

void TestItemListView::filterByName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("shownRows");
    QTest::newRow("nothing typed") << "" << QList<int>{0, 1, 2, 3};
    QTest::newRow("case aside") << "PLAN" << QList<int>{0, 2};
    // Only "alpha plan.txt" holds these four characters in a row; "Plan B.pass" has a space after
    // "an".
    QTest::newRow("inside the name") << "an.t" << QList<int>{0};
    // Read as a regular expression this would match every name, since it allows no x at all; taken
    // as plain text it is found in the last name only.
    QTest::newRow("pattern characters are plain") << "[x]*" << QList<int>{3};
    QTest::newRow("no match") << "zzz" << QList<int>{};
}

void TestItemListView::filterByName()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, shownRows);
    show({record(QStringLiteral("alpha plan.txt")), record(QStringLiteral("beta.txt")),
          record(QStringLiteral("Plan B.pass")), record(QStringLiteral("[x]*.txt"))});

    // The filter returns how many rows are left. Which ones they are is checked below by asking
    // for each model row's view index, which is invalid for a row filtered out.
    QCOMPARE(view->filterByText(text), shownRows.size());
    QList<int> shown;
    for (int row = 0; row < view->items()->rowCount(); ++row) {
        if (view->viewIndex(row).isValid())
            shown.append(row);
    }
    QCOMPARE(shown, shownRows);
}

void TestItemListView::keysSkipFilteredRows()
{
    show({record(QStringLiteral("keep 0")), record(QStringLiteral("drop 1")),
          record(QStringLiteral("keep 2")), record(QStringLiteral("keep 3"))});
    view->filterByText(QStringLiteral("keep"));
    view->setFocus();
    view->setCurrentIndex(view->viewIndex(0));

    QTest::keyClick(view.get(), Qt::Key_Down);
    // Rows 0, 2 and 3 remain, so one step down from row 0 lands on model row 2. itemRow() turns
    // the view's index back into the model's row.
    QCOMPARE(view->itemRow(view->currentIndex()), 2);
    QTest::keyClick(view.get(), Qt::Key_End);
    QCOMPARE(view->itemRow(view->currentIndex()), 3);
}

// The suffix runs from the last dot to the end. The dialog offers what stands before it, and the
// suffix is put back behind whatever is entered.
void TestItemListView::renameKeepsTheSuffix_data()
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
    // The space at the end of the old name is dropped from the suffix, giving "b.txt".
    QTest::newRow("suffix with spaces") << "a.txt "
                                        << "b"
                                        << "a"
                                        << "b.txt";
    // An empty entry is not refused: only the part before the dot becomes empty.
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

// Through the row's button, on the second row while the first is filtered out.
void TestItemListView::renameKeepsTheSuffix()
{
    QFETCH(QString, oldName);
    QFETCH(QString, entered);
    const int otherId = addItem(QStringLiteral("other"));
    const int itemId = addItem(oldName);
    QVERIFY(otherId > 0 && itemId > 0);
    showArchive();
    view->filterByText(oldName.left(1));
    QSignalSpy renamed(catalogue.get(), &VaultCatalogue::itemChanged);
    RenameAnswer answer(entered, true);

    // One second of slack, so that a time kept in whole seconds, and thus slightly before the
    // present moment, still counts as later.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    clickButton(1, &ItemDelegate::renameButtonRect);

    QTEST(answer.offered, "offered");
    QVERIFY(answer.hasIcon);
    QCOMPARE(answer.parent, view.get());
    // Read from the model and not the view, because the new name may no longer pass the filter:
    // "b.txt" has no "a" in it.
    QTEST(view->items()->entry(1).record.name(), "newName");
    QTEST(storedName(itemId), "newName");
    QCOMPARE(storedName(otherId), QStringLiteral("other"));
    QCOMPARE(renamed.count(), 1);
    // The signal names the archive by its file name, without the folder.
    QCOMPARE(renamed.first().first(), QVariant(kFileName));
    // The row shows the time of the change.
    QVERIFY(view->items()->entry(1).record.lastTime() >= before);
}

void TestItemListView::f2RenamesTheCurrentRow()
{
    const int otherId = addItem(QStringLiteral("other.txt"));
    const int itemId = addItem(QStringLiteral("old.txt"));
    // The rows carry the ids of the stored items, by which the rename finds the right one in the
    // archive. Only the archive is checked below, as no catalogue is there to update the row.
    show({record(QStringLiteral("other.txt"), ItemKind::PlainText, otherId),
          record(QStringLiteral("old.txt"), ItemKind::PlainText, itemId)});
    view->setCurrentIndex(view->viewIndex(1));
    RenameAnswer answer(QStringLiteral("new"), true);

    QTest::keyClick(view.get(), Qt::Key_F2);

    QCOMPARE(answer.offered, QStringLiteral("old"));
    QCOMPARE(storedName(itemId), QStringLiteral("new.txt"));
    QCOMPARE(storedName(otherId), QStringLiteral("other.txt"));
}

void TestItemListView::renameCancelledChangesNothing()
{
    const int itemId = addItem(QStringLiteral("keep.txt"));
    showArchive();
    QSignalSpy renamed(catalogue.get(), &VaultCatalogue::itemChanged);
    // The text is entered all the same; the rejected result alone has to keep it from being
    // stored.
    RenameAnswer answer(QStringLiteral("other"), false);

    view->renameItem(0);

    QCOMPARE(answer.offered, QStringLiteral("keep"));
    QCOMPARE(view->items()->entry(0).record.name(), QStringLiteral("keep.txt"));
    QCOMPARE(storedName(itemId), QStringLiteral("keep.txt"));
    QCOMPARE(renamed.count(), 0);
}

// An item gone from the archive (deleted meanwhile by a sync) cannot take the new name.
void TestItemListView::renameThatIsNotStoredIsReported()
{
    showArchive();
    // The new archive lists no items, so this row becomes row 0. Its id of 99 belongs to nothing
    // in the archive.
    view->items()->append(
        {record(QStringLiteral("gone.txt"), ItemKind::PlainText, 99), catalogue->store(kFileName)});
    QSignalSpy renamed(catalogue.get(), &VaultCatalogue::itemChanged);
    QStringList messages;
    // The responder refers to the local list of messages, so it is taken away right after the
    // rename, before a failing comparison can leave the function. cleanup() clears only the dialog
    // driver.
    UserPrompt::setResponder([&](const UserPrompt::Request &request) {
        messages << request.title + QLatin1Char('|') + request.text;
        return QString();
    });
    RenameAnswer answer(QStringLiteral("new"), true);

    view->renameItem(0);

    UserPrompt::setResponder({});
    // The whole list is compared, so the failure has to be reported exactly once. The row keeps
    // its old name and nothing is announced.
    QCOMPARE(messages, QStringList{QStringLiteral("重命名|文件重命名失败！")});
    QCOMPARE(view->items()->entry(0).record.name(), QStringLiteral("gone.txt"));
    QCOMPARE(renamed.count(), 0);
}

void TestItemListView::requestsNameTheModelRow_data()
{
    QTest::addColumn<QString>("how");
    // The signal is held as the text SIGNAL() makes, which a table column can carry and QSignalSpy
    // accepts. A value of `how` that is no click or key is taken as the text of a menu entry.
    QTest::addColumn<QByteArray>("signal");

    QTest::newRow("open by double click")
        << "double click" << QByteArray(SIGNAL(openRequested(int)));
    QTest::newRow("open from the menu") << "打开" << QByteArray(SIGNAL(openRequested(int)));
    QTest::newRow("delete button") << "button" << QByteArray(SIGNAL(deleteRequested(int)));
    QTest::newRow("delete from the menu") << "删除" << QByteArray(SIGNAL(deleteRequested(int)));
    QTest::newRow("open by Enter") << "Return" << QByteArray(SIGNAL(openRequested(int)));
    QTest::newRow("delete by the Delete key")
        << "Delete" << QByteArray(SIGNAL(deleteRequested(int)));
}

// The filter leaves out the first row, so the view's row 0 is the model's row 2.
void TestItemListView::requestsNameTheModelRow()
{
    QFETCH(QString, how);
    QFETCH(QByteArray, signal);
    show({record(QStringLiteral("a.txt")), record(QStringLiteral("b.txt")),
          record(QStringLiteral("wanted.txt"))});
    view->filterByText(QStringLiteral("wanted"));
    QSignalSpy asked(view.get(), signal.constData());

    if (how == QLatin1String("double click")) {
        // Qt's item views accept a double click only on the row that was pressed before it, hence
        // the single click first.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(2));
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(2));
    } else if (how == QLatin1String("button")) {
        clickButton(2, &ItemDelegate::deleteButtonRect);
    } else if (how == QLatin1String("Return") || how == QLatin1String("Delete")) {
        view->setCurrentIndex(view->viewIndex(2));
        QTest::keyClick(view.get(),
                        how == QLatin1String("Return") ? Qt::Key_Return : Qt::Key_Delete);
    } else {
        RowMenuDriver::openAt(view->viewport(), centreOf(2), QContextMenuEvent::Mouse, how);
    }

    // Waits for the signal, which need not have arrived when the input call returns.
    QTRY_COMPARE(asked.count(), 1);
    // The number sent is the model's row, 2, although the row is the first one in the view.
    QCOMPARE(asked.first().first().toInt(), 2);
}

void TestItemListView::contextMenuEntries_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("icons");

    // A "-" stands for a separator. The icons are listed entry by entry, with an empty name for
    // separators and for entries that have none.
    QTest::newRow("other file") << 6 << QStringList{"打开", "-", "重命名", "-", "删除"}
                                << QStringList{":/image/file.png", "", "", "",
                                               ":/image/delete.png"};
    QTest::newRow("password entry")
        << 1 << QStringList{"打开", "复制密码", "-", "重命名", "-", "删除"}
        << QStringList{":/image/file.png",  ":/image/clipboard-copy.png", "", "", "",
                       ":/image/delete.png"};
}

void TestItemListView::contextMenuEntries()
{
    QFETCH(int, type);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, icons);
    show({record(QStringLiteral("x"), itemKindFromNumber(type))});
    // The cursor is put away from the row's centre, where the event is sent, so the last check can
    // tell a menu opened at the cursor from one opened at the event's position.
    QCursor::setPos(view->viewport()->mapToGlobal(QPoint(30, 30)));

    const RowMenuDriver::Shown shown =
        RowMenuDriver::openAt(view->viewport(), centreOf(0), QContextMenuEvent::Mouse, QString());

    QCOMPARE(shown.entries, entries);
    QList<QImage> pictures;
    for (const QString &icon : icons)
        pictures.append(RowMenuDriver::iconPicture(icon));
    QCOMPARE(shown.icons, pictures);
    QVERIFY(shown.atCursor);
}

// The menu key names no row by its position: the current one is meant.
void TestItemListView::keyboardMenuIsForTheCurrentRow()
{
    show({record(QStringLiteral("a.txt")), record(QStringLiteral("b.txt"))});
    view->setCurrentIndex(view->viewIndex(1));
    QSignalSpy asked(view.get(), &ItemListView::openRequested);

    // The point lies in the first row while the second is current, so a menu that went by position
    // would ask for row 0.
    RowMenuDriver::openAt(view->viewport(), QPoint(1, 1), QContextMenuEvent::Keyboard,
                          QStringLiteral("打开"));

    QTRY_COMPARE(asked.count(), 1);
    QCOMPARE(asked.first().first().toInt(), 1);
}

// The password as stored, not as the row last showed it, handed on for the clipboard guard.
void TestItemListView::copyPasswordFromTheMenu()
{
    // The password stands between the two [pass] marks and the description follows them; only the
    // part between the marks may reach the signal.
    const std::optional<ItemRecord> stored =
        ItemStore(archivePath(), kKey)
            .addText(QStringLiteral("[pass]s3cret[pass]my bank"), QStringLiteral("bank.pass"),
                     QString());
    QVERIFY(stored);
    show({*stored});
    QSignalSpy copied(view.get(), &ItemListView::passwordCopyRequested);

    RowMenuDriver::openAt(view->viewport(), centreOf(0), QContextMenuEvent::Mouse,
                          QStringLiteral("复制密码"));

    QTRY_COMPARE(copied.count(), 1);
    QCOMPARE(copied.first().first().toString(), QStringLiteral("s3cret"));
}

void TestItemListView::showEntry(const QString &description)
{
    const std::optional<ItemRecord> stored =
        ItemStore(archivePath(), kKey)
            .addText(QStringLiteral("[pass]s3cret[pass]") + description,
                     QStringLiteral("bank.pass"), QString());
    QVERIFY(stored);
    show({*stored});
}

void TestItemListView::passwordEntryMenuOffersItsFields_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("entries");

    // Each field is a line that begins with its label and a full-width colon. In the menu the
    // fields come between opening and renaming, in a fixed order with the password second.
    QTest::newRow("every field")
        << "账号：bob\n网址：https://bank.example\n两步验证密钥：JBFHX9CSUMMI2IFV\n说明"
        << QStringList{"打开", "复制账号", "复制密码", "打开网址", "复制验证码",
                       "-",    "重命名",   "-",        "删除"};
    // The line begins with the account's label, but other words stand before the colon, so it
    // counts as description and adds no entry.
    QTest::newRow("no fields") << "账号在说明里：bob"
                               << QStringList{"打开", "复制密码", "-", "重命名", "-", "删除"};
    // The labels are right here and the values are not: an entry is offered only if its value can
    // be used.
    QTest::newRow("address that is no web address, secret that is not valid")
        << "网址：file:///etc/passwd\n两步验证密钥：not base32"
        << QStringList{"打开", "复制密码", "-", "重命名", "-", "删除"};
}

void TestItemListView::passwordEntryMenuOffersItsFields()
{
    QFETCH(QString, description);
    showEntry(description);
    const RowMenuDriver::Shown shown =
        RowMenuDriver::openAt(view->viewport(), centreOf(0), QContextMenuEvent::Mouse, QString());
    QTEST(shown.entries, "entries");
}

// As stored, handed on for the clipboard guard with their names; the address to the browser.
void TestItemListView::fieldCommandsFromTheMenu()
{
    const QString secret = QStringLiteral("JBFHX9CSUMMI2IFV");
    showEntry("账号：bob\n网址：https://bank.example/login\n两步验证密钥：" + secret);
    QSignalSpy copied(view.get(), &ItemListView::namedSecretCopyRequested);
    // Set up before any menu is opened, since it collects the address that the last command hands
    // out.
    UrlRecorder browser(QStringLiteral("https"));

    RowMenuDriver::openAt(view->viewport(), centreOf(0), QContextMenuEvent::Mouse,
                          QStringLiteral("复制账号"));
    QTRY_COMPARE(copied.count(), 1);
    // The value comes first and then the field's label, which names what was copied.
    QCOMPARE(copied.first(), (QVariantList{QStringLiteral("bob"), QStringLiteral("账号")}));

    // The code changes with time, so the moment is noted before the copy and again after it, and
    // either code is accepted. With the usual step of 30 seconds, a start at second 29 and a copy
    // at second 30 give different codes.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    RowMenuDriver::openAt(view->viewport(), centreOf(0), QContextMenuEvent::Mouse,
                          QStringLiteral("复制验证码"));
    // The spy goes on counting from the account copied above, so the code is the second signal and
    // is read with last().
    QTRY_COMPARE(copied.count(), 2);
    const TotpSecret parsed = TotpSecret::parse(secret);
    const QStringList codes{parsed.codeAt(before),
                            parsed.codeAt(QDateTime::currentSecsSinceEpoch())};
    QVERIFY(codes.contains(copied.last().first().toString()));
    QCOMPARE(copied.last().last().toString(), QStringLiteral("验证码"));

    RowMenuDriver::openAt(view->viewport(), centreOf(0), QContextMenuEvent::Mouse,
                          QStringLiteral("打开网址"));
    // Comparing the whole list also shows that the address was opened once, with its path intact.
    QTRY_COMPARE(browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://bank.example/login"))});
}

// Makes the QApplication that the widgets need and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestItemListView)
#include "tst_itemlistview.moc"
