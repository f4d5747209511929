/*
 * Records which passphrase opens the vault in a short text file: a format line, then name=value
 * lines. write derives a key under a new salt and stores salt, cost and fingerprint; unlock reads
 * them back, derives again and lets accepts compare fingerprints. A file that opens with another
 * first line takes the legacy path, where the key must open it as a database. Nothing is cached,
 * so each check reads the file anew.
 */
#include "PassphraseCheck.h"

#include "DurableFile.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>

namespace {
const QByteArray kFormatLine = "format=brisallo-passphrase-check-1";
const QByteArray kAlgorithm = "argon2id13";
const QString kLegacyWord = QStringLiteral("Brisallo");
// Far more than the few lines of a check file: anything longer is none.
constexpr qint64 kMaxSize = 4096;

// Splits each line at its first '='. Lines with no '=' or no name before it are skipped, and a
// repeated name keeps its last value.
QMap<QByteArray, QByteArray> fieldsOf(const QByteArray &text)
{
    QMap<QByteArray, QByteArray> fields;
    for (const QByteArray &line : text.split('\n')) {
        const int equals = line.indexOf('=');
        if (equals > 0)
            fields.insert(line.left(equals), line.mid(equals + 1));
    }
    return fields;
}

// Text that is no decimal number, such as that of an absent field, reads as 0. That lies below
// libsodium's minimum cost, so isValid refuses it.
quint64 numberOf(const QByteArray &text)
{
    bool ok = false;
    const quint64 number = text.toULongLong(&ok, 10);
    return ok ? number : 0;
}
} // namespace

PassphraseCheck::PassphraseCheck(const QString &path) : m_path(path) {}

bool PassphraseCheck::exists() const
{
    return QFileInfo(m_path).isFile();
}

ArchiveKey PassphraseCheck::write(const QString &passphrase, const KeyDerivation::Cost &cost) const
{
    const KeyDerivation derivation = KeyDerivation::withNewSalt(cost);
    const ArchiveKey key = derivation.derive(passphrase);
    if (key.isEmpty() || !DurableFile::write(m_path, textOf({derivation, key.fingerprint()})))
        return ArchiveKey();
    return key;
}

ArchiveKey PassphraseCheck::unlock(const QString &passphrase) const
{
    // Decided first, because read refuses a legacy file and its key is made from the passphrase
    // without a derivation.
    if (isLegacy()) {
        const ArchiveKey key(passphrase);
        return legacyAccepts(key) ? key : ArchiveKey();
    }
    const std::optional<Content> content = read();
    if (!content)
        return ArchiveKey();
    const ArchiveKey key = content->derivation.derive(passphrase);
    return accepts(key) ? key : ArchiveKey();
}

bool PassphraseCheck::accepts(const ArchiveKey &key) const
{
    if (key.isEmpty())
        return false;
    if (isLegacy())
        return legacyAccepts(key);
    const std::optional<Content> content = read();
    return content && key.fingerprint() == content->fingerprint;
}

bool PassphraseCheck::isLegacy() const
{
    QFile file(m_path);
    // A file that cannot be opened does not count as legacy.
    return file.open(QIODevice::ReadOnly) && !file.readLine().trimmed().startsWith(kFormatLine);
}

bool PassphraseCheck::moveTo(const PassphraseCheck &other) const
{
    return DurableFile::replace(m_path, other.m_path);
}

bool PassphraseCheck::remove() const
{
    return DurableFile::remove(m_path);
}

std::optional<PassphraseCheck::Content> PassphraseCheck::read() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSize)
        return std::nullopt;
    const QByteArray text = file.readAll();
    // The newline belongs to the match: a format number 10 must not pass for 1.
    if (!text.startsWith(kFormatLine + '\n'))
        return std::nullopt;
    const QMap<QByteArray, QByteArray> fields = fieldsOf(text);
    const KeyDerivation derivation(
        QByteArray::fromHex(fields.value("salt")),
        {numberOf(fields.value("passes")), numberOf(fields.value("memory"))});
    const QByteArray fingerprint = QByteArray::fromHex(fields.value("fingerprint"));
    // An absent field reads as empty, so a file lacking its algorithm, salt or fingerprint is
    // refused here.
    if (fields.value("kdf") != kAlgorithm || !derivation.isValid() || fingerprint.isEmpty())
        return std::nullopt;
    return Content{derivation, fingerprint};
}

QByteArray PassphraseCheck::textOf(const Content &content)
{
    // Hex and decimal values contain neither '=' nor a newline, so fieldsOf gets each one back
    // whole.
    const KeyDerivation::Cost cost = content.derivation.cost();
    return kFormatLine + "\nkdf=" + kAlgorithm + "\npasses=" + QByteArray::number(cost.passes) +
           "\nmemory=" + QByteArray::number(cost.memoryBytes) +
           "\nsalt=" + content.derivation.salt().toHex() +
           "\nfingerprint=" + content.fingerprint.toHex() + '\n';
}

bool PassphraseCheck::legacyAccepts(const ArchiveKey &key) const
{
    SqliteDatabase database;
    if (key.isEmpty() || !database.open(m_path, key, QStringLiteral("QSQLITE_OPEN_READONLY")))
        return false;
    SqliteWrapper wrapper(&database); // gone before the database closes
    // With SQLCipher a wrong key can show only at the first read, so opening alone proves nothing;
    // the word has to be fetched.
    return wrapper.execute(QStringLiteral("select word from passphraseCheck")) && wrapper.next() &&
           wrapper.value(0).toString() == kLegacyWord;
}
