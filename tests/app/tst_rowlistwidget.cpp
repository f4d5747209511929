// The lists whose entries carry row widgets: only the rows in view are shown, scrolling
// brings the others, and entries left out by a search take no room.

#include "RowListWidget.h"
#include "RowWidgetDelegate.h"

#include <QLabel>
#include <QScrollBar>
#include <QtTest>

namespace {
// Builds a new list of 40 labelled rows for each test, sized so that four rows fill the view, and
// checks which row widgets are visible after scrolling, hiding entries or pressing keys. init()
// and cleanup() run around each test function and each of its data rows, so neither scroll
// position nor hidden entries carry over. Tests that scroll or hide run the event loop before they
// measure, because an item view may put off its layout until then.
const int rowHeight = 30;
const int rowCount = 40;

// The numbers of the rows whose widgets are shown, in list order.
QList<int> shownRows(const RowListWidget &list)
{
    QList<int> shown;
    for (int i = 0; i < list.count(); ++i) {
        // The item widget is used unchecked, so each entry must have one, as init() ensures.
        // isVisible() is also false while the list itself is hidden, so the list must be shown
        // first.
        if (list.itemWidget(list.item(i))->isVisible())
            shown.append(i);
    }
    return shown;
}
} // namespace

class TestRowListWidget : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void showsOnlyRowsInView();
    void scrollingBringsRowsIntoView_data();
    void scrollingBringsRowsIntoView();
    void leftOutEntriesTakeNoRoom();
    void keysSkipLeftOutEntries_data();
    void keysSkipLeftOutEntries();

private:
    std::unique_ptr<RowListWidget> list;
};

void TestRowListWidget::init()
{
    list = std::make_unique<RowListWidget>();
    list->setItemDelegate(new RowWidgetDelegate(list.get()));
    // The frame is added at top and bottom, leaving 4 * 30 = 120 pixels of viewport: exactly four
    // rows, with no fifth one partly in view.
    list->resize(200, 4 * rowHeight + 2 * list->frameWidth());
    for (int i = 0; i < rowCount; ++i) {
        auto *entry = new QListWidgetItem(list.get());
        // The height in this hint is what the pixel sums in the tests rely on.
        entry->setSizeHint(QSize(0, rowHeight));
        list->setItemWidget(entry, new QLabel(QString::number(i)));
    }
    list->show();
    QVERIFY(QTest::qWaitForWindowExposed(list.get()));
    QCoreApplication::processEvents();
}

void TestRowListWidget::cleanup()
{
    list.reset();
}

void TestRowListWidget::showsOnlyRowsInView()
{
    QCOMPARE(shownRows(*list), QList<int>({0, 1, 2, 3}));
    QCOMPARE(list->itemWidget(list->item(2))->geometry(), list->visualItemRect(list->item(2)));
}

void TestRowListWidget::scrollingBringsRowsIntoView_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("value");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<int>("topOf12");

    QTest::newRow("per item") << int(QAbstractItemView::ScrollPerItem) << 10
                              << QList<int>({10, 11, 12, 13}) << 2 * rowHeight;
    // At 10 * 30 + 15 = 315 pixels the view covers 315 to 435. Row 10 (300 to 330) and row 14 (420
    // to 450) are both cut in half, so five rows show, and row 12 starts at 360 - 315 = 45.
    QTest::newRow("per pixel") << int(QAbstractItemView::ScrollPerPixel)
                               << 10 * rowHeight + rowHeight / 2 << QList<int>({10, 11, 12, 13, 14})
                               << rowHeight + rowHeight / 2;
}

void TestRowListWidget::scrollingBringsRowsIntoView()
{
    QFETCH(int, mode);
    QFETCH(int, value);
    QFETCH(QList<int>, shown);
    QFETCH(int, topOf12);
    list->setVerticalScrollMode(QAbstractItemView::ScrollMode(mode));
    // The scroll bar cuts a value to its current range, so the range must be worked out for the
    // new mode before 315 is set.
    QCoreApplication::processEvents();

    list->verticalScrollBar()->setValue(value);
    QCoreApplication::processEvents();

    QCOMPARE(shownRows(*list), shown);
    QCOMPARE(list->itemWidget(list->item(12))->geometry(), list->visualItemRect(list->item(12)));
    QCOMPARE(list->itemWidget(list->item(12))->y(), topOf12);
}

void TestRowListWidget::leftOutEntriesTakeNoRoom()
{
    for (int i = 0; i < rowCount; ++i)
        RowListWidget::setEntryShown(list->item(i), i % 10 == 5);
    QCoreApplication::processEvents();

    QCOMPARE(shownRows(*list), QList<int>({5, 15, 25, 35}));
    // Entry 25 is the third one shown, after 5 and 15, hence 2 * 30 = 60.
    QCOMPARE(list->visualItemRect(list->item(25)).top(), 2 * rowHeight);
    QVERIFY(!list->visualItemRect(list->item(24)).isValid());
    QVERIFY(!RowListWidget::isEntryShown(list->item(24)));
    QVERIFY(RowListWidget::isEntryShown(list->item(25)));

    for (int i = 0; i < rowCount; ++i)
        RowListWidget::setEntryShown(list->item(i), true);
    QCoreApplication::processEvents();

    QCOMPARE(shownRows(*list), QList<int>({0, 1, 2, 3}));
    QCOMPARE(list->visualItemRect(list->item(25)).height(), rowHeight);
    // With everything shown again and no scrolling, entry 25 lies below the view at 25 * 30 = 750.
    QCOMPARE(list->visualItemRect(list->item(25)).top(), 25 * rowHeight);
}

void TestRowListWidget::keysSkipLeftOutEntries_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");

    QTest::newRow("down") << 5 << int(Qt::Key_Down) << 10;
    QTest::newRow("up") << 10 << int(Qt::Key_Up) << 5;
    // With nothing shown after 30, the current row must stay there and not move to a hidden entry.
    QTest::newRow("down past the last shown") << 30 << int(Qt::Key_Down) << 30;
    QTest::newRow("first") << 20 << int(Qt::Key_Home) << 2;
    QTest::newRow("last") << 2 << int(Qt::Key_End) << 30;
}

// Shown: 2, 5, 10, 20 and 30.
void TestRowListWidget::keysSkipLeftOutEntries()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    for (int i = 0; i < rowCount; ++i)
        RowListWidget::setEntryShown(list->item(i), QList<int>({2, 5, 10, 20, 30}).contains(i));
    list->setCurrentRow(from);

    QTest::keyClick(list.get(), Qt::Key(key));

    QCOMPARE(list->currentRow(), to);
}

QTEST_MAIN(TestRowListWidget)
#include "tst_rowlistwidget.moc"
