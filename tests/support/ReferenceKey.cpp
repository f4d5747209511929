/*
 * Derives a key independently from the name=value lines of a check file, so that tests can compare
 * it with the program's result. The salt and the cost settings come from the file, the passphrase
 * from the caller.
 */
#include "ReferenceKey.h"

#include <QFile>
#include <QMap>
#include <sodium.h>

namespace ReferenceKey {

QString rawKeyForm(const QString &checkPath, const QString &passphrase)
{
    QFile file(checkPath);
    if (!file.open(QIODevice::ReadOnly) || sodium_init() < 0)
        return QString();
    QMap<QByteArray, QByteArray> fields;
    // Splits at the first equals sign, so a value may contain others; a repeated name keeps its
    // last value.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const int equals = line.indexOf('=');
        fields.insert(line.left(equals), line.mid(equals + 1));
    }
    const QByteArray salt = QByteArray::fromHex(fields.value("salt"));
    const QByteArray utf8 = passphrase.toUtf8();
    unsigned char key[32];
    // The salt's length is tested before the derivation, which reads exactly that many bytes. The
    // memory value is passed on as bytes, libsodium's unit.
    if (fields.value("kdf") != "argon2id13" || salt.size() != crypto_pwhash_SALTBYTES ||
        crypto_pwhash(key, sizeof key, utf8.constData(), quint64(utf8.size()),
                      reinterpret_cast<const unsigned char *>(salt.constData()),
                      fields.value("passes").toULongLong(),
                      std::size_t(fields.value("memory").toULongLong()),
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        return QString();
    const QByteArray hex = QByteArray(reinterpret_cast<const char *>(key), sizeof key).toHex();
    // 32 key bytes become 64 hex digits, 67 characters with the x and the quotes.
    return QStringLiteral("x'") + QString::fromLatin1(hex) + QLatin1Char('\'');
}

} // namespace ReferenceKey
