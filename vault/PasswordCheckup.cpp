#include "PasswordCheckup.h"

#include "ItemStore.h"
#include "KeyedHash.h"
#include "MemoryWipe.h"
#include "PasswordEntry.h"
#include "PasswordStrength.h"
#include "VaultCatalogue.h"

#include <QHash>
#include <QStringList>

#include <future>
#include <memory>

namespace {
// An entry as looked at, before reuse across the vault is known.
struct Looked
{
    PasswordCheckup::Finding finding;
    QByteArray hash; // empty for an empty password
};

using Passwords = QList<ItemStore::EntryPassword>;

Looked look(const ItemStore::EntryPassword &entry, const QDateTime &yearAgo,
            const KeyedHash &keyedHash)
{
    Looked looked;
    looked.finding.itemId = entry.record.itemId();
    looked.finding.title = PasswordEntry::titleOf(entry.record.name());
    if (entry.password.isEmpty())
        looked.finding.reasons |= PasswordCheckup::Empty;
    else if (PasswordStrength::of(entry.password).isWeak())
        looked.finding.reasons |= PasswordCheckup::Weak;
    if (entry.record.lastTime() < yearAgo)
        looked.finding.reasons |= PasswordCheckup::Old;
    if (!entry.password.isEmpty())
        looked.hash = keyedHash.of({entry.password});
    return looked;
}

QList<Looked> lookAt(const Passwords &passwords, int from, int to, const QDateTime &yearAgo,
                     const KeyedHash &keyedHash)
{
    QList<Looked> looked;
    for (int i = from; i < to; ++i)
        looked.append(look(passwords[i], yearAgo, keyedHash));
    return looked;
}

// zxcvbn takes most of the time and keeps no state of its own, so half the entries are
// looked at on a second thread. Both read the passwords in place and keep no copy of them.
QList<Looked> lookAtAll(const Passwords &passwords, const QDateTime &yearAgo,
                        const KeyedHash &keyedHash)
{
    const int half = passwords.size() / 2;
    std::future<QList<Looked>> second = std::async(std::launch::async, [&] {
        return lookAt(passwords, half, passwords.size(), yearAgo, keyedHash);
    });
    QList<Looked> looked = lookAt(passwords, 0, half, yearAgo, keyedHash);
    return looked + second.get();
}

// The passwords of one archive, looked at and zeroed before anything else can run.
QList<Looked> lookAtArchive(const ItemStore &store, const QDateTime &yearAgo,
                            const KeyedHash &keyedHash)
{
    Passwords passwords = store.entryPasswords();
    const QList<Looked> looked = lookAtAll(passwords, yearAgo, keyedHash);
    for (ItemStore::EntryPassword &entry : passwords)
        MemoryWipe::wipe(entry.password);
    return looked;
}
} // namespace

// The hashes tell equal passwords apart only under this run's key, zeroed when the run ends.
bool PasswordCheckup::run(VaultCatalogue &catalogue, const QDateTime &now, const Progress &progress)
{
    clear();
    const QDateTime yearAgo = now.addYears(-1);
    const KeyedHash keyedHash;
    const QList<ArchiveRecordPtr> archives = catalogue.pcArchives();
    QList<Looked> looked;
    QHash<QByteArray, int> uses;
    for (int i = 0; i < archives.size(); ++i) {
        // The store goes before the progress call: a lock handled there finds no key held here.
        for (Looked &entry :
             lookAtArchive(*catalogue.store(archives[i]->fileName()), yearAgo, keyedHash)) {
            entry.finding.archiveFile = archives[i]->fileName();
            entry.finding.archiveName = archives[i]->name();
            if (!entry.hash.isEmpty())
                ++uses[entry.hash];
            looked.append(entry);
        }
        if (progress && !progress(i + 1, archives.size()))
            return false;
    }
    checked = looked.size();
    for (Looked &entry : looked) {
        if (uses.value(entry.hash) > 1)
            entry.finding.reasons |= Reused;
        if (entry.finding.reasons)
            findings.append(entry.finding);
    }
    return true;
}

void PasswordCheckup::clear()
{
    findings.clear();
    checked = 0;
}

QString PasswordCheckup::reasonText(Reasons reasons)
{
    const std::pair<Reason, const char *> texts[] = {
        {Empty, "空密码"}, {Weak, "弱密码"}, {Reused, "重复使用"}, {Old, "超过一年未修改"}};
    QStringList parts;
    for (const auto &[reason, text] : texts) {
        if (reasons.testFlag(reason))
            parts << QString::fromUtf8(text);
    }
    return parts.join(QStringLiteral("、"));
}

int PasswordCheckup::countOf(Reason reason) const
{
    int count = 0;
    for (const Finding &finding : findings)
        count += finding.reasons.testFlag(reason) ? 1 : 0;
    return count;
}

QString PasswordCheckup::summary() const
{
    return QStringLiteral("共检查 %1 条密码：空 %2 条，弱 %3 条，重复 %4 条，超过一年未修改 %5 条")
        .arg(checked)
        .arg(countOf(Empty))
        .arg(countOf(Weak))
        .arg(countOf(Reused))
        .arg(countOf(Old));
}
