#ifndef PAIRINGLOOKUP_H
#define PAIRINGLOOKUP_H

#include <QString>
#include <QStringList>

// Asks the pairing service which addresses the desktop posted with a token:
// GET <base>syncData/lookup?token=<token>.
class PairingLookup
{
public:
    // The desktop's addresses in posted order; empty with error set on any failure.
    static QStringList addresses(const QString &baseUrl, const QString &token, QString &error);

private:
    static QStringList parseReply(const std::string &body, int httpStatus, QString &error);
};

#endif // PAIRINGLOOKUP_H
