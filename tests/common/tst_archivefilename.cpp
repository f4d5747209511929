/*
 * Checks that fresh archive names have one fixed shape and don't repeat, and that the last part of
 * a path is cut out whichever separator it uses. The path cases are rows filled by the slot ending
 * in _data, and Qt Test runs the slot of the same name once for each row.
 */
#include "ArchiveFileName.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

class TestArchiveFileName : public QObject
{
    Q_OBJECT
private slots:
    void newArchiveFileNames();
    void finalPathComponent_data();
    void finalPathComponent();
};

void TestArchiveFileName::newArchiveFileNames()
{
    const QRegularExpression shape(QStringLiteral("^[0-9a-f]{32}\\.dat$"));
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString name = ArchiveFileName::fresh();
        QVERIFY2(shape.match(name).hasMatch(), qPrintable(name));
        seen.insert(name);
    }
    // A set drops duplicates, so one repeated name would leave 999 here.
    QCOMPARE(seen.size(), 1000);
}

void TestArchiveFileName::finalPathComponent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("component");
    QTest::newRow("plain") << "x.dat"
                           << "x.dat";
    QTest::newRow("slash") << "sub/dir/x.dat"
                           << "x.dat";
    QTest::newRow("backslash") << "C:\\phone\\x.dat"
                               << "x.dat";
    QTest::newRow("mixed") << "a\\b/c.dat"
                           << "c.dat";
    // Nothing follows the last separator, so the result is empty rather than "a".
    QTest::newRow("trailing slash") << "a/"
                                    << "";
    QTest::newRow("dot dot") << "a/.."
                             << "..";
}

void TestArchiveFileName::finalPathComponent()
{
    QFETCH(QString, name);
    QFETCH(QString, component);
    QCOMPARE(ArchiveFileName::finalPathComponent(name), component);
}

QTEST_GUILESS_MAIN(TestArchiveFileName)
#include "tst_archivefilename.moc"
