// The icons of archive and item kinds: the resource each kind shows, and that it is there.

#include "KindIcons.h"

#include <QImage>
#include <QtTest>

// Checks which icon resource each kind number leads to, and that the picture really loads. Qt Test
// runs each test slot once per row of its _data slot. The rows carry plain ints that the tests
// turn into kinds themselves, so the number conversion and the icon choice are checked together.
class TestKindIcons : public QObject
{
    Q_OBJECT
private slots:
    void archiveKindIcons_data();
    void archiveKindIcons();
    void fileKindIcons_data();
    void fileKindIcons();
};

void TestKindIcons::archiveKindIcons_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("active");
    QTest::addColumn<QString>("dimmed");
    QTest::newRow("password") << 0 << ":/image/password.png"
                              << ":/image/password_0.png";
    QTest::newRow("document") << 1 << ":/image/document.png"
                              << ":/image/document_0.png";
    QTest::newRow("photo") << 2 << ":/image/photo.png"
                           << ":/image/photo_0.png";
    QTest::newRow("sound") << 3 << ":/image/sound.png"
                           << ":/image/sound_0.png";
    QTest::newRow("other") << 4 << ":/image/other.png"
                           << ":/image/other_0.png";
    // 7 lies outside the kinds 0 to 4 listed above, and is expected to show the same pair as 4
    // rather than an empty path.
    QTest::newRow("unknown") << 7 << ":/image/other.png"
                             << ":/image/other_0.png";
}

void TestKindIcons::archiveKindIcons()
{
    QFETCH(int, kind);
    QFETCH(QString, active);
    QFETCH(QString, dimmed);
    const ArchiveKind archiveKind = archiveKindFromNumber(kind);
    QCOMPARE(KindIcons::archiveKindIcon(archiveKind, true), active);
    QCOMPARE(KindIcons::archiveKindIcon(archiveKind, false), dimmed);
    // The comparisons above only match text; loading gives a null image when the resource is
    // absent or can't be decoded.
    QVERIFY2(!QImage(active).isNull(), qPrintable(active));
    QVERIFY2(!QImage(dimmed).isNull(), qPrintable(dimmed));
}

void TestKindIcons::fileKindIcons_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("icon");
    QTest::newRow("0") << 0 << ":/image/file.png";
    QTest::newRow("1") << 1 << ":/image/lock.png";
    QTest::newRow("2") << 2 << ":/image/text.png";
    QTest::newRow("3") << 3 << ":/image/image.png";
    QTest::newRow("4") << 4 << ":/image/word.png";
    QTest::newRow("5") << 5 << ":/image/excel.png";
    // Both 6 and -7 expect the icon of kind 0, so a number beyond either end still gets a picture.
    QTest::newRow("6") << 6 << ":/image/file.png";
    QTest::newRow("negative") << -7 << ":/image/file.png";
}

void TestKindIcons::fileKindIcons()
{
    QFETCH(int, kind);
    QFETCH(QString, icon);
    QCOMPARE(KindIcons::fileKindIcon(itemKindFromNumber(kind)), icon);
    QVERIFY2(!QImage(icon).isNull(), qPrintable(icon));
}

QTEST_MAIN(TestKindIcons)
#include "tst_kindicons.moc"
