/*
 * Pins down the numbers and words behind item kinds, archive kinds and sync states, and the kind
 * that a file name leads to. The slots ending in _data fill a table, and the slot of the same name
 * without the suffix runs once for each row, fetching the columns by name. The tables hold plain
 * integers, so renumbering an enum fails here instead of passing along with the changed constant.
 * Rows share no state.
 */
#include "KindWords.h"

#include <QtTest>
#include <limits>

// QTest looks up column types through Qt's meta-type system, so the declaration lets the enum be
// used with addColumn() and QFETCH.
Q_DECLARE_METATYPE(ItemKind)
Q_DECLARE_METATYPE(ArchiveKind)

class TestKindWords : public QObject
{
    Q_OBJECT
private slots:
    void archiveKinds_data();
    void archiveKinds();
    void fileKinds_data();
    void fileKinds();
    void itemKindNumbers_data();
    void itemKindNumbers();
    void archiveKindNumbers_data();
    void archiveKindNumbers();
    void syncStateNumbers();
};

void TestKindWords::archiveKinds_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("code");
    QTest::newRow("password") << "password" << 0;
    QTest::newRow("document") << "document" << 1;
    QTest::newRow("photo") << "photo" << 2;
    QTest::newRow("sound") << "sound" << 3;
    QTest::newRow("other") << "other" << 4;
    // Words match by exact case, unlike the file suffixes in fileKinds_data(); anything unknown,
    // even the empty word, becomes 4.
    QTest::newRow("case differs") << "Photo" << 4;
    QTest::newRow("empty") << "" << 4;
}

void TestKindWords::archiveKinds()
{
    QFETCH(QString, word);
    QFETCH(int, code);
    const ArchiveKind kind = KindWords::archiveKindOf(word);
    QCOMPARE(kindNumber(kind), code);
    // The way back starts from the kind, not from the word: "Photo" gives kind 4, and it is the
    // word of kind 4 that must lead to 4 again.
    QCOMPARE(KindWords::archiveKindOf(KindWords::wordOf(kind)), kind);
}

void TestKindWords::fileKinds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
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
    // A near miss of a listed suffix is not enough: jpeg gives 3, jpe gives 6.
    QTest::newRow("jpe not listed") << "p.jpe" << 6;
    QTest::newRow("no dot") << "README" << 6;
    QTest::newRow("ends in dot") << "name." << 6;
    QTest::newRow("double suffix") << "backup.tar.gz" << 6;
    // The dot belongs to the folder; the file itself has no suffix, so the kind is 6.
    QTest::newRow("folder with dot") << "/x.txt/file" << 6;
    QTest::newRow("full path") << "/home/u/pic.PNG" << 3;
}

void TestKindWords::fileKinds()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QCOMPARE(kindNumber(KindWords::fileKindOf(name)), kind);
}

void TestKindWords::itemKindNumbers_data()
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
    // Numbers outside 1 to 6 read as OtherFile and are written as 6, so a stored 0 does not come
    // back as 0.
    QTest::newRow("column default 0") << 0 << ItemKind::OtherFile << 6;
    QTest::newRow("past the last") << 7 << ItemKind::OtherFile << 6;
    QTest::newRow("negative") << -1 << ItemKind::OtherFile << 6;
    QTest::newRow("largest") << std::numeric_limits<int>::max() << ItemKind::OtherFile << 6;
    // Catches a range check that does arithmetic first: stored - 1 would overflow here.
    QTest::newRow("smallest") << std::numeric_limits<int>::min() << ItemKind::OtherFile << 6;
}

void TestKindWords::itemKindNumbers()
{
    QFETCH(int, stored);
    QFETCH(ItemKind, kind);
    QFETCH(int, written);
    QCOMPARE(itemKindFromNumber(stored), kind);
    QCOMPARE(kindNumber(kind), written);
}

void TestKindWords::archiveKindNumbers_data()
{
    QTest::addColumn<int>("received");
    QTest::addColumn<ArchiveKind>("kind");
    QTest::addColumn<int>("sent");
    // Archive kinds count from 0, so 0 is a real kind here, while as an item kind it falls back to
    // OtherFile.
    QTest::newRow("password") << 0 << ArchiveKind::Password << 0;
    QTest::newRow("document") << 1 << ArchiveKind::Document << 1;
    QTest::newRow("photo") << 2 << ArchiveKind::Photo << 2;
    QTest::newRow("sound") << 3 << ArchiveKind::Sound << 3;
    QTest::newRow("other") << 4 << ArchiveKind::Other << 4;
    QTest::newRow("past the last") << 5 << ArchiveKind::Other << 4;
    QTest::newRow("negative") << -1 << ArchiveKind::Other << 4;
    QTest::newRow("largest") << std::numeric_limits<int>::max() << ArchiveKind::Other << 4;
}

void TestKindWords::archiveKindNumbers()
{
    QFETCH(int, received);
    QFETCH(ArchiveKind, kind);
    QFETCH(int, sent);
    QCOMPARE(archiveKindFromNumber(received), kind);
    QCOMPARE(kindNumber(kind), sent);
}

// The two enums number their values independently: 1 is PhoneOnly in one and PhoneToPc in the
// other, so their numbers cannot be exchanged.
void TestKindWords::syncStateNumbers()
{
    QCOMPARE(kindNumber(CompareResult::Same), 0);
    QCOMPARE(kindNumber(CompareResult::PhoneOnly), 1);
    QCOMPARE(kindNumber(CompareResult::PcOnly), 2);
    QCOMPARE(kindNumber(CompareResult::PhoneNewer), 3);
    QCOMPARE(kindNumber(CompareResult::PcNewer), 4);
    QCOMPARE(kindNumber(SyncOperation::None), 0);
    QCOMPARE(kindNumber(SyncOperation::PhoneToPc), 1);
    QCOMPARE(kindNumber(SyncOperation::PcToPhone), 2);
}

QTEST_GUILESS_MAIN(TestKindWords)
#include "tst_kindwords.moc"
