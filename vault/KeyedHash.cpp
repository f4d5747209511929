/*
 * Hashes a list of texts with libsodium's keyed BLAKE2b, under a key the constructor draws and the
 * destructor zeroes. Digests can be compared only when they come from the same object.
 */
#include "KeyedHash.h"

#include <sodium.h>

static_assert(KeyedHash::keySize == crypto_generichash_KEYBYTES,
              "the key is BLAKE2b's recommended key size");

namespace {
void update(crypto_generichash_state &state, const void *bytes, std::size_t size)
{
    crypto_generichash_update(&state, static_cast<const unsigned char *>(bytes), size);
}
} // namespace

KeyedHash::KeyedHash()
{
    // Whatever it returns, randombytes_buf draws from the system's random source or aborts:
    // the key is never anything but random.
    [[maybe_unused]] const int started = sodium_init();
    randombytes_buf(m_key, sizeof m_key);
}

KeyedHash::~KeyedHash()
{
    sodium_memzero(m_key, sizeof m_key);
}

QByteArray KeyedHash::of(std::initializer_list<QStringView> texts) const
{
    crypto_generichash_state state;
    crypto_generichash_init(&state, m_key, sizeof m_key, crypto_generichash_BYTES);
    for (const QStringView text : texts) {
        // {"ab", "c"} feeds 2, ab, 1, c while {"a", "bc"} feeds 1, a, 2, bc, so the digests
        // differ. The length counts UTF-16 units; the next update wants bytes, hence its
        // sizeof(QChar).
        const qint64 length = text.size();
        update(state, &length, sizeof length);
        update(state, text.utf16(), std::size_t(text.size()) * sizeof(QChar));
    }
    QByteArray digest(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash_final(&state, reinterpret_cast<unsigned char *>(digest.data()),
                             std::size_t(digest.size()));
    // The state held the key.
    sodium_memzero(&state, sizeof state);
    return digest;
}
