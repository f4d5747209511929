// The archive list: what a row shows of its record, and what its context menu asks for.

#include "ArchiveDelegate.h"
#include "ArchiveListView.h"
#include "ArchiveModel.h"
#include "ArchiveRecord.h"
#include "HostileText.h"
#include "RowMenuDriver.h"

#include <QCursor>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

namespace {
// The file name is the hex of the name's UTF-8 bytes plus ".dat", so "A" gives "41.dat" and "B"
// gives "42.dat". Records with different names therefore never share a file name, which the tests
// with two rows need because the model finds rows by file.
ArchiveRecordPtr record(const QString &name, qint64 size, int itemCount, int type)
{
    auto result = ArchiveRecordPtr::create();
    result->setFileName(name.toUtf8().toHex() + QStringLiteral(".dat"));
    result->setName(name);
    result->setSize(size);
    result->setItemCount(itemCount);
    result->setType(archiveKindFromNumber(type));
    // A fixed local time, so the expected text "2021-03-04 05:06:07" is the same on each run.
    result->setLastTime(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
    return result;
}

// The three texts of a row straight from the model, uncut, in the order name, size, time.
// ArchiveDelegate::shownTexts is compared with this list index by index, so the order here must
// match the delegate's.
QStringList texts(const ArchiveModel &model, int row)
{
    const QModelIndex index = model.index(row);
    return {index.data().toString(), index.data(ArchiveModel::SizeTextRole).toString(),
            index.data(ArchiveModel::TimeTextRole).toString()};
}

// The part of a row painted on a clear picture that its kind icon takes.
QImage paintedPicture(const ArchiveModel &model)
{
    // The delegate is driven without a view: one row, 300 pixels wide and as high as the
    // delegate's own row height, is painted from a default style option that only has its
    // rectangle set. Nothing selects or highlights the row.
    QImage painted(300, ArchiveDelegate::rowHeight, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Clearing them makes the background under the icon equal
    // to that of iconPicture, which starts the same way.
    painted.fill(Qt::transparent);
    QStyleOptionViewItem option;
    option.rect = painted.rect();
    QPainter painter(&painted);
    ArchiveDelegate().paint(&painter, option, model.index(0));
    // The painter has to finish before its picture is read.
    painter.end();
    return painted.copy(ArchiveDelegate::pictureRect(painted.rect()));
}

// What paintedPicture should return for an icon: the pixmap drawn into a 32 by 32 square over a
// clear background. Size and pixel format match the painted row on purpose, since the two pictures
// are compared as whole images and a different scaling, offset or background would make them
// unequal.
QImage iconPicture(const QString &icon)
{
    QImage expected(32, 32, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    QPainter painter(&expected);
    painter.drawPixmap(expected.rect(), QPixmap(icon));
    return expected;
}
} // namespace

// Each private slot is a test that Qt Test calls by itself; a slot with the suffix _data fills the
// table for the test of the same name, which then runs once per table row. The tests climb from
// the bare model, through the delegate's texts and painting, to a shown view with its menu, and
// they share no state: each one builds its own model or view.
class TestArchiveListView : public QObject
{
    Q_OBJECT
private slots:
    void showsTheRecord_data();
    void showsTheRecord();
    void kindPicture_data();
    void kindPicture();
    void longTextsEndInEllipsis_data();
    void longTextsEndInEllipsis();
    void longNameWholeInToolTipOnly();
    void changeShowsOnlyInItsRow();
    void rowsFollowAddsAndRemovals();
    void contextMenuAsksForTheArchiveCommands_data();
    void contextMenuAsksForTheArchiveCommands();
    void contextMenuEntries();
    void hostileNameShownAsText_data();
    void hostileNameShownAsText();
};

void TestArchiveListView::showsTheRecord_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("itemCount");
    QTest::addColumn<QString>("nameText");
    QTest::addColumn<QString>("sizeText");

    QTest::newRow("empty file") << "Notes" << qint64(0) << 0 << "Notes  (0个文件)"
                                << "大小：0k";
    // One byte short of a KiB still counts as 0k, so sizes are cut down and not rounded.
    QTest::newRow("1023 bytes") << "Notes" << qint64(1023) << 1 << "Notes  (1个文件)"
                                << "大小：0k";
    QTest::newRow("new archive") << "新文件夹" << qint64(10240) << 0 << "新文件夹  (0个文件)"
                                 << "大小：10k";
    // The cast to qint64 comes first so that the product is computed in 64 bits; 5 GiB is
    // 5368709120, beyond the range of a 32-bit number. The extra 1023 bytes must not show in
    // "5.0G".
    QTest::newRow("over 4 GiB") << "Big" << qint64(5) * 1024 * 1024 * 1024 + 1023 << 123456
                                << "Big  (123456个文件)"
                                << "大小：5.0G";
    // 3 MiB and 600 KiB are about 3.59 MiB. The text says 3.5M, so the decimal is cut and not
    // rounded to 3.6.
    QTest::newRow("a few MiB") << "Photos" << qint64(3) * 1024 * 1024 + 600 * 1024 << 40
                               << "Photos  (40个文件)"
                               << "大小：3.5M";
    // A name that looks like QString::arg placeholders has to come through unchanged. If it were
    // put into a text before the later arg() calls, "%1" would be replaced by the item count or
    // another value.
    QTest::newRow("name with placeholders") << "%1 %2" << qint64(2048) << 7 << "%1 %2  (7个文件)"
                                            << "大小：2k";
}

void TestArchiveListView::showsTheRecord()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(int, itemCount);

    ArchiveModel model;
    model.reset({record(name, size, itemCount, 0)});

    QFETCH(QString, nameText);
    QFETCH(QString, sizeText);
    QCOMPARE(texts(model, 0),
             QStringList({nameText, sizeText, QStringLiteral("修改日期：2021-03-04 05:06:07")}));
    // At a width of 600 these names fit, so the delegate must show just what the model holds,
    // without an ellipsis.
    QCOMPARE(ArchiveDelegate::shownTexts(model.index(0), 600), texts(model, 0));
}

void TestArchiveListView::kindPicture_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("icon");
    QTest::newRow("password") << 0 << ":/image/password.png";
    QTest::newRow("document") << 1 << ":/image/document.png";
    QTest::newRow("photo") << 2 << ":/image/photo.png";
    QTest::newRow("sound") << 3 << ":/image/sound.png";
    QTest::newRow("other") << 4 << ":/image/other.png";
    // Numbers without a kind of their own, above or below the known range, have to end up with the
    // picture of "other" instead of none.
    QTest::newRow("unknown code") << 9 << ":/image/other.png";
    QTest::newRow("negative code") << -1 << ":/image/other.png";
}

void TestArchiveListView::kindPicture()
{
    QFETCH(int, type);
    QFETCH(QString, icon);

    ArchiveModel model;
    model.reset({record(QStringLiteral("A"), 0, 0, type)});

    // Compares the pixels, so a wrong icon fails as well as one that is drawn at another size or
    // shifted within its rectangle.
    QCOMPARE(paintedPicture(model), iconPicture(icon));
}

void TestArchiveListView::longTextsEndInEllipsis_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("nameWhole");
    QTest::addColumn<bool>("timeWhole");
    QTest::newRow("wide") << 2000 << true << true;
    // wholeRowWidth() is tested from both sides: at this width the time is still whole, and 20
    // pixels less already cuts it. The name of 60 wide characters is too long for either.
    QTest::newRow("the narrowest whole row") << ArchiveDelegate::wholeRowWidth() << false << true;
    QTest::newRow("narrower") << ArchiveDelegate::wholeRowWidth() - 20 << false << false;
}

// A long name, or a time in a row narrower than the list keeps, is cut at its end rather than
// clipped: the row says that there is more.
void TestArchiveListView::longTextsEndInEllipsis()
{
    QFETCH(int, width);
    ArchiveModel model;
    model.reset({record(QString(60, QChar(0x6587)), 1024, 12, 0)});

    const QStringList shown = ArchiveDelegate::shownTexts(model.index(0), width);
    const QStringList whole = texts(model, 0);
    // QTEST takes its expected value from the named column, so each row of the table says whether
    // this text stays whole at its width.
    QTEST(shown.at(0) == whole.at(0), "nameWhole");
    QTEST(shown.at(2) == whole.at(2), "timeWhole");
    // All three lines are checked, the size too: a line may equal the model's text, but if it
    // differs it has to end in the ellipsis character U+2026.
    for (int line = 0; line < 3; ++line) {
        if (shown.at(line) != whole.at(line))
            QVERIFY2(shown.at(line).endsWith(QChar(0x2026)), qPrintable(shown.at(line)));
    }
}

// A long name is cut in its row but shown whole in the row's tool tip, and the list asks for
// no more room than for a short name, so the window never widens for it.
void TestArchiveListView::longNameWholeInToolTipOnly()
{
    // The " end" marks the last characters, so a tool tip cut anywhere would not compare equal.
    const QString longName = QString(300, QChar(0x6587)) + QStringLiteral(" end");
    ArchiveListView view;
    view.archives()->reset({record(QStringLiteral("A"), 0, 0, 0)});
    view.show();
    // The hints are taken while the list holds a one-letter name, and compared after the long name
    // has replaced it. Taken later, they would already include any widening.
    const QSize hint = view.sizeHint();
    const QSize minimumHint = view.minimumSizeHint();
    const int columnHint = view.sizeHintForColumn(0);

    view.archives()->reset({record(longName, 0, 0, 0)});

    QCOMPARE(view.model()->index(0, 0).data(Qt::ToolTipRole).toString(), longName);
    QVERIFY(ArchiveDelegate::shownTexts(view.model()->index(0, 0), view.viewport()->width())
                .first()
                .endsWith(QChar(0x2026)));
    QCOMPARE(view.sizeHint(), hint);
    QCOMPARE(view.minimumSizeHint(), minimumHint);
    QCOMPARE(view.sizeHintForColumn(0), columnHint);
}

// The catalogue changes a record and announces its file: that row is painted again, no other.
void TestArchiveListView::changeShowsOnlyInItsRow()
{
    ArchiveModel model;
    const ArchiveRecordPtr first = record(QStringLiteral("Old"), 1024, 1, 0);
    model.reset({first, record(QStringLiteral("Other"), 1024, 1, 0)});
    // Created after reset(), so the spy counts only what the two refreshFile calls announce.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    first->setName(QStringLiteral("New"));
    first->setItemCount(2);
    // The model shares the record by pointer, so the new name and count are already in it;
    // refreshFile finds the row by file name and announces the change. The second call names a
    // file that no row has and must announce nothing, which is why the count below is 1.
    model.refreshFile(first->fileName());
    model.refreshFile(QStringLiteral("unknown.dat"));

    QCOMPARE(changed.count(), 1);
    // The first two arguments of dataChanged are the top left and bottom right index. Both in row
    // 0 means that the second row is not repainted.
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 0);
    QCOMPARE(texts(model, 0).first(), QStringLiteral("New  (2个文件)"));
    QCOMPARE(model.record(0), first);
}

void TestArchiveListView::rowsFollowAddsAndRemovals()
{
    ArchiveModel model;
    const ArchiveRecordPtr a = record(QStringLiteral("A"), 0, 0, 0);
    const ArchiveRecordPtr b = record(QStringLiteral("B"), 0, 0, 0);
    model.reset({a});
    model.append(b);
    // append() puts the new record last, so with "A" in row 0 the file of "B" is found in row 1.
    QCOMPARE(model.rowOfFile(b->fileName()), 1);

    model.removeFile(a->fileName());
    // Removing a file that the list does not hold leaves the rows as they are.
    model.removeFile(QStringLiteral("unknown.dat"));

    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.record(0), b);
    // Lookups that miss are answered, not asserted: an unlisted file has row -1, and a row past
    // the end has a null record.
    QCOMPARE(model.rowOfFile(a->fileName()), -1);
    QVERIFY(model.record(1).isNull());
}

void TestArchiveListView::contextMenuAsksForTheArchiveCommands_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("signal");
    // SIGNAL() yields a plain string, so the signal can be a table column as bytes and be handed
    // to QSignalSpy later.
    QTest::newRow("rename") << "重命名" << QByteArray(SIGNAL(renameRequested(QString)));
    QTest::newRow("delete") << "删除" << QByteArray(SIGNAL(deleteRequested(QString)));
    QTest::newRow("compress") << "压缩文件夹" << QByteArray(SIGNAL(compressRequested(QString)));
    QTest::newRow("restore") << "恢复旧版本" << QByteArray(SIGNAL(restoreRequested(QString)));
    QTest::newRow("export") << "导出密码…" << QByteArray(SIGNAL(exportRequested(QString)));
}

// The commands are for the archive of the row right-clicked, named by its file; the row becomes
// the current one.
void TestArchiveListView::contextMenuAsksForTheArchiveCommands()
{
    QFETCH(QString, entry);
    QFETCH(QByteArray, signal);

    ArchiveListView view;
    view.archives()->reset(
        {record(QStringLiteral("A"), 0, 0, 0), record(QStringLiteral("B"), 0, 0, 0)});
    // The current row starts as the first one, so the last check shows that the right click itself
    // moved it to the second.
    view.setCurrentIndex(view.model()->index(0, 0));
    view.show();
    // The row's rectangle and the menu need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy chosen(&view, signal.constData());
    const char *const all[] = {SIGNAL(renameRequested(QString)), SIGNAL(deleteRequested(QString)),
                               SIGNAL(compressRequested(QString)),
                               SIGNAL(restoreRequested(QString)), SIGNAL(exportRequested(QString))};
    // QSignalSpy is a QObject and cannot be copied into a list, so the list holds shared pointers
    // to the spies.
    QList<std::shared_ptr<QSignalSpy>> spies;
    for (const char *each : all)
        spies.append(std::make_shared<QSignalSpy>(&view, each));

    const QModelIndex second = view.model()->index(1, 0);
    RowMenuDriver::openAt(view.viewport(), view.visualRect(second).center(),
                          QContextMenuEvent::Mouse, entry);

    // The signal may come only after the menu has closed, so the test waits for it in the event
    // loop.
    QTRY_COMPARE(chosen.count(), 1);
    QCOMPARE(chosen.first().first(), QVariant(view.archives()->record(1)->fileName()));
    // Gives a further, unwanted signal the chance to arrive before the counting.
    QCoreApplication::processEvents();
    int emitted = 0;
    for (const auto &spy : spies)
        emitted += spy->count();
    // The list holds its own spy on the chosen signal besides the other four, so one command asked
    // for once adds up to 1.
    QCOMPARE(emitted, 1);
    QCOMPARE(view.currentIndex(), second);
}

void TestArchiveListView::contextMenuEntries()
{
    ArchiveListView view;
    view.archives()->reset({record(QStringLiteral("A"), 0, 0, 0)});
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QPoint onRow = view.visualRect(view.model()->index(0, 0)).center();
    // The real pointer is placed on the row as well, because the event alone does not move it and
    // the test checks below that the menu opened at the cursor.
    QCursor::setPos(view.viewport()->mapToGlobal(onRow));
    QSignalSpy rename(&view, SIGNAL(renameRequested(QString)));

    const RowMenuDriver::Shown shown =
        RowMenuDriver::openAt(view.viewport(), onRow, QContextMenuEvent::Mouse, QString());

    QCOMPARE(shown.entries, QStringList({"重命名", "-", "删除", "-", "压缩文件夹", "-",
                                         "恢复旧版本", "-", "导出密码…"}));
    // Runs parallel to the entries above, nine in each list: every "-" has its own slot among the
    // icons, so a new menu entry needs a line in both.
    QList<QImage> icons;
    for (const char *icon :
         {":/image/folder.png", "", ":/image/delete.png", "", ":/image/compress.png", "",
          ":/image/action-undo.png", "", ":/image/save.png"})
        icons.append(RowMenuDriver::iconPicture(QLatin1String(icon)));
    QCOMPARE(shown.icons, icons);
    QVERIFY(shown.atCursor);
    // Pending events are handled first; otherwise a rename signal still on its way would be missed
    // by the check that none came.
    QCoreApplication::processEvents();
    QCOMPARE(rename.count(), 0);
}

void TestArchiveListView::hostileNameShownAsText_data()
{
    HostileText::addNameRows();
}

// A name from the phone or a synced archive file is text, however it looks: the row paints
// it as it is.
void TestArchiveListView::hostileNameShownAsText()
{
    QFETCH(QString, name);
    ArchiveListView view;
    view.archives()->reset({record(name, 2048, 3, 1)});
    // Wide enough that the name need not be cut, so the text can be compared whole.
    view.resize(2000, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // grab() renders the view, so the name passes through the delegate's painting and not only
    // through the text lookup below.
    QVERIFY(!view.grab().isNull());
    QCOMPARE(ArchiveDelegate::shownTexts(view.model()->index(0, 0), 2000).first(),
             name + QStringLiteral("  (3个文件)"));
}

QTEST_MAIN(TestArchiveListView)
#include "tst_archivelistview.moc"
