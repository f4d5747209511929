/*
 * Checks one row of the comparison list: a phone archive and a desktop archive with a button
 * between them that shows and changes the direction of the transfer. The tests drive an
 * ArchiveCompareItem through its setters or with mouse clicks and read the result from its child
 * widgets. These are found by object name, so renaming a widget in the form breaks the tests.
 * Archives come from record(), expected images from picture(), and SideLabels gathers the labels
 * of one side. Pictures are compared pixel by pixel, so expected and shown ones must have been
 * scaled alike.
 */
#include "ArchiveCompareItem.h"
#include "ArchiveRecord.h"
#include "HostileText.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// Expected and shown pictures are compared at this size, and newRow() requires the picture labels
// to have it even while they are empty.
const QSize iconSize(32, 32);

// Builds an archive with a fixed file name and time. The hour, minute and second have one digit
// each, so that fillSide() can check the padding: 9:05:07 must show as 09:05:07. The kind is
// passed as a number, which lets a test use one outside the known range.
ArchiveRecordPtr record(const QString &name, qint64 size, int itemCount, int type)
{
    auto archive = ArchiveRecordPtr::create();
    archive->setFileName(QStringLiteral("f.dat"));
    archive->setName(name);
    archive->setSize(size);
    archive->setItemCount(itemCount);
    archive->setType(archiveKindFromNumber(type));
    archive->setLastTime(QDateTime(QDate(2018, 4, 23), QTime(9, 5, 7)));
    return archive;
}

// The picture at path as a 32 x 32 label shows it; never empty, so that a missing resource
// cannot compare equal to an empty label.
QImage picture(const QString &path)
{
    if (QPixmap(path).isNull())
        qFatal("missing resource %s", qPrintable(path));
    // The transformation mode decides the pixels when a picture is resized; a smooth one here
    // would no longer match what the row shows.
    return QPixmap(path).scaled(iconSize, Qt::KeepAspectRatio, Qt::FastTransformation).toImage();
}

QImage shownPicture(const QLabel *label)
{
    // The argument selects the overload that returns a pixmap and not a pointer. A label with no
    // picture gives a null image, which the tests use to recognise an empty side.
    return label->pixmap(Qt::ReturnByValue).toImage();
}

QImage buttonPicture(const QToolButton *button)
{
    return button->icon().pixmap(iconSize).toImage();
}

// The labels of one side, found by the form's object names.
struct SideLabels
{
    QLabel *picture;
    QLabel *name;
    QLabel *number;
    QLabel *size;
    QLabel *time;

    // Looks the labels up once; the pointers belong to the row and are valid only while it lives.
    // The picture names are written out because the form spells lbPicPC with a capital C, while
    // the other labels follow the pattern, such as lbPcName.
    SideLabels(const QWidget &row, bool phone)
    {
        const QString side = phone ? QStringLiteral("Phone") : QStringLiteral("Pc");
        const auto find = [&row](const QString &name) { return row.findChild<QLabel *>(name); };
        picture = find(phone ? QStringLiteral("lbPicPhone") : QStringLiteral("lbPicPC"));
        name = find(QStringLiteral("lb%1Name").arg(side));
        number = find(QStringLiteral("lb%1Number").arg(side));
        size = find(QStringLiteral("lb%1Size").arg(side));
        time = find(QStringLiteral("lb%1Time").arg(side));
    }

    // The picture is left out: it is dimmed by showing another image, the texts by their enabled
    // state and style sheet.
    QList<QLabel *> texts() const { return {name, number, size, time}; }
};
} // namespace

class TestArchiveCompareItem : public QObject
{
    Q_OBJECT
private slots:
    void newRow();
    void fillSide_data();
    void fillSide();
    void operations_data();
    void operations();
    void sideWithoutRecordKeepsForm();
    void cyclingDirections();
    void directionButtonsShareAColumn();
    void hostileNamesShownAsText_data();
    void hostileNamesShownAsText();

private:
    // The row is const here, but findChild() still gives a button that can be clicked.
    static QToolButton *button(const ArchiveCompareItem &row)
    {
        return row.findChild<QToolButton *>(QStringLiteral("toolOperation"));
    }
};

void TestArchiveCompareItem::newRow()
{
    ArchiveCompareItem row;
    QCOMPARE(row.operation(), SyncOperation::None);
    QVERIFY(!row.phoneArchive());
    QVERIFY(!row.pcArchive());
    QCOMPARE(button(row)->text(), QStringLiteral("不同步"));
    QCOMPARE(buttonPicture(button(row)), picture(QStringLiteral(":/image/no.png")));
    // Both sides of a new row show the same placeholder, and the three other texts are empty.
    for (bool phone : {true, false}) {
        const SideLabels side(row, phone);
        QCOMPARE(side.name->text(), QStringLiteral("无"));
        QCOMPARE(side.picture->size(), iconSize);
        for (QLabel *label : {side.number, side.size, side.time})
            QCOMPARE(label->text(), QString());
    }
}

void TestArchiveCompareItem::fillSide_data()
{
    QTest::addColumn<bool>("phone");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("sizeText");
    QTest::addColumn<QString>("icon");
    // Kilobytes are cut off and not rounded: 1536 / 1024 = 1.5 shows as 1k, and 1000 bytes show as
    // 0k. Megabytes keep one decimal, so 5 * 1048576 shows as 5.0M.
    QTest::newRow("phone, 1536 bytes") << true << qint64(1536) << 2 << "大小：1k"
                                       << ":/image/photo.png";
    QTest::newRow("desktop, under 1 KiB") << false << qint64(1000) << 0 << "大小：0k"
                                          << ":/image/password.png";
    // 7 is no known kind and has to fall back to the general picture.
    QTest::newRow("desktop, unknown kind") << false << qint64(5 * 1048576) << 7 << "大小：5.0M"
                                           << ":/image/other.png";
}

void TestArchiveCompareItem::fillSide()
{
    QFETCH(bool, phone);
    QFETCH(qint64, size);
    QFETCH(int, type);
    QFETCH(QString, sizeText);
    QFETCH(QString, icon);
    ArchiveCompareItem row;
    const ArchiveRecordPtr archive = record(QStringLiteral("我的照片"), size, 3, type);
    if (phone)
        row.setPhoneArchive(archive);
    else
        row.setPcArchive(archive);

    // Comparing shared pointers compares addresses: the row must hand back the very record it was
    // given, not a copy.
    QCOMPARE(phone ? row.phoneArchive() : row.pcArchive(), archive);
    const SideLabels side(row, phone);
    QCOMPARE(side.name->text(), QStringLiteral("我的照片"));
    QCOMPARE(side.size->text(), sizeText);
    QCOMPARE(side.number->text(), QStringLiteral("文件3个"));
    QCOMPARE(side.time->text(), QStringLiteral("修改日期：2018-04-23 09:05:07"));
    QCOMPARE(shownPicture(side.picture), picture(icon));
    // Filling one side must leave the other as a new row has it, with the placeholder and no
    // picture.
    const SideLabels other(row, !phone);
    QCOMPARE(other.name->text(), QStringLiteral("无"));
    QVERIFY(shownPicture(other.picture).isNull());
}

// The source side of the transfer is highlighted, the other dimmed.
void TestArchiveCompareItem::operations_data()
{
    QTest::addColumn<SyncOperation>("operation");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("phoneHighlighted");
    QTest::addColumn<bool>("pcHighlighted");
    QTest::newRow("none") << SyncOperation::None << ":/image/no.png"
                          << "不同步" << false << false;
    QTest::newRow("phone to desktop") << SyncOperation::PhoneToPc << ":/image/right_green.png"
                                      << "手机->电脑" << true << false;
    QTest::newRow("desktop to phone") << SyncOperation::PcToPhone << ":/image/left_red.png"
                                      << "手机<-电脑" << false << true;
}

void TestArchiveCompareItem::operations()
{
    QFETCH(SyncOperation, operation);
    QFETCH(QString, icon);
    QFETCH(QString, text);
    QFETCH(bool, phoneHighlighted);
    QFETCH(bool, pcHighlighted);
    ArchiveCompareItem row;
    // Kinds 1 and 3 give the two sides different pictures, document and sound, so a mix-up of the
    // sides would show.
    row.setPhoneArchive(record(QStringLiteral("手机"), 10, 1, 1));
    row.setPcArchive(record(QStringLiteral("电脑"), 10, 1, 3));
    // From another state first, so every change of look is made by this call.
    row.setOperation(operation == SyncOperation::PcToPhone ? SyncOperation::PhoneToPc
                                                           : SyncOperation::PcToPhone);
    // With None the row comes from PcToPhone, so this call has to take the blue off the desktop
    // side; with PhoneToPc it has to move the highlight across.
    row.setOperation(operation);

    QCOMPARE(row.operation(), operation);
    QCOMPARE(button(row)->text(), text);
    QCOMPARE(buttonPicture(button(row)), picture(icon));
    const struct
    {
        bool phone;
        bool highlighted;
        const char *kind;
    } sides[] = {{true, phoneHighlighted, "document"}, {false, pcHighlighted, "sound"}};
    for (const auto &expected : sides) {
        const SideLabels side(row, expected.phone);
        // The dimmed picture has the suffix _0: a phone side that is not the source shows
        // :/image/document_0.png, a highlighted one :/image/document.png.
        const QString kindIcon = QStringLiteral(":/image/%1%2.png")
                                     .arg(QLatin1String(expected.kind))
                                     .arg(expected.highlighted ? "" : "_0");
        QCOMPARE(shownPicture(side.picture), picture(kindIcon));
        for (QLabel *label : side.texts()) {
            QCOMPARE(label->isEnabled(), expected.highlighted);
            QCOMPARE(label->styleSheet(),
                     expected.highlighted ? QStringLiteral("color: rgb(0, 0, 255);") : QString());
        }
    }
}

// A direction whose source side has no archive can be chosen; the empty side keeps its form.
void TestArchiveCompareItem::sideWithoutRecordKeepsForm()
{
    ArchiveCompareItem row;
    row.setPcArchive(record(QStringLiteral("电脑"), 10, 1, 1));
    row.setOperation(SyncOperation::PhoneToPc);
    const SideLabels phone(row, true);
    QCOMPARE(phone.name->text(), QStringLiteral("无"));
    QVERIFY(shownPicture(phone.picture).isNull());
    // With a record the phone side would now be enabled and blue, being the source; without one
    // its labels stay enabled and uncoloured.
    for (QLabel *label : phone.texts()) {
        QVERIFY(label->isEnabled());
        QCOMPARE(label->styleSheet(), QString());
    }
    QCOMPARE(button(row)->text(), QStringLiteral("手机->电脑"));
}

void TestArchiveCompareItem::cyclingDirections()
{
    ArchiveCompareItem row;
    QList<SyncOperation> seen;
    // A new row starts at None, so three clicks go round once and the fourth shows that the cycle
    // begins again.
    for (int click = 0; click < 4; ++click) {
        QTest::mouseClick(button(row), Qt::LeftButton);
        seen << row.operation();
    }
    QCOMPARE(seen, (QList<SyncOperation>{SyncOperation::PhoneToPc, SyncOperation::PcToPhone,
                                         SyncOperation::None, SyncOperation::PhoneToPc}));

    // A value outside the three is kept and shown as it was.
    const auto outside = static_cast<SyncOperation>(7);
    // The text is still the one from the fourth click above: neither setting the value 7 nor
    // clicking afterwards may alter the button, and the click must not turn 7 into one of the
    // three directions.
    row.setOperation(outside);
    QTest::mouseClick(button(row), Qt::LeftButton);
    QCOMPARE(row.operation(), outside);
    QCOMPARE(button(row)->text(), QStringLiteral("手机->电脑"));
}

void TestArchiveCompareItem::hostileNamesShownAsText_data()
{
    // The shared rows have to supply a string column called name, the only one the test fetches.
    HostileText::addNameRows();
}

// The phone names its archives as it likes; both sides show names as text.
void TestArchiveCompareItem::hostileNamesShownAsText()
{
    QFETCH(QString, name);
    ArchiveCompareItem row(nullptr);
    row.setPhoneArchive(record(name, 1536, 2, 0));
    // The suffix makes the two names differ, so that a name shown on the wrong side is noticed.
    row.setPcArchive(record(name + QStringLiteral("pc"), 1536, 2, 0));
    row.setOperation(SyncOperation::PhoneToPc);

    // An empty string stands for no problem; anything else is printed by the failing comparison
    // and says what was wrong.
    QCOMPARE(HostileText::plainTextProblem(&row, name), QString());
    QCOMPARE(SideLabels(row, true).name->text(), name);
    QCOMPARE(SideLabels(row, false).name->text(), name + QStringLiteral("pc"));
}

// Rows of a list are as wide as each other; names of any length leave the button in place.
void TestArchiveCompareItem::directionButtonsShareAColumn()
{
    // Parent of the rows, which are therefore deleted with it at the end of the test.
    QWidget list;
    auto *layout = new QVBoxLayout(&list);
    QList<ArchiveCompareItem *> rows;
    for (const QString &name :
         {QStringLiteral("a"),
          QStringLiteral("家庭照片和证件扫描件备份家庭照片和证件扫描件备份")}) {
        auto *row = new ArchiveCompareItem(&list);
        row->setPhoneArchive(record(name, 1024, 3, 1));
        row->setPcArchive(record(QStringLiteral("b"), 1024, 3, 1));
        layout->addWidget(row);
        rows << row;
    }
    // The layout gives both rows the width of this window, and positions are settled only once it
    // has been shown, hence the wait for exposure before measuring.
    list.resize(900, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    // Mapped into the row's own coordinates, so the result does not depend on which inner widget
    // holds the button.
    const auto buttonX = [](const ArchiveCompareItem *row) {
        const auto *button = row->findChild<QToolButton *>(QStringLiteral("toolOperation"));
        return button->mapTo(row, QPoint(0, 0)).x();
    };
    // One name has 1 character and the other 24. Only the short row has to show all its labels in
    // full below; the long name may be cut.
    QCOMPARE(buttonX(rows.at(0)), buttonX(rows.at(1)));
    // Usual names and figures still show whole.
    for (const QLabel *label : rows.at(0)->findChildren<QLabel *>())
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->objectName()));
}

// The tests create widgets, which need the application object that this macro provides.
QTEST_MAIN(TestArchiveCompareItem)
#include "tst_archivecompareitem.moc"
