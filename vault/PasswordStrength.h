#ifndef PASSWORDSTRENGTH_H
#define PASSWORDSTRENGTH_H

#include <QString>

// The one scale every place that rates a password or a passphrase uses: whole bits an attacker
// must guess, and the word for them, so the same secret is called the same everywhere.
class PasswordStrength
{
public:
    enum Level
    {
        Weak,
        Fair,
        Strong
    };

    // Below this many bits a secret is weak; from strongBits on it is strong.
    static constexpr int fairBits = 60;
    static constexpr int strongBits = 75;

    explicit PasswordStrength(double bits);
    // zxcvbn's estimate of a typed secret.
    static PasswordStrength of(const QString &secret);

    int bits() const { return m_bits; }
    Level level() const;
    bool isWeak() const { return level() == Weak; }
    // "弱", "中" or "强".
    QString word() const;
    // "弱（约 57 位）"
    QString text() const;

private:
    // Whole bits, rounded down: a secret shown as 60 bits is rated as 60 bits.
    int m_bits;
};

#endif // PASSWORDSTRENGTH_H
