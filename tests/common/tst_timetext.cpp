/*
 * Checks that TimeText::timeOf() accepts one form only, yyyy-MM-dd HH:mm:ss with white space
 * around it, and that TimeText::now() writes that same form. The rows of timeText_data() feed
 * timeText(), one text and one expected time each. The round trip needs no table, since it parses
 * what now() has just written.
 */
#include "TimeText.h"

#include <QRegularExpression>
#include <QtTest>

class TestTimeText : public QObject
{
    Q_OBJECT
private slots:
    void timeText_data();
    void timeText();
    void currentTimeRoundTrips();
};

void TestTimeText::timeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    // What timeOf() returns for a text it cannot read, instead of an invalid time.
    const QDateTime fallback(QDate(2010, 1, 1), QTime(1, 1, 1));
    QTest::newRow("well formed") << "2018-04-23 09:05:00"
                                 << QDateTime(QDate(2018, 4, 23), QTime(9, 5, 0));
    QTest::newRow("spaces around") << "  2018-04-23 21:05:59 \n"
                                   << QDateTime(QDate(2018, 4, 23), QTime(21, 5, 59));
    QTest::newRow("empty") << "" << fallback;
    QTest::newRow("date only") << "2018-04-23" << fallback;
    QTest::newRow("12-hour") << "2018-04-23 09:05:00 PM" << fallback;
    QTest::newRow("impossible date") << "2018-02-30 10:00:00" << fallback;
    QTest::newRow("impossible hour") << "2018-04-23 24:00:00" << fallback;
    QTest::newRow("letter for a digit") << "2018-04-2x 09:05:00" << fallback;
    QTest::newRow("ISO with T") << "2018-04-23T09:05:00" << fallback;
}

void TestTimeText::timeText()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const QDateTime parsed = TimeText::timeOf(text);
    QCOMPARE(parsed, expected);
    // QDateTime equality compares instants, so a UTC result could pass the comparison above.
    QCOMPARE(parsed.timeSpec(), Qt::LocalTime);
}

void TestTimeText::currentTimeRoundTrips()
{
    const QDateTime before = QDateTime::currentDateTime();
    const QString text = TimeText::now();
    QVERIFY(
        QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(text).hasMatch());
    const QDateTime parsed = TimeText::timeOf(text);
    // The text drops the milliseconds, and the second may turn between the two calls.
    QVERIFY(qAbs(parsed.secsTo(before)) <= 1);
    QCOMPARE(parsed.time().msec(), 0);
}

QTEST_GUILESS_MAIN(TestTimeText)
#include "tst_timetext.moc"
