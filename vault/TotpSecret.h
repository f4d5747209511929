#ifndef TOTPSECRET_H
#define TOTPSECRET_H

#include <QByteArray>
#include <QString>

// A two-step verification secret as sites hand it out, and its time-based codes (RFC 6238,
// computed by liboath): an "otpauth://totp/…" link with its secret and, where given, digits,
// period and algorithm; or a bare Base32 secret (spaces, dashes and letter case aside) for 6
// digits every 30 seconds with HMAC-SHA1.
class TotpSecret
{
public:
    enum Algorithm
    {
        Sha1,
        Sha256,
        Sha512
    };

    // Invalid, with error() saying why to the user, for anything else.
    static TotpSecret parse(const QString &text);

    bool isValid() const;
    QString error() const;
    QByteArray key() const;
    int digits() const;
    int period() const;
    Algorithm algorithm() const;

    // The code at a time given in seconds since 1970 (UTC); empty for an invalid secret.
    QString codeAt(qint64 secondsSinceEpoch) const;
    // The code of this moment.
    QString currentCode() const;
    // How long the code of that time stays valid, in whole seconds (1 to period).
    int secondsLeftAt(qint64 secondsSinceEpoch) const;

private:
    static TotpSecret invalid(const QString &error);
    static TotpSecret fromLink(const QString &link);
    static TotpSecret fromBase32(const QString &text);
    bool readParameter(const QString &name, const QString &value);
    bool readAlgorithm(const QString &value);

    QByteArray m_key;
    int m_digits = 6;
    int m_period = 30;
    Algorithm m_algorithm = Sha1;
    QString m_error;
};

#endif // TOTPSECRET_H
