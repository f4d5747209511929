/*
 * Pins down the folder paths, archive names, time text and kind numbers that the common helpers
 * produce. Most checks are tables: a slot ending in _data fills rows, and the slot of the same
 * name fetches one row per run. Kinds are compared through kindNumber as plain integers, so a
 * changed enum value fails here even if the names stay. Input that is not recognised must end in a
 * fixed fallback, and the tables spell out which one.
 */
#include "CommonUtils.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>
#include <limits>

// Qt Test keeps row values as meta-types, so both enums must be declared before addColumn and
// QFETCH can use them.
Q_DECLARE_METATYPE(ItemKind)
Q_DECLARE_METATYPE(ArchiveKind)

class TestCommonHelpers : public QObject
{
    Q_OBJECT
private slots:
    void folderPaths();
    void newArchiveFileNames();
    void timeText_data();
    void timeText();
    void currentTimeRoundTrips();
    void archiveKinds_data();
    void archiveKinds();
    void fileKinds_data();
    void fileKinds();
    void itemKindNumbers_data();
    void itemKindNumbers();
    void archiveKindNumbers_data();
    void archiveKindNumbers();
    void syncStateNumbers();
    void finalPathComponent_data();
    void finalPathComponent();
};

void TestCommonHelpers::folderPaths()
{
    // applicationDirPath needs a live application object, which the main macro at the end creates.
    // The expected paths follow the executable, not the working directory.
    const QString appDir = QCoreApplication::applicationDirPath();
    QCOMPARE(CommonUtils::vaultFolderPath(), appDir + "/data");
    QCOMPARE(CommonUtils::tempFolderPath(), appDir + "/temp");
}

void TestCommonHelpers::newArchiveFileNames()
{
    // Exactly 32 lower-case hex digits and the suffix; an upper-case digit or a folder in front
    // would fail.
    const QRegularExpression shape(QStringLiteral("^[0-9a-f]{32}\\.dat$"));
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString name = CommonUtils::newArchiveFileName();
        QVERIFY2(shape.match(name).hasMatch(), qPrintable(name));
        seen.insert(name);
    }
    QCOMPARE(seen.size(), 1000);
}

void TestCommonHelpers::timeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    // Text that can't be read gives this fixed local time, not an invalid QDateTime, so a caller
    // can't detect the failure through isValid.
    const QDateTime fallback(QDate(2010, 1, 1), QTime(1, 1, 1));
    QTest::newRow("well formed") << "2018-04-23 09:05:00"
                                 << QDateTime(QDate(2018, 4, 23), QTime(9, 5, 0));
    // White space at both ends, the line break included, is ignored before the format is matched.
    QTest::newRow("spaces around") << "  2018-04-23 21:05:59 \n"
                                   << QDateTime(QDate(2018, 4, 23), QTime(21, 5, 59));
    QTest::newRow("empty") << "" << fallback;
    QTest::newRow("date only") << "2018-04-23" << fallback;
    // The first 19 characters alone would parse, so this row shows that the whole text must match
    // the format.
    QTest::newRow("12-hour") << "2018-04-23 09:05:00 PM" << fallback;
    QTest::newRow("impossible date") << "2018-02-30 10:00:00" << fallback;
    // Hours run from 0 to 23; 24:00:00 is not carried over to midnight of the next day.
    QTest::newRow("impossible hour") << "2018-04-23 24:00:00" << fallback;
    QTest::newRow("letter for a digit") << "2018-04-2x 09:05:00" << fallback;
    QTest::newRow("ISO with T") << "2018-04-23T09:05:00" << fallback;
}

void TestCommonHelpers::timeText()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const QDateTime parsed = CommonUtils::timeFromText(text);
    QCOMPARE(parsed, expected);
    // QDateTime equality compares moments, so on a machine set to UTC a UTC result could pass the
    // comparison above. The time spec is therefore checked on its own.
    QCOMPARE(parsed.timeSpec(), Qt::LocalTime);
}

void TestCommonHelpers::currentTimeRoundTrips()
{
    const QDateTime before = QDateTime::currentDateTime();
    const QString text = CommonUtils::currentTimeText();
    QVERIFY(
        QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(text).hasMatch());
    const QDateTime parsed = CommonUtils::timeFromText(text);
    // The text drops the milliseconds: 10:00:00.900 comes back as 10:00:00, slightly before the
    // earlier reading. The clock may also move to the next second between the two calls, hence the
    // tolerance of one second either way.
    QVERIFY(qAbs(parsed.secsTo(before)) <= 1);
    QCOMPARE(parsed.time().msec(), 0);
}

void TestCommonHelpers::archiveKinds_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("code");
    QTest::newRow("password") << "password" << 0;
    QTest::newRow("document") << "document" << 1;
    QTest::newRow("photo") << "photo" << 2;
    QTest::newRow("sound") << "sound" << 3;
    QTest::newRow("other") << "other" << 4;
    // Words are matched with their case, so "Photo" is 4 (other) and not 2.
    QTest::newRow("case differs") << "Photo" << 4;
    QTest::newRow("empty") << "" << 4;
}

void TestCommonHelpers::archiveKinds()
{
    QFETCH(QString, word);
    QFETCH(int, code);
    const ArchiveKind kind = CommonUtils::archiveKindCode(word);
    QCOMPARE(kindNumber(kind), code);
    // The round trip starts from the kind, not the word: "Photo" gives 4, and the word for 4 must
    // lead back to 4 although it is not "Photo".
    QCOMPARE(CommonUtils::archiveKindCode(CommonUtils::archiveKindWord(kind)), kind);
}

void TestCommonHelpers::fileKinds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    // Unlike the archive words, file suffixes match in any case.
    QTest::newRow("txt upper") << "notes.TXT" << 2;
    QTest::newRow("ini") << "a.ini" << 2;
    QTest::newRow("xml") << "a.xml" << 2;
    QTest::newRow("pass") << "bank.pass" << 1;
    QTest::newRow("DOCX") << "report.DOCX" << 4;
    QTest::newRow("doc") << "r.doc" << 4;
    QTest::newRow("xls") << "s.xls" << 5;
    QTest::newRow("xlsx") << "s.xlsx" << 5;
    QTest::newRow("jpeg") << "p.jpeg" << 3;
    QTest::newRow("tiff") << "p.tiff" << 3;
    QTest::newRow("jpe not listed") << "p.jpe" << 6;
    QTest::newRow("no dot") << "README" << 6;
    QTest::newRow("ends in dot") << "name." << 6;
    QTest::newRow("double suffix") << "backup.tar.gz" << 6;
    // A dot in a folder name is no suffix; taking the text after the last dot of the whole path
    // would give "txt/file".
    QTest::newRow("folder with dot") << "/x.txt/file" << 6;
    QTest::newRow("full path") << "/home/u/pic.PNG" << 3;
}

void TestCommonHelpers::fileKinds()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QCOMPARE(kindNumber(CommonUtils::fileKindOf(name)), kind);
}

void TestCommonHelpers::itemKindNumbers_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<ItemKind>("kind");
    QTest::addColumn<int>("written");
    QTest::newRow("password entry") << 1 << ItemKind::PasswordEntry << 1;
    QTest::newRow("plain text") << 2 << ItemKind::PlainText << 2;
    QTest::newRow("image") << 3 << ItemKind::Image << 3;
    QTest::newRow("word document") << 4 << ItemKind::WordDocument << 4;
    QTest::newRow("spreadsheet") << 5 << ItemKind::Spreadsheet << 5;
    QTest::newRow("other file") << 6 << ItemKind::OtherFile << 6;
    // Valid item kinds start at 1, so 0 is unknown and becomes OtherFile. Writing that kind gives
    // 6, which means an unknown number does not survive a read and a write.
    QTest::newRow("column default 0") << 0 << ItemKind::OtherFile << 6;
    QTest::newRow("past the last") << 7 << ItemKind::OtherFile << 6;
    QTest::newRow("negative") << -1 << ItemKind::OtherFile << 6;
    // The extremes of int catch a range check that overflows, for example by subtracting 1 from
    // the smallest value.
    QTest::newRow("largest") << std::numeric_limits<int>::max() << ItemKind::OtherFile << 6;
    QTest::newRow("smallest") << std::numeric_limits<int>::min() << ItemKind::OtherFile << 6;
}

void TestCommonHelpers::itemKindNumbers()
{
    QFETCH(int, stored);
    QFETCH(ItemKind, kind);
    QFETCH(int, written);
    QCOMPARE(itemKindFromNumber(stored), kind);
    // Writing is checked from the expected kind, so a fault in reading can't hide one in writing.
    QCOMPARE(kindNumber(kind), written);
}

void TestCommonHelpers::archiveKindNumbers_data()
{
    QTest::addColumn<int>("received");
    QTest::addColumn<ArchiveKind>("kind");
    QTest::addColumn<int>("sent");
    // Here 0 is a real kind, unlike in the item kinds, so the two numberings can't be swapped: 1
    // is a document here but a password entry there.
    QTest::newRow("password") << 0 << ArchiveKind::Password << 0;
    QTest::newRow("document") << 1 << ArchiveKind::Document << 1;
    QTest::newRow("photo") << 2 << ArchiveKind::Photo << 2;
    QTest::newRow("sound") << 3 << ArchiveKind::Sound << 3;
    QTest::newRow("other") << 4 << ArchiveKind::Other << 4;
    // Numbers outside 0 to 4 become Other and are sent as 4, so 5 goes out as 4.
    QTest::newRow("past the last") << 5 << ArchiveKind::Other << 4;
    QTest::newRow("negative") << -1 << ArchiveKind::Other << 4;
    QTest::newRow("largest") << std::numeric_limits<int>::max() << ArchiveKind::Other << 4;
}

void TestCommonHelpers::archiveKindNumbers()
{
    QFETCH(int, received);
    QFETCH(ArchiveKind, kind);
    QFETCH(int, sent);
    QCOMPARE(archiveKindFromNumber(received), kind);
    QCOMPARE(kindNumber(kind), sent);
}

void TestCommonHelpers::syncStateNumbers()
{
    // Fixed values for both enums; inserting or reordering an enumerator shifts the numbers and
    // fails here. The enums don't line up: 2 is PcOnly in one and PcToPhone in the other.
    QCOMPARE(kindNumber(CompareResult::Same), 0);
    QCOMPARE(kindNumber(CompareResult::PhoneOnly), 1);
    QCOMPARE(kindNumber(CompareResult::PcOnly), 2);
    QCOMPARE(kindNumber(CompareResult::PhoneNewer), 3);
    QCOMPARE(kindNumber(CompareResult::PcNewer), 4);
    QCOMPARE(kindNumber(SyncOperation::None), 0);
    QCOMPARE(kindNumber(SyncOperation::PhoneToPc), 1);
    QCOMPARE(kindNumber(SyncOperation::PcToPhone), 2);
}

void TestCommonHelpers::finalPathComponent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("component");
    QTest::newRow("plain") << "x.dat"
                           << "x.dat";
    QTest::newRow("slash") << "sub/dir/x.dat"
                           << "x.dat";
    // A backslash separates on every platform, also where the file system allows it inside a name.
    QTest::newRow("backslash") << "C:\\phone\\x.dat"
                               << "x.dat";
    QTest::newRow("mixed") << "a\\b/c.dat"
                           << "c.dat";
    QTest::newRow("trailing slash") << "a/"
                                    << "";
    // The path is only cut, not resolved, so ".." comes back as it is. A caller can get this or an
    // empty string, not just a file name.
    QTest::newRow("dot dot") << "a/.."
                             << "..";
}

void TestCommonHelpers::finalPathComponent()
{
    QFETCH(QString, name);
    QFETCH(QString, component);
    QCOMPARE(CommonUtils::finalPathComponent(name), component);
}

// Runs the slots under a QCoreApplication, without a display. The moc output is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestCommonHelpers)
#include "tst_commonhelpers.moc"
