/*
 * Tests a strict parser for JSON objects with two tables of byte texts. Texts in the first table
 * must parse to the same object that Qt's own parser gives; those in the second must be refused
 * with a false flag and an empty object. Qt Test runs each test function once per row of the
 * function whose name adds _data, and QFETCH takes that row's bytes from the "text" column.
 */
#include "JsonObjectText.h"

#include <QJsonDocument>
#include <QtTest>

class TestJsonObjectText : public QObject
{
    Q_OBJECT
private slots:
    void acceptsWhatQtReadsTheSame_data();
    void acceptsWhatQtReadsTheSame();
    void refuses_data();
    void refuses();
};

void TestJsonObjectText::acceptsWhatQtReadsTheSame_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty object") << QByteArray(" {} ");
    QTest::newRow("every kind of value")
        << QByteArray(R"({"a":1,"b":-0.5e+3,"c":"x","d":true,"e":false,"f":null,"g":[1,[2]]})");
    QTest::newRow("same key in different objects") << QByteArray(R"({"k":{"k":1},"l":[{"k":2}]})");
    QTest::newRow("escapes") << QByteArray(R"({"\"\\\/\b\f\n\r\t":"\u4ee4\ud83d\ude00"})");
    QTest::newRow("keys that differ by case") << QByteArray(R"({"a":[],"A":[]})");
    QTest::newRow("UTF-8 text") << QByteArray(R"({"令牌":"值"})");
    QTest::newRow("white space") << QByteArray("\t{\r\n\"a\" : [ 1 , 2 ] }\n");
}

void TestJsonObjectText::acceptsWhatQtReadsTheSame()
{
    QFETCH(QByteArray, text);
    // Starts as the opposite of what is expected, so a parse that never sets the flag fails the
    // test.
    bool ok = false;
    const QJsonObject object = JsonObjectText::parse(text, &ok);
    QVERIFY(ok);
    QCOMPARE(object, QJsonDocument::fromJson(text).object());
}

void TestJsonObjectText::refuses_data()
{
    QTest::addColumn<QByteArray>("text");
    // Qt's parser leaks the first value of these (run under the address sanitizer).
    QTest::newRow("key twice, object first") << QByteArray(R"({"a":{"b":1},"a":2})");
    QTest::newRow("key twice, array first") << QByteArray(R"({"a":[1],"a":2})");
    QTest::newRow("key twice, nested") << QByteArray(R"({"x":[{"a":[],"a":[]}]})");
    QTest::newRow("key twice, spelled two ways") << QByteArray(R"({"a":[],"\u0061":1})");
    QTest::newRow("key twice, scalars") << QByteArray(R"({"a":1,"a":2})");
    QTest::newRow("array") << QByteArray("[{}]");
    QTest::newRow("string") << QByteArray(R"("a")");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("truncated") << QByteArray(R"({"a":[1,)");
    QTest::newRow("trailing text") << QByteArray("{} x");
    QTest::newRow("second object") << QByteArray("{}{}");
    QTest::newRow("trailing comma") << QByteArray(R"({"a":1,})");
    QTest::newRow("key not a string") << QByteArray("{a:1}");
    QTest::newRow("bad escape") << QByteArray(R"({"a":"\x"})");
    QTest::newRow("short unicode escape") << QByteArray(R"({"a":"\u12"})");
    // Not a raw string: \n is a real line feed byte here, which JSON allows in a string only as an
    // escape.
    QTest::newRow("control character") << QByteArray("{\"a\":\"\n\"}");
    // The explicit size of 3 keeps the NUL; without it the array would end before the NUL and hold
    // a valid "{}".
    QTest::newRow("NUL") << QByteArray("{}\0", 3);
    QTest::newRow("bare minus") << QByteArray(R"({"a":-})");
    QTest::newRow("leading zero") << QByteArray(R"({"a":01})");
    // The 2000 opening and 2000 closing brackets balance, so only the nesting depth can get this
    // text refused.
    QTest::newRow("too deep") << "{\"a\":" + QByteArray(2000, '[') + QByteArray(2000, ']') + "}";
}

void TestJsonObjectText::refuses()
{
    QFETCH(QByteArray, text);
    bool ok = true;
    QCOMPARE(JsonObjectText::parse(text, &ok), QJsonObject());
    QVERIFY(!ok);
}

QTEST_GUILESS_MAIN(TestJsonObjectText)
#include "tst_jsonobjecttext.moc"
