/*
 * Reduces an estimate of guessing bits to one whole number, from which the level, its word and the
 * displayed text all follow.
 */
#include "PasswordStrength.h"

#include "PasswordGenerator.h"

#include <QtMath>

// 59.9 bits become 59, so level() gives Weak and text() shows 59, not 60.
PasswordStrength::PasswordStrength(double bits) : m_bits(qFloor(bits)) {}

PasswordStrength PasswordStrength::of(const QString &secret)
{
    return PasswordStrength(PasswordGenerator::strengthBitsOf(secret));
}

PasswordStrength::Level PasswordStrength::level() const
{
    if (m_bits < fairBits)
        return Weak;
    return m_bits < strongBits ? Fair : Strong;
}

QString PasswordStrength::word() const
{
    switch (level()) {
    case Weak:
        return QStringLiteral("弱");
    case Fair:
        return QStringLiteral("中");
    case Strong:
        break;
    }
    return QStringLiteral("强");
}

QString PasswordStrength::text() const
{
    return QStringLiteral("%1（约 %2 位）").arg(word()).arg(m_bits);
}
