// Random passwords: their length, their character classes and their strength.

#include "PasswordGenerator.h"

#include <QSet>
#include <QtTest>

// Lets QTest keep the flags type in a data column and QFETCH take it out again. The macro
// specialises a Qt template, so it has to stay outside the unnamed namespace.
Q_DECLARE_METATYPE(PasswordGenerator::CharacterClasses)

namespace {
using Classes = PasswordGenerator::CharacterClasses;

// All 32 ASCII punctuation characters, the same 32 that defaults() adds up.
const QString symbols = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
// Seven characters, each listed once and each part of the full alphabet; lookAlikesLeftOut()
// subtracts this size, so a duplicate here would break its sum.
const QString lookAlikes = QStringLiteral("0Oo1lI|");

// Works the classes out from the characters themselves: "aB3" gives Lower, Upper and Digits. One
// character outside all four classes empties the whole result, so a comparison with any chosen
// class fails.
Classes classesIn(const QString &password)
{
    Classes found;
    for (const QChar c : password) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            found |= PasswordGenerator::Upper;
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            found |= PasswordGenerator::Lower;
        else if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            found |= PasswordGenerator::Digits;
        else if (symbols.contains(c))
            found |= PasswordGenerator::Symbols;
        else
            return {}; // a character of no class at all
    }
    return found;
}

PasswordGenerator::Options options(int length, Classes classes, bool avoidLookAlikes = false)
{
    PasswordGenerator::Options chosen;
    chosen.length = length;
    chosen.classes = classes;
    chosen.avoidLookAlikes = avoidLookAlikes;
    return chosen;
}
} // namespace

// The tests share no state. Those that generate passwords build their settings with options() and
// check what comes back independently, through classesIn() or the two character lists above.
class TestPasswordGenerator : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void lengthAndClasses_data();
    void lengthAndClasses();
    void lookAlikesLeftOut();
    void differsFromRunToRun();
    void noClassGivesNothing();
    void strengthOfText_data();
    void strengthOfText();
};

void TestPasswordGenerator::defaults()
{
    const PasswordGenerator::Options chosen;
    QCOMPARE(chosen.length, 20);
    // 94 characters in all, every printable ASCII character except the space.
    QCOMPARE(PasswordGenerator::alphabet(chosen).size(), 26 + 26 + 10 + 32);
    QVERIFY(!chosen.avoidLookAlikes);
}

void TestPasswordGenerator::lengthAndClasses_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<Classes>("classes");
    // Kept apart from the requested length because a length out of range is moved to the nearest
    // bound, not refused: 3 gives 8 and 200 gives 64.
    QTest::addColumn<int>("expectedLength");

    const Classes all{PasswordGenerator::Upper, PasswordGenerator::Lower, PasswordGenerator::Digits,
                      PasswordGenerator::Symbols};
    QTest::newRow("default, all classes") << 20 << all << 20;
    QTest::newRow("shortest, all classes") << 8 << all << 8;
    QTest::newRow("longest, all classes") << 64 << all << 64;
    // The conversion gives the value the column's declared type; a bare enumerator has the enum's
    // own type.
    QTest::newRow("digits only") << 12 << Classes(PasswordGenerator::Digits) << 12;
    QTest::newRow("upper and symbols")
        << 9 << Classes(PasswordGenerator::Upper | PasswordGenerator::Symbols) << 9;
    QTest::newRow("too short is raised") << 3 << all << 8;
    QTest::newRow("too long is lowered") << 200 << all << 64;
}

// Every chosen class appears, even in the shortest password, and no other class does. Many
// draws, so that a class left to chance would be missed now and then.
void TestPasswordGenerator::lengthAndClasses()
{
    QFETCH(int, length);
    QFETCH(Classes, classes);
    QFETCH(int, expectedLength);

    // Eight characters drawn freely from all 94 would lack a digit in about 41% of cases,
    // (84/94)^8, so 500 runs leave a missing guarantee no room to hide.
    for (int run = 0; run < 500; ++run) {
        const QString password = PasswordGenerator::generate(options(length, classes));
        QCOMPARE(password.size(), expectedLength);
        // Equality checks both directions: a chosen class that is missing fails, and so does one
        // that was not chosen.
        QCOMPARE(int(classesIn(password)), int(classes));
    }
}

void TestPasswordGenerator::lookAlikesLeftOut()
{
    const Classes all{PasswordGenerator::Upper, PasswordGenerator::Lower, PasswordGenerator::Digits,
                      PasswordGenerator::Symbols};
    const QString alphabet = PasswordGenerator::alphabet(options(64, all, true));
    // 94 less 7 leaves 87.
    QCOMPARE(alphabet.size(), 26 + 26 + 10 + 32 - lookAlikes.size());
    for (int run = 0; run < 200; ++run) {
        const QString password = PasswordGenerator::generate(options(64, all, true));
        // Leaving characters out must not empty a class or drop it from the password.
        QCOMPARE(int(classesIn(password)), int(all));
        for (const QChar lookAlike : lookAlikes)
            QVERIFY2(!password.contains(lookAlike), qPrintable(password));
    }
}

// 100 draws form 4950 pairs, so with evenly drawn digits a repeat turns up in about one run of
// this test in 20,000.
void TestPasswordGenerator::differsFromRunToRun()
{
    QSet<QString> seen;
    for (int run = 0; run < 100; ++run)
        seen.insert(PasswordGenerator::generate(options(8, PasswordGenerator::Digits)));
    // 10^8 possible: a repeat among 100 draws would point at a broken source.
    QCOMPARE(seen.size(), 100);
}

void TestPasswordGenerator::noClassGivesNothing()
{
    // The length is a valid one, so the empty result can only come from the empty set of classes.
    QVERIFY(PasswordGenerator::generate(options(20, {})).isEmpty());
}

// Counting character classes would rate every weak one of these far above 60 bits.
void TestPasswordGenerator::strengthOfText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("weak");
    // Eleven characters of all four classes would count as 11 times 6.55, about 72 bits.
    QTest::newRow("a word and a year") << "Summer2024!" << true;
    QTest::newRow("a common password") << "password1" << true;
    QTest::newRow("a keyboard run") << "qwertyuiop[]" << true;
    QTest::newRow("a date") << "1987-06-15!" << true;
    // Fifteen lower-case letters would count as about 70 bits, though only three of them are new.
    QTest::newRow("a repeat") << "abcabcabcabcabc" << true;
    QTest::newRow("random") << "vX9#qL2!mZ7&wR4$tB8^" << false;
}

void TestPasswordGenerator::strengthOfText()
{
    QFETCH(QString, text);
    QFETCH(bool, weak);
    // Exactly 60 bits already counts as not weak.
    QCOMPARE(PasswordGenerator::strengthBitsOf(text) < 60, weak);
    // QCOMPARE allows doubles a relative tolerance, which is nothing next to zero, so only an
    // exact 0.0 passes.
    QCOMPARE(PasswordGenerator::strengthBitsOf(QString()), 0.0);
}

QTEST_GUILESS_MAIN(TestPasswordGenerator)
#include "tst_passwordgenerator.moc"
