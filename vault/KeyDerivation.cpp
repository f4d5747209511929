/*
 * Derives an archive key from a passphrase with libsodium's Argon2id, under a salt and a cost that
 * travel together. A new derivation gets its salt in withNewSalt; one read back from storage comes
 * through the constructor, which checks nothing, so derive asks isValid before it spends time or
 * memory.
 */
#include "KeyDerivation.h"

#include <sodium.h>

static_assert(KeyDerivation::saltSize == crypto_pwhash_SALTBYTES, "Argon2id's salt size");

namespace {
constexpr quint64 maxPasses = 64;
// 4 GiB; the shift is done in quint64 because the result does not fit in 32 bits.
constexpr quint64 maxMemoryBytes = quint64(4) << 30;
} // namespace

KeyDerivation::Cost KeyDerivation::programCost()
{
    return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
}

KeyDerivation::Cost KeyDerivation::interactiveCost()
{
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

KeyDerivation::KeyDerivation(const QByteArray &salt, const Cost &cost) : m_salt(salt), m_cost(cost)
{
}

KeyDerivation KeyDerivation::withNewSalt(const Cost &cost)
{
    QByteArray salt(saltSize, Qt::Uninitialized);
    // Without libsodium the salt stays empty, so isValid fails and derive gives an empty key
    // instead of using uninitialised bytes.
    if (sodium_init() < 0)
        return KeyDerivation(QByteArray(), cost);
    randombytes_buf(salt.data(), std::size_t(salt.size()));
    return KeyDerivation(salt, cost);
}

bool KeyDerivation::isValid() const
{
    return m_salt.size() == saltSize && m_cost.passes >= crypto_pwhash_OPSLIMIT_MIN &&
           m_cost.passes <= maxPasses && m_cost.memoryBytes >= crypto_pwhash_MEMLIMIT_MIN &&
           m_cost.memoryBytes <= maxMemoryBytes;
}

ArchiveKey KeyDerivation::derive(const QString &passphrase) const
{
    if (passphrase.isEmpty() || !isValid() || sodium_init() < 0)
        return ArchiveKey();
    QByteArray utf8 = passphrase.toUtf8();
    const ArchiveKey key = ArchiveKey::derived([&](unsigned char *raw) {
        return crypto_pwhash(raw, ArchiveKey::rawSize, utf8.constData(), quint64(utf8.size()),
                             reinterpret_cast<const unsigned char *>(m_salt.constData()),
                             m_cost.passes, std::size_t(m_cost.memoryBytes),
                             crypto_pwhash_ALG_ARGON2ID13) == 0;
    });
    // Unlike a plain memset, this is not optimised away before the buffer is freed.
    sodium_memzero(utf8.data(), std::size_t(utf8.size()));
    return key;
}
