/*
 * Keeps an archive key in libsodium's guarded memory and puts it to use: comparing,
 * fingerprinting, authenticating messages, keying a database and binding to a statement. Text, raw
 * and derived keys all end in the private constructor, which leaves the key empty if its memory
 * could not be had. Each use checks for an empty key first and then fails or returns nothing.
 * Copies share one Secret.
 */
#include "ArchiveKey.h"

#include <sodium.h>
#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace {
// A public constant: it only keeps these digests apart from any other use of the hash.
const unsigned char fingerprintContext[] = "Brisallo archive key fingerprint";
constexpr std::size_t fingerprintSize = 32;
// Public as well: it keeps the MAC's subkey apart from the fingerprint, which is no secret.
const unsigned char macKeyContext[] = "Brisallo archive key MAC subkey";
constexpr std::size_t macSize = crypto_generichash_BYTES;

std::atomic<int> rawKeys{0};

bool sodiumReady()
{
    // sodium_init() gives 1 when the library was already set up, so only a negative result is
    // failure. The outcome, good or bad, is kept for the life of the process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}
} // namespace

// One guarded, locked allocation, zeroed by sodium_free when the last key copy lets go.
class ArchiveKey::Secret
{
public:
    // On failure the pointer is null while the size stays as asked, so isValid() must come before
    // any use of the bytes.
    explicit Secret(std::size_t size)
        : m_bytes(sodiumReady() ? static_cast<unsigned char *>(sodium_malloc(size)) : nullptr),
          m_size(size)
    {
    }
    ~Secret() { sodium_free(m_bytes); }
    Secret(const Secret &) = delete;
    Secret &operator=(const Secret &) = delete;

    bool isValid() const { return m_bytes != nullptr; }
    unsigned char *bytes() const { return m_bytes; }
    std::size_t size() const { return m_size; }

private:
    unsigned char *m_bytes;
    std::size_t m_size;
};

ArchiveKey::ArchiveKey(std::shared_ptr<const Secret> secret)
{
    if (secret->isValid())
        m_secret = std::move(secret);
}

ArchiveKey::ArchiveKey(const QString &text)
{
    if (text.isEmpty())
        return;
    QByteArray utf8 = text.toUtf8();
    auto secret = std::make_shared<Secret>(std::size_t(utf8.size()));
    if (secret->isValid())
        std::memcpy(secret->bytes(), utf8.constData(), std::size_t(utf8.size()));
    // Wipes the ordinary heap copy, also when the guarded allocation failed.
    sodium_memzero(utf8.data(), std::size_t(utf8.size()));
    *this = ArchiveKey(std::move(secret));
}

// SQLCipher takes exactly this form, x'<64 hex digits>', as a key to use without derivation.
ArchiveKey ArchiveKey::fromRaw(const unsigned char *bytes, std::size_t size)
{
    if (size != rawSize)
        return ArchiveKey();
    constexpr std::size_t hexDigits = 2 * rawSize;
    // Raised before the allocation is checked, because the deleter below lowers it on the failure
    // path too.
    ++rawKeys;
    // 64 digits, the x and two quotes make 67 bytes, with no NUL at the end.
    std::shared_ptr<Secret> secret(new Secret(hexDigits + 3), [](const Secret *gone) {
        delete gone;
        --rawKeys;
    });
    if (!secret->isValid())
        return ArchiveKey();
    unsigned char *form = secret->bytes();
    form[0] = 'x';
    form[1] = '\'';
    // Writes the digits and a terminating NUL, which the closing quote then replaces.
    sodium_bin2hex(reinterpret_cast<char *>(form + 2), hexDigits + 1, bytes, size);
    form[hexDigits + 2] = '\'';
    return ArchiveKey(std::move(secret));
}

ArchiveKey ArchiveKey::derived(const std::function<bool(unsigned char *)> &derive)
{
    // A scratch buffer of rawSize bytes for derive to fill; it is wiped on return, whether derive
    // succeeded or not.
    const Secret raw(rawSize);
    if (!raw.isValid() || !derive(raw.bytes()))
        return ArchiveKey();
    return fromRaw(raw.bytes(), rawSize);
}

int ArchiveKey::rawKeysAlive()
{
    // Counts the shared secrets made by fromRaw(), not the ArchiveKey copies that hold them.
    return rawKeys;
}

bool ArchiveKey::isEmpty() const
{
    return !m_secret;
}

bool ArchiveKey::operator==(const ArchiveKey &other) const
{
    // Two empty keys are equal; an empty one never equals a set one.
    if (isEmpty() || other.isEmpty())
        return isEmpty() == other.isEmpty();
    // sodium_memcmp() takes one length for both sides, so sizes must match first. It runs in
    // constant time, giving no hint of where the keys differ.
    return m_secret->size() == other.m_secret->size() &&
           sodium_memcmp(m_secret->bytes(), other.m_secret->bytes(), m_secret->size()) == 0;
}

QByteArray ArchiveKey::fingerprint() const
{
    if (isEmpty())
        return QByteArray();
    QByteArray digest(int(fingerprintSize), Qt::Uninitialized);
    // The key is the hashed message and the context the hash's key, less its terminating NUL. For
    // a raw key the x'...' form is hashed, not the original bytes.
    crypto_generichash(reinterpret_cast<unsigned char *>(digest.data()), fingerprintSize,
                       m_secret->bytes(), m_secret->size(), fingerprintContext,
                       sizeof fingerprintContext - 1);
    return digest;
}

QByteArray ArchiveKey::mac(const QByteArray &message) const
{
    if (isEmpty())
        return QByteArray();
    const Secret subkey(crypto_generichash_KEYBYTES);
    if (!subkey.isValid())
        return QByteArray();
    // Two steps: the archive key is hashed into a subkey, and only that subkey keys the hash over
    // the message.
    crypto_generichash(subkey.bytes(), subkey.size(), m_secret->bytes(), m_secret->size(),
                       macKeyContext, sizeof macKeyContext - 1);
    QByteArray digest(int(macSize), Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char *>(digest.data()), macSize,
                       reinterpret_cast<const unsigned char *>(message.constData()),
                       std::size_t(message.size()), subkey.bytes(), subkey.size());
    return digest;
}

bool ArchiveKey::verifiesMac(const QByteArray &message, const QByteArray &macOf) const
{
    const QByteArray expected = mac(message);
    // An empty key yields an empty MAC; without the first test an empty macOf would then match it.
    return !expected.isEmpty() && expected.size() == macOf.size() &&
           sodium_memcmp(expected.constData(), macOf.constData(), std::size_t(macOf.size())) == 0;
}

bool ArchiveKey::keyConnection(sqlite3 *handle) const
{
    // SQLCipher reads no page here, so success does not prove the key right; a wrong one shows at
    // the first read.
    return !isEmpty() && sqlite3_key(handle, m_secret->bytes(), int(m_secret->size())) == SQLITE_OK;
}

bool ArchiveKey::bindTo(sqlite3_stmt *statement, int position) const
{
    // SQLITE_STATIC means SQLite keeps the pointer without copying, so a copy of this key must
    // live until the statement is finalized or the parameter bound anew. Positions count from 1.
    return !isEmpty() && sqlite3_bind_blob(statement, position, m_secret->bytes(),
                                           int(m_secret->size()), SQLITE_STATIC) == SQLITE_OK;
}
