// The hash by which the check-up and the import tell equal passwords: keyed per instance, so
// that what is left of it in memory cannot be checked against a dictionary.

#include "KeyedHash.h"

#include <QCryptographicHash>
#include <QTest>

#include <sodium.h>

namespace {
const QString password = QStringLiteral("password1");

QByteArray unkeyedBlake2b(const QByteArray &bytes)
{
    QByteArray digest(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char *>(digest.data()), size_t(digest.size()),
                       reinterpret_cast<const unsigned char *>(bytes.constData()),
                       size_t(bytes.size()), nullptr, 0);
    return digest;
}
} // namespace

class TestKeyedHash : public QObject
{
    Q_OBJECT
private slots:
    void equalTextsHashAlikeUnderOneKey();
    void eachInstanceHasItsOwnKey();
    void noUnkeyedDigestOfTheText();
    void movedBoundaryGivesAnotherHash();
};

void TestKeyedHash::equalTextsHashAlikeUnderOneKey()
{
    const KeyedHash keyedHash;
    const QString copy = QString(password.constData(), password.size());
    QCOMPARE(keyedHash.of({password}), keyedHash.of({copy}));
    QVERIFY(keyedHash.of({password}) != keyedHash.of({QStringLiteral("password2")}));
}

// Two check-ups (or imports) of the same password leave different hashes.
void TestKeyedHash::eachInstanceHasItsOwnKey()
{
    const KeyedHash first;
    const KeyedHash second;
    QVERIFY(first.of({password}) != second.of({password}));
}

void TestKeyedHash::noUnkeyedDigestOfTheText()
{
    const QByteArray hash = KeyedHash().of({password});
    const QByteArray utf8 = password.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char *>(password.utf16()),
                           password.size() * int(sizeof(QChar)));
    for (const QByteArray &bytes : {utf8, utf16}) {
        QVERIFY(hash != QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
        QVERIFY(hash != unkeyedBlake2b(bytes));
    }
}

// A title and a password must not pair with another title and password that only split the
// same characters differently.
void TestKeyedHash::movedBoundaryGivesAnotherHash()
{
    const KeyedHash keyedHash;
    QVERIFY(keyedHash.of({QStringLiteral("ab"), QStringLiteral("c")}) !=
            keyedHash.of({QStringLiteral("a"), QStringLiteral("bc")}));
}

QTEST_GUILESS_MAIN(TestKeyedHash)
#include "tst_keyedhash.moc"
