/*
 * Checks that ChunkText takes strict Base64 only and encodes just as QByteArray::toBase64 does.
 * Each text goes through both decode, which replaces what the target held, and append, which adds
 * to it and must leave it untouched when it refuses. Encoded text is compared with Qt's and then
 * decoded again, so the two directions have to agree.
 */
#include "ChunkText.h"

#include <QtTest>
#include <string>

class TestChunkText : public QObject
{
    Q_OBJECT
private slots:
    void decodesStrictBase64_data();
    void decodesStrictBase64();
    void refusesAnythingElse_data();
    void refusesAnythingElse();
    void encodesWhatQtDecodes_data();
    void encodesWhatQtDecodes();
};

void TestChunkText::decodesStrictBase64_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("no padding") << QByteArray("QUJD") << QByteArray("ABC");
    QTest::newRow("one padding") << QByteArray("QUI=") << QByteArray("AB");
    QTest::newRow("two padding") << QByteArray("QQ==") << QByteArray("A");
    // The last two bytes, fb ff, encode as "+/8=" and so bring in "+" and "/", the two characters
    // in which the URL alphabet differs.
    QTest::newRow("every character")
        << QByteArray("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v+/8=")
        << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
                               "202122232425262728292a2b2c2d2e2ffbff");
}

void TestChunkText::decodesStrictBase64()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bytes);
    // Starts filled, so that a decode which only appended would fail the comparison.
    QByteArray decoded("left over");
    QVERIFY(ChunkText::decode(text.toStdString(), decoded));
    QCOMPARE(decoded, bytes);
    QByteArray appended("kept");
    QVERIFY(ChunkText::append(text.toStdString(), appended));
    QCOMPARE(appended, QByteArray("kept") + bytes);
}

// What OpenSSL's block decoder alone would take: "=" within the text, white space at the ends.
void TestChunkText::refusesAnythingElse_data()
{
    // Except for the row about length, the texts are 4 or 8 characters long, so a check of the
    // length alone would let them through.
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("padding in the middle") << QByteArray("QU=DQUJD");
    QTest::newRow("padding between blocks") << QByteArray("QQ==QUJD");
    QTest::newRow("padding only") << QByteArray("====");
    QTest::newRow("three padding") << QByteArray("Q===");
    QTest::newRow("space first") << QByteArray(" QUJDQUJ");
    QTest::newRow("space last") << QByteArray("QUJDQUJ ");
    QTest::newRow("newline last") << QByteArray("QUJDQUJ\n");
    QTest::newRow("line break inside") << QByteArray("QU\nJ");
    QTest::newRow("length not a multiple of four") << QByteArray("QUJDQ");
    QTest::newRow("url alphabet") << QByteArray("QU-_");
    QTest::newRow("byte above ascii") << QByteArray("QU\xc3\xa9");
    // The length is given because the constructor would otherwise stop at the NUL and leave "QU".
    QTest::newRow("nul") << QByteArray("QU\0D", 4);
}

void TestChunkText::refusesAnythingElse()
{
    QFETCH(QByteArray, text);
    // What a refused decode leaves in its target is not checked; only append has to keep it.
    QByteArray decoded;
    QVERIFY(!ChunkText::decode(text.toStdString(), decoded));
    QByteArray appended("kept");
    QVERIFY(!ChunkText::append(text.toStdString(), appended));
    QCOMPARE(appended, QByteArray("kept"));
}

void TestChunkText::encodesWhatQtDecodes_data()
{
    QTest::addColumn<int>("size");
    // 0 to 4 cover each remainder of a division by 3, and so each kind of padding. 1023 needs no
    // padding, while 1024, the block size of SyncTestClient::chunksOf, ends in "==".
    for (int size : {0, 1, 2, 3, 4, 1023, 1024})
        QTest::addRow("%d bytes", size) << size;
}

void TestChunkText::encodesWhatQtDecodes()
{
    QFETCH(int, size);
    QByteArray bytes(size, Qt::Uninitialized);
    // 37 is odd, so the bytes run through all 256 values before they repeat.
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 37 + 11);
    std::string text("left over");
    ChunkText::encode(bytes.constData(), size, text);
    QCOMPARE(QByteArray::fromStdString(text), bytes.toBase64());
    QByteArray decoded;
    QVERIFY(ChunkText::decode(text, decoded));
    QCOMPARE(decoded, bytes);
}

QTEST_APPLESS_MAIN(TestChunkText)
#include "tst_chunktext.moc"
