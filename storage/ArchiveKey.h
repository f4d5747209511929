#ifndef ARCHIVEKEY_H
#define ARCHIVEKEY_H

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// The key an archive file is opened with, held as SQLCipher takes it: either a text that
// SQLCipher turns into a key for each file (the setting's key), or 256 raw bits derived once
// from the master passphrase, which SQLCipher uses as they are (its x'<64 hex digits>' form).
// The bytes sit in locked memory of their own (libsodium's guarded allocation) that copies share
// and that is zeroed when the last copy goes, so that a key handed around stays in one place.
// The bytes are never handed out: they go to SQLCipher with their length, whatever they hold.
class ArchiveKey
{
public:
    static constexpr std::size_t rawSize = 32;

    // No key: the file is opened as plain SQLite.
    ArchiveKey() = default;
    // A text key, given as the text's UTF-8 bytes. Implicit, since every text key of the
    // program is one (the setting's, a passphrase used as a key by earlier versions).
    ArchiveKey(const QString &text);
    // A raw key of rawSize bytes; any other size gives no key.
    static ArchiveKey fromRaw(const unsigned char *bytes, std::size_t size);
    // A raw key that derive writes (rawSize bytes) into locked memory of the key's own, so that
    // it is never anywhere else; no key when derive returns false.
    static ArchiveKey derived(const std::function<bool(unsigned char *raw)> &derive);

    bool isEmpty() const;
    // How many raw keys the process holds, all copies of one counting once: what a lock must
    // bring to nothing (beyond what a check itself holds) once every holder has let go.
    static int rawKeysAlive();
    // The same bytes for SQLCipher, compared in constant time.
    bool operator==(const ArchiveKey &other) const;
    bool operator!=(const ArchiveKey &other) const { return !(*this == other); }
    // A digest that tells keys apart and from which the key cannot be recovered.
    QByteArray fingerprint() const;
    // A keyed digest (BLAKE2b) of message under a subkey of this key's own, which the public
    // fingerprint does not give: only a holder of the key can make it or check it.
    QByteArray mac(const QByteArray &message) const;
    // True when macOf is mac(message), compared in constant time.
    bool verifiesMac(const QByteArray &message, const QByteArray &macOf) const;

    // Keys the main database of a connection just opened (sqlite3_key); false when SQLCipher
    // refuses the key or there is none.
    bool keyConnection(sqlite3 *handle) const;
    // Binds the key as a blob parameter of a statement (ATTACH ... KEY ?), without a copy:
    // the key must outlive the statement's step.
    bool bindTo(sqlite3_stmt *statement, int position) const;

private:
    class Secret;
    explicit ArchiveKey(std::shared_ptr<const Secret> secret);

    std::shared_ptr<const Secret> m_secret;
};

#endif // ARCHIVEKEY_H
