/*
 * Checks a table that hands out a hex token for a string of addresses and forgets it by age or
 * when the table is full. Each test builds its own registry from a capacity, a lifetime and, where
 * time matters, a clock function, then looks issued tokens up again to see which survive.
 */
#include "TokenRegistry.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {
using namespace std::chrono_literals;

// A clock the test moves by hand.
struct ManualClock
{
    TokenRegistry::Clock::time_point now{};
    TokenRegistry::NowFunction function()
    {
        // The lambda reads now through this, so the clock must stay in place while a registry can
        // still call it.
        return [this] { return now; };
    }
};
} // namespace

class TestTokenRegistry : public QObject
{
    Q_OBJECT
private slots:
    void tokensAreFreshHexOf128Bits();
    void lookupGivesTheAddressesAsIssued();
    void tokensExpireAfterTheirLifetime();
    void fullTableDropsTheOldest();
};

void TestTokenRegistry::tokensAreFreshHexOf128Bits()
{
    TokenRegistry registry(10000, 60s);
    const QRegularExpression format(QStringLiteral("^[0-9A-F]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString token = QString::fromStdString(registry.issue("10.0.0.5"));
        QVERIFY2(format.match(token).hasMatch(), qPrintable(token));
        seen.insert(token);
    }
    // A repeated token would collapse in the set and leave fewer than 1000.
    QCOMPARE(seen.size(), 1000);
}

void TestTokenRegistry::lookupGivesTheAddressesAsIssued()
{
    TokenRegistry registry(16, 60s);
    const std::string a = registry.issue("192.168.1.20,10.0.0.5");
    const std::string b = registry.issue("");
    // The fallback "none" tells an unknown token from one issued for an empty string.
    QCOMPARE(registry.lookup(a).value_or("none"), std::string("192.168.1.20,10.0.0.5"));
    QCOMPARE(registry.lookup(b).value_or("none"), std::string());
    QVERIFY(!registry.lookup("0123456789ABCDEF0123456789ABCDEF"));
    QVERIFY(!registry.lookup(""));
    std::string lower = a;
    for (char &c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // A token made only of digits has no lower-case form to try.
    if (lower != a)
        QVERIFY(!registry.lookup(lower));
}

void TestTokenRegistry::tokensExpireAfterTheirLifetime()
{
    ManualClock clock;
    TokenRegistry registry(16, 900s, clock.function());
    const std::string early = registry.issue("1.1.1.1");
    clock.now += 600s;
    const std::string late = registry.issue("2.2.2.2");

    // early, issued at 0, lives until 900: it is found at 899 and gone at 900. late, issued at
    // 600, goes at 1500.
    clock.now += 299s;
    QVERIFY(registry.lookup(early));
    clock.now += 1s;
    QVERIFY(!registry.lookup(early));
    QVERIFY(registry.lookup(late));
    QCOMPARE(registry.size(), std::size_t(1));
    clock.now += 600s;
    QVERIFY(!registry.lookup(late));
    QCOMPARE(registry.size(), std::size_t(0));
}

void TestTokenRegistry::fullTableDropsTheOldest()
{
    TokenRegistry registry(3, 900s);
    std::vector<std::string> tokens;
    for (int i = 0; i < 5; ++i)
        tokens.push_back(registry.issue(std::to_string(i)));
    QCOMPARE(registry.size(), std::size_t(3));
    QVERIFY(!registry.lookup(tokens[0]));
    QVERIFY(!registry.lookup(tokens[1]));
    for (int i = 2; i < 5; ++i)
        QCOMPARE(registry.lookup(tokens[i]).value_or("none"), std::to_string(i));
}

QTEST_APPLESS_MAIN(TestTokenRegistry)
#include "tst_tokenregistry.moc"
