// Two-step secrets as sites hand them out, and their codes against RFC 6238's test vectors.

#include "TotpSecret.h"

#include <QtTest>

namespace {
// The RFC's keys: "12345678901234567890" repeated to 20, 32 and 64 bytes, in Base32.
const QString sha1Key = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
// 32 bytes are 256 bits, which take 52 characters of five bits; four "=" fill the last group of
// eight.
const QString sha256Key =
    QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA====");
// 64 bytes are 512 bits, which take 103 characters and one "=" to reach 104.
const QString sha512Key = QStringLiteral(
    "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQ"
    "OJQGEZDGNA=");
} // namespace

// Lets the enum be a column of a test table. It has to stand outside any namespace and before the
// first use of the type as a column.
Q_DECLARE_METATYPE(TotpSecret::Algorithm)

class TestTotpSecret : public QObject
{
    Q_OBJECT
private slots:
    void rfc6238Vectors_data();
    void rfc6238Vectors();
    void parse_data();
    void parse();
    void invalidText_data();
    void invalidText();
    void secondsLeft_data();
    void secondsLeft();
};

void TestTotpSecret::rfc6238Vectors_data()
{
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("code");

    // Each entry holds one time and its code under each of the three algorithms, so the six
    // entries become 18 rows.
    const struct
    {
        qint64 time;
        const char *sha1, *sha256, *sha512;
    } vectors[] = {{59, "94287082", "46119246", "90693936"},
                   {1111111109, "07081804", "68084774", "25091201"},
                   {1111111111, "14050471", "67062674", "99943326"},
                   {1234567890, "89005924", "91819424", "93441116"},
                   {2000000000, "69279037", "90698825", "38618901"},
                   {20000000000, "65353130", "77737706", "47863826"}};
    // The link names no period, so the codes rest on the default of 30 seconds. The times
    // 1111111109 and 1111111111 fall into the neighbouring steps 37037036 and 37037037, which is
    // why their codes differ.
    const QString link = QStringLiteral("otpauth://totp/RFC6238?secret=%1&digits=8&algorithm=%2");
    for (const auto &vector : vectors) {
        const QByteArray time = QByteArray::number(vector.time);
        // The time goes into the row's name so that a failing row can be told from the others.
        QTest::newRow("SHA1 at " + time) << vector.time << link.arg(sha1Key, "SHA1") << vector.sha1;
        QTest::newRow("SHA256 at " + time)
            << vector.time << link.arg(sha256Key, "SHA256") << vector.sha256;
        QTest::newRow("SHA512 at " + time)
            << vector.time << link.arg(sha512Key, "SHA512") << vector.sha512;
    }
}

void TestTotpSecret::rfc6238Vectors()
{
    QFETCH(qint64, time);
    QFETCH(QString, link);
    const TotpSecret secret = TotpSecret::parse(link);
    QVERIFY2(secret.isValid(), qPrintable(secret.error()));
    QTEST(secret.codeAt(time), "code");
}

void TestTotpSecret::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("period");
    QTest::addColumn<TotpSecret::Algorithm>("algorithm");
    // The code at the RFC's first time, 59 seconds.
    QTest::addColumn<QString>("code");

    // The same number as in the eight-digit vector 94287082, cut to its last six digits.
    QTest::newRow("bare Base32") << sha1Key << 6 << 30 << TotpSecret::Sha1 << "287082";
    // The 32 characters fill whole groups of eight and need no padding; the "=" signs are accepted
    // all the same.
    QTest::newRow("grouped, lower case, padded")
        << "gezd gnbv-gy3t qojq gezd gnbv gy3t qojq====" << 6 << 30 << TotpSecret::Sha1 << "287082";
    QTest::newRow("spaces around")
        << "\n " + sha1Key + " \t" << 6 << 30 << TotpSecret::Sha1 << "287082";
    QTest::newRow("link with defaults")
        << "otpauth://totp/Example:alice@example.com?secret=" + sha1Key + "&issuer=Example" << 6
        << 30 << TotpSecret::Sha1 << "287082";
    QTest::newRow("link, 8 digits, SHA256")
        << "otpauth://totp/x?secret=" + sha256Key + "&algorithm=SHA256&digits=8" << 8 << 30
        << TotpSecret::Sha256 << "46119246";
    QTest::newRow("link, upper-case scheme and names, lower-case algorithm")
        << "OTPAUTH://TOTP/x?SECRET=" + sha512Key + "&Algorithm=sha512&Digits=8" << 8 << 30
        << TotpSecret::Sha512 << "90693936";
    // No code is known for this combination, so the empty text makes the test check the code's
    // length alone.
    QTest::newRow("link, 7 digits every 60 seconds")
        << "otpauth://totp/x?period=60&digits=7&secret=" + sha1Key << 7 << 60 << TotpSecret::Sha1
        << "";
    // The %20 escapes have to be decoded first; the spaces are then dropped as they are in a typed
    // secret.
    QTest::newRow("link, secret with encoded spaces")
        << "otpauth://totp/x?secret=GEZD%20GNBV%20GY3T%20QOJQ%20GEZD%20GNBV%20GY3T%20QOJQ" << 6
        << 30 << TotpSecret::Sha1 << "287082";
}

void TestTotpSecret::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, code);
    const TotpSecret secret = TotpSecret::parse(text);
    QVERIFY2(secret.isValid(), qPrintable(secret.error()));
    QVERIFY(secret.error().isEmpty());
    // The keys in the table all repeat the same ten digits. Seven repeats make 70 bytes, enough
    // for the longest key of 64, and left() cuts them to the length of the key at hand.
    QCOMPARE(secret.key(), QByteArray("1234567890").repeated(7).left(secret.key().size()));
    QTEST(secret.digits(), "digits");
    QTEST(secret.period(), "period");
    QTEST(secret.algorithm(), "algorithm");
    if (!code.isEmpty())
        QCOMPARE(secret.codeAt(59), code);
    // Also covers the row without a known code. Leading zeros belong to the code, as in 07081804
    // among the vectors.
    QCOMPARE(secret.codeAt(59).size(), secret.digits());
}

void TestTotpSecret::invalidText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    // A valid link on its own, so that a row which appends one bad parameter can fail for that
    // parameter only.
    const QString link = QStringLiteral("otpauth://totp/x?secret=") + sha1Key;
    QTest::newRow("empty") << ""
                           << "没有两步验证密钥";
    QTest::newRow("spaces only") << "   "
                                 << "没有两步验证密钥";
    // Sixteen characters are long enough; the final 0 is what Base32 does not have.
    QTest::newRow("digits outside Base32") << "GEZDGNBVGY3TQOJ0"
                                           << "密钥不是 Base32 文本（只能有字母 A–Z 和数字 2–7）";
    // Seventeen characters are 85 bits, ten bytes and five bits over. No whole number of bytes
    // encodes to that length.
    QTest::newRow("Base32 of an impossible length")
        << "GEZDGNBVGY3TQOJQG"
        << "密钥不是 Base32 文本（只能有字母 A–Z 和数字 2–7）";
    // Eight characters are proper Base32 for five bytes, so the length is the one thing left to
    // complain about.
    QTest::newRow("too short") << "GEZDGNBV"
                               << "密钥太短，至少要有 16 个字符";
    // Without the otpauth scheme the text is taken as a bare secret, hence the Base32 message and
    // not one about links.
    QTest::newRow("a web address") << "https://example.com/2fa"
                                   << "密钥不是 Base32 文本（只能有字母 A–Z 和数字 2–7）";
    QTest::newRow("counter-based") << "otpauth://hotp/x?secret=" + sha1Key + "&counter=1"
                                   << "只支持基于时间的验证码（otpauth://totp/…）";
    QTest::newRow("no type") << "otpauth:" + sha1Key
                             << "只支持基于时间的验证码（otpauth://totp/…）";
    QTest::newRow("no secret") << "otpauth://totp/x?issuer=Example"
                               << "链接中没有密钥（secret）";
    QTest::newRow("empty secret") << "otpauth://totp/x?secret="
                                  << "链接中没有密钥（secret）";
    // Lower-case letters are accepted, so it is 0, 1, 8 and 9 that spoil this one.
    QTest::newRow("secret not Base32") << "otpauth://totp/x?secret=0189abcd0189abcd"
                                       << "密钥不是 Base32 文本（只能有字母 A–Z 和数字 2–7）";
    QTest::newRow("5 digits") << link + "&digits=5"
                              << "验证码位数（digits）只能是 6、7 或 8";
    QTest::newRow("9 digits") << link + "&digits=9"
                              << "验证码位数（digits）只能是 6、7 或 8";
    QTest::newRow("digits not a number") << link + "&digits=six"
                                         << "验证码位数（digits）只能是 6、7 或 8";
    // The time is divided by the period to find the step, so zero has to be stopped at parsing.
    QTest::newRow("period 0") << link + "&period=0"
                              << "更新周期（period）应在 1 到 3600 秒之间";
    QTest::newRow("negative period") << link + "&period=-30"
                                     << "更新周期（period）应在 1 到 3600 秒之间";
    QTest::newRow("MD5") << link + "&algorithm=MD5"
                         << "不支持的算法（algorithm），只支持 SHA1、SHA256 和 SHA512";
    // "%zz" is no valid percent escape, so the link as a whole is reported and not its secret.
    QTest::newRow("broken link") << "otpauth://totp/x y?secret=%zz"
                                 << "链接格式不对，应为 otpauth://totp/…";
}

void TestTotpSecret::invalidText()
{
    QFETCH(QString, text);
    const TotpSecret secret = TotpSecret::parse(text);
    QVERIFY(!secret.isValid());
    QTEST(secret.error(), "error");
    // An invalid secret gives no code at all, so a caller cannot show one computed from a
    // half-read key.
    QVERIFY(secret.codeAt(59).isEmpty());
}

void TestTotpSecret::secondsLeft_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<int>("left");

    const QString link = QStringLiteral("otpauth://totp/x?period=60&secret=") + sha1Key;
    // 60 is a multiple of 30, so a step has just begun and all 30 seconds are left; the count runs
    // from 30 down to 1 and does not show 0.
    QTest::newRow("first second") << sha1Key << qint64(60) << 30;
    // 59 is 29 seconds into its step, and 30 - 29 = 1.
    QTest::newRow("last second") << sha1Key << qint64(59) << 1;
    QTest::newRow("midway") << sha1Key << qint64(1111111111) << 29;
    // The remainder is 31 with a period of 60 and 1 with a period of 30, so 29 seconds are left in
    // both rows.
    QTest::newRow("period 60") << link << qint64(1111111111) << 29;
    QTest::newRow("period 60, last second") << link << qint64(1111111139) << 1;
}

// The code changes exactly when the seconds left run out.
void TestTotpSecret::secondsLeft()
{
    QFETCH(QString, text);
    QFETCH(qint64, time);
    const TotpSecret secret = TotpSecret::parse(text);
    QTEST(secret.secondsLeftAt(time), "left");
    const int left = secret.secondsLeftAt(time);
    // The last second of the same step: for time 59 with one second left this is 59 itself, and
    // the next line looks at 60.
    QCOMPARE(secret.codeAt(time + left - 1), secret.codeAt(time));
    // Two neighbouring steps could share a code by chance, but the times and keys are fixed, so
    // the outcome is the same on every run.
    QVERIFY(secret.codeAt(time + left) != secret.codeAt(time));
}

QTEST_GUILESS_MAIN(TestTotpSecret)
#include "tst_totpsecret.moc"
