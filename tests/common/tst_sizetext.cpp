/*
 * Checks that SizeText::of() writes byte counts as whole k, or as M and G with one decimal, cut
 * off and not rounded.
 */
#include "SizeText.h"

#include <QtTest>

class TestSizeText : public QObject
{
    Q_OBJECT
private slots:
    void unitThatFits_data();
    void unitThatFits();
};

void TestSizeText::unitThatFits_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    const qint64 mebi = 1024 * 1024;
    const qint64 gibi = 1024 * mebi;
    QTest::newRow("empty") << qint64(0) << "0k";
    QTest::newRow("under a kibibyte") << qint64(1023) << "0k";
    QTest::newRow("a new archive") << qint64(10240) << "10k";
    // 1048575 / 1024 is 1023.99, cut to 1023; the M starts at exactly 1048576.
    QTest::newRow("just under a mebibyte") << mebi - 1 << "1023k";
    QTest::newRow("a mebibyte") << mebi << "1.0M";
    QTest::newRow("one and a half") << mebi * 3 / 2 << "1.5M";
    // 2097151 / 1048576 is just under 2, so rounding would show 2.0M a byte too early.
    QTest::newRow("rounded down, never up") << 2 * mebi - 1 << "1.9M";
    QTest::newRow("just under a gibibyte") << gibi - 1 << "1023.9M";
    QTest::newRow("a gibibyte") << gibi << "1.0G";
    QTest::newRow("over 4 GiB") << 5 * gibi + 1023 << "5.0G";
    QTest::newRow("terabytes stay in G") << 2048 * gibi << "2048.0G";
    QTest::newRow("negative, from a broken record") << qint64(-5) << "0k";
}

void TestSizeText::unitThatFits()
{
    QFETCH(qint64, bytes);
    // QTEST compares with the current row's "text" column, so that one needs no QFETCH.
    QTEST(SizeText::of(bytes), "text");
}

QTEST_APPLESS_MAIN(TestSizeText)
#include "tst_sizetext.moc"
