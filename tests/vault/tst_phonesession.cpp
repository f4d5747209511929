// The phone's session: its archive list, its token and the pairing tokens.

#include "PhoneSession.h"

#include <QtTest>

namespace {
// Exercises a phone session's archive list and its pairing tokens. The list tests fill it with
// records that carry a file name and nothing else. The expiry tests give the session a clock
// function that reads a ManualClock, so time passes only when a test moves it. A shown token is
// accepted for less than 15 minutes after its last showing, while one set as the session's token
// with the phone's key present stays until another is set.
ArchiveRecordPtr record(const QString &fileName)
{
    auto result = ArchiveRecordPtr::create();
    result->setFileName(fileName);
    return result;
}

using namespace std::chrono_literals;

// A clock the test moves by hand.
struct ManualClock
{
    // Starts at the clock's epoch; the tests work with differences from it, so the start itself
    // does not matter.
    PhoneSession::Clock::time_point now{};
    PhoneSession::NowFunction function()
    {
        // The lambda keeps a pointer to this clock, so the clock has to outlive the session. The
        // tests declare it first, which destroys it last.
        return [this] { return now; };
    }
};
} // namespace

class TestPhoneSession : public QObject
{
    Q_OBJECT

private slots:
    void indexOfArchive_data();
    void indexOfArchive();
    void replacingTheListDropsTheOldOne();
    void pairingTokensAreExact();
    void shownTokensExpire_data();
    void shownTokensExpire();
    void pairedTokenOutlivesItsShowing_data();
    void pairedTokenOutlivesItsShowing();
    void emptyTokenNeverLetsIn();
};

void TestPhoneSession::indexOfArchive_data()
{
    QTest::addColumn<QStringList>("phone");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("expected");

    const QStringList some{"a.dat", "b.dat", "c.dat"};
    QTest::newRow("empty list") << QStringList{} << "a.dat" << -1;
    QTest::newRow("middle") << some << "b.dat" << 1;
    QTest::newRow("other case") << some << "B.dat" << -1;
    // Two equal names at 1 and 2 give 1, the earlier place.
    QTest::newRow("first duplicate") << QStringList{"x", "b.dat", "b.dat"} << "b.dat" << 1;
    QTest::newRow("full path is not a name") << some << "data/a.dat" << -1;
}

void TestPhoneSession::indexOfArchive()
{
    QFETCH(QStringList, phone);
    QFETCH(QString, fileName);
    QFETCH(int, expected);

    PhoneSession session;
    for (const QString &name : phone)
        session.appendPhoneArchive(record(name));
    QCOMPARE(session.indexOfArchive(fileName), expected);
}

void TestPhoneSession::replacingTheListDropsTheOldOne()
{
    PhoneSession session;
    session.appendPhoneArchive(record(QStringLiteral("old.dat")));
    session.replacePhoneArchives(
        {record(QStringLiteral("a.dat")), record(QStringLiteral("b.dat"))});
    // Had the new list been appended, old.dat would still be found at 0 and the size below would
    // be 3.
    QCOMPARE(session.indexOfArchive(QStringLiteral("old.dat")), -1);
    QCOMPARE(session.phoneArchives().size(), 2);
    session.clearPhoneArchives();
    QVERIFY(session.phoneArchives().isEmpty());
}

void TestPhoneSession::pairingTokensAreExact()
{
    PhoneSession session;
    QVERIFY(!session.hasPairingToken(QStringLiteral("abc")));
    session.addPairingToken(QStringLiteral("abc"));
    session.addPairingToken(QStringLiteral("def"));
    QVERIFY(session.hasPairingToken(QStringLiteral("abc")));
    QVERIFY(session.hasPairingToken(QStringLiteral("def")));
    // Neither another case nor a mere beginning of a shown token may pass.
    QVERIFY(!session.hasPairingToken(QStringLiteral("ABC")));
    QVERIFY(!session.hasPairingToken(QStringLiteral("ab")));
    session.setToken(QStringLiteral("t1"));
    QCOMPARE(session.token(), QStringLiteral("t1"));
}

void TestPhoneSession::shownTokensExpire_data()
{
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("just shown") << 0 << true;
    QTest::newRow("a second short of 15 min") << 899 << true;
    // The limit itself is already too old: 899 seconds pass, 900 do not.
    QTest::newRow("15 min") << 900 << false;
    QTest::newRow("16 min") << 960 << false;
}

// A token counts from its last showing; one shown since keeps its own time.
void TestPhoneSession::shownTokensExpire()
{
    QFETCH(int, ageSeconds);
    QFETCH(bool, accepted);
    ManualClock clock;
    PhoneSession session(clock.function());
    session.addPairingToken(QStringLiteral("old"));
    session.addPairingToken(QStringLiteral("again"));
    clock.now += 600s;
    session.addPairingToken(QStringLiteral("again"));
    // Takes off the 600 seconds already passed, so that "old" is exactly ageSeconds old. With 899
    // the clock moves on by 299; with 0 it goes back by 600 to the start.
    clock.now += std::chrono::seconds(ageSeconds) - 600s;

    QCOMPARE(session.hasPairingToken(QStringLiteral("old")), accepted);
    QVERIFY(session.hasPairingToken(QStringLiteral("again")));
    // Brings "again" to the same age since its second showing: with 900 it was 300 seconds old,
    // and 300 + 600 = 900, so the same answer is expected.
    clock.now += 600s;
    QCOMPARE(session.hasPairingToken(QStringLiteral("again")), accepted);
}

void TestPhoneSession::pairedTokenOutlivesItsShowing_data()
{
    QTest::addColumn<bool>("withKey");
    QTest::newRow("paired with a key") << true;
    QTest::newRow("list without a key") << false;
}

// Only a list with a key completes pairing: its token stays until another list replaces it.
void TestPhoneSession::pairedTokenOutlivesItsShowing()
{
    QFETCH(bool, withKey);
    ManualClock clock;
    PhoneSession session(clock.function());
    session.addPairingToken(QStringLiteral("paired"));
    session.addPairingToken(QStringLiteral("other"));
    session.setPhoneHasKey(withKey);
    session.setToken(QStringLiteral("paired"));
    // 960 seconds are past the limit of 900 for both tokens, so one that still passes does so
    // because it is paired.
    clock.now += 16min;

    QCOMPARE(session.hasPairingToken(QStringLiteral("paired")), withKey);
    QVERIFY(!session.hasPairingToken(QStringLiteral("other")));
    // "next" has just been shown and passes in both rows. "paired" fails in both: replaced in the
    // row with a key, too old in the other.
    session.addPairingToken(QStringLiteral("next"));
    session.setToken(QStringLiteral("next"));
    QVERIFY(!session.hasPairingToken(QStringLiteral("paired")));
    QCOMPARE(session.hasPairingToken(QStringLiteral("next")), true);
}

// Not even while the session holds no token of its own.
void TestPhoneSession::emptyTokenNeverLetsIn()
{
    PhoneSession session;
    // With the key present the session's own token counts as well, and a plain comparison of two
    // empty texts would let the caller in.
    session.setPhoneHasKey(true);
    QVERIFY(!session.hasPairingToken(QString()));
    session.addPairingToken(QString());
    QVERIFY(!session.hasPairingToken(QString()));
}

QTEST_APPLESS_MAIN(TestPhoneSession)
#include "tst_phonesession.moc"
