/*
 * Turns the text of a two-step verification secret into a key with its parameters, and computes
 * codes from them. parse() sends links to fromLink() and everything else to fromBase32(), which
 * also decodes the secret inside a link. Validity rests on the key alone: a failed parse returns
 * an object with an empty key and an error text, and codeAt() answers that with an empty string.
 */
#include "TotpSecret.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <cstdlib>
#include <oath.h>
#include <utility>

namespace {
const QString linkScheme = QStringLiteral("otpauth");
// 80 bits: the shortest secret sites hand out.
const int minimumKeyBytes = 10;
const int maximumPeriod = 3600;

bool oathReady()
{
    // The static initialiser runs once, even with several threads calling, and its result is kept:
    // after a failed oath_init() no later call tries again. oath_done() is registered only when
    // there is something to undo.
    static const bool ready = [] {
        if (oath_init() != OATH_OK)
            return false;
        std::atexit([] { oath_done(); });
        return true;
    }();
    return ready;
}

// Base32 as written for people: grouped with spaces or dashes, in either case, padded or not.
QByteArray canonicalBase32(const QString &text)
{
    QString canonical = text.toUpper();
    canonical.remove(QRegularExpression(QStringLiteral("[\\s-]")));
    // Padding is dropped and then rebuilt, so missing or incomplete padding does no harm.
    while (canonical.endsWith(QLatin1Char('=')))
        canonical.chop(1);
    // The empty result stands for unusable text; decodeBase32() reports it as a failure.
    if (canonical.contains(QRegularExpression(QStringLiteral("[^A-Z2-7]"))))
        return QByteArray();
    // Base32 is decoded in groups of eight characters: a secret of 26 characters gets six signs
    // and ends at 32.
    while (canonical.size() % 8 != 0)
        canonical += QLatin1Char('=');
    return canonical.toLatin1();
}

bool decodeBase32(const QByteArray &base32, QByteArray *key)
{
    char *decoded = nullptr;
    size_t length = 0;
    if (base32.isEmpty() ||
        oath_base32_decode(base32.constData(), size_t(base32.size()), &decoded, &length) != OATH_OK)
        return false;
    *key = QByteArray(decoded, int(length));
    // liboath allocates the buffer with malloc, so it is freed here once QByteArray has made its
    // copy.
    std::free(decoded);
    return true;
}
} // namespace

TotpSecret TotpSecret::invalid(const QString &error)
{
    TotpSecret secret;
    secret.m_error = error;
    return secret;
}

TotpSecret TotpSecret::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return invalid(QStringLiteral("没有两步验证密钥"));
    if (trimmed.startsWith(linkScheme + QLatin1Char(':'), Qt::CaseInsensitive))
        return fromLink(trimmed);
    return fromBase32(trimmed);
}

TotpSecret TotpSecret::fromBase32(const QString &text)
{
    TotpSecret secret;
    if (!decodeBase32(canonicalBase32(text), &secret.m_key))
        return invalid(QStringLiteral("密钥不是 Base32 文本（只能有字母 A–Z 和数字 2–7）"));
    // Each character carries 5 bits, so 16 characters make 80 bits, exactly the 10 bytes required.
    if (secret.m_key.size() < minimumKeyBytes)
        return invalid(QStringLiteral("密钥太短，至少要有 16 个字符"));
    return secret;
}

// Parameters other than these (issuer, image) are for display and are not needed here.
TotpSecret TotpSecret::fromLink(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != linkScheme)
        return invalid(QStringLiteral("链接格式不对，应为 otpauth://totp/…"));
    if (url.host() != QLatin1String("totp"))
        return invalid(QStringLiteral("只支持基于时间的验证码（otpauth://totp/…）"));
    QString base32;
    TotpSecret secret;
    // Parameters may come in any order, so the secret is only collected here and decoded after the
    // loop. If it is given twice, the last one counts.
    for (const auto &[name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (name.compare(QLatin1String("secret"), Qt::CaseInsensitive) == 0)
            base32 = value;
        else if (!secret.readParameter(name.toLower(), value))
            return secret;
    }
    if (base32.isEmpty())
        return invalid(QStringLiteral("链接中没有密钥（secret）"));
    const TotpSecret decoded = fromBase32(base32);
    if (!decoded.isValid())
        return decoded;
    // Only the key is taken over, because decoded has the default digits, period and algorithm,
    // while secret has those from the link.
    secret.m_key = decoded.m_key;
    return secret;
}

// False, with the error set, for a value the codes cannot be made with.
bool TotpSecret::readParameter(const QString &name, const QString &value)
{
    // The conversion is tried for every name, but its outcome matters only for digits and period.
    bool number = false;
    const int count = value.toInt(&number);
    if (name == QLatin1String("digits") && (!number || count < 6 || count > 8))
        m_error = QStringLiteral("验证码位数（digits）只能是 6、7 或 8");
    else if (name == QLatin1String("digits"))
        m_digits = count;
    else if (name == QLatin1String("period") && (!number || count < 1 || count > maximumPeriod))
        m_error = QStringLiteral("更新周期（period）应在 1 到 3600 秒之间");
    else if (name == QLatin1String("period"))
        m_period = count;
    else if (name == QLatin1String("algorithm"))
        return readAlgorithm(value);
    // A name that matches no branch leaves the error empty and is thereby accepted and ignored.
    return m_error.isEmpty();
}

bool TotpSecret::readAlgorithm(const QString &value)
{
    const std::pair<const char *, Algorithm> known[] = {
        {"SHA1", Sha1}, {"SHA256", Sha256}, {"SHA512", Sha512}};
    for (const auto &[name, algorithm] : known) {
        if (value.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            m_algorithm = algorithm;
            return true;
        }
    }
    m_error = QStringLiteral("不支持的算法（algorithm），只支持 SHA1、SHA256 和 SHA512");
    return false;
}

bool TotpSecret::isValid() const
{
    return !m_key.isEmpty();
}

QString TotpSecret::error() const
{
    return m_error;
}

QByteArray TotpSecret::key() const
{
    return m_key;
}

int TotpSecret::digits() const
{
    return m_digits;
}

int TotpSecret::period() const
{
    return m_period;
}

TotpSecret::Algorithm TotpSecret::algorithm() const
{
    return m_algorithm;
}

QString TotpSecret::codeAt(qint64 secondsSinceEpoch) const
{
    // Indexed by m_algorithm, so the order must follow the Algorithm enum; 0 selects liboath's
    // default, HMAC-SHA1.
    const int flags[] = {0, OATH_TOTP_HMAC_SHA256, OATH_TOTP_HMAC_SHA512};
    // Leaves ample room for the longest code, 8 digits and the closing null.
    char code[16] = {};
    if (!isValid() || !oathReady() ||
        oath_totp_generate2(m_key.constData(), size_t(m_key.size()), time_t(secondsSinceEpoch),
                            unsigned(m_period), OATH_TOTP_DEFAULT_START_TIME, unsigned(m_digits),
                            flags[m_algorithm], code) != OATH_OK)
        return QString();
    return QString::fromLatin1(code);
}

QString TotpSecret::currentCode() const
{
    return codeAt(QDateTime::currentSecsSinceEpoch());
}

int TotpSecret::secondsLeftAt(qint64 secondsSinceEpoch) const
{
    // Periods are counted from 1970, as in codeAt(). With a period of 30, second 59 leaves 1 and
    // second 60 starts a new code with 30. The period is at least 1, so the remainder is always
    // defined.
    return m_period - int(secondsSinceEpoch % m_period);
}
