#include "PasswordCheckup.h"

#include "ItemStore.h"
#include "PasswordEntry.h"
#include "PasswordStrength.h"
#include "VaultCatalogue.h"

#include <QCryptographicHash>
#include <QHash>
#include <QStringList>

#include <future>
#include <memory>

namespace {
QByteArray hashOf(const QString &password)
{
    return QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256);
}

// An entry as looked at, before reuse across the vault is known.
struct Looked
{
    PasswordCheckup::Finding finding;
    QByteArray hash; // empty for an empty password
};

Looked look(const ItemRecord &record, const QString &content, const QDateTime &yearAgo)
{
    Looked looked;
    looked.finding.itemId = record.itemId();
    looked.finding.title = PasswordEntry::titleOf(record.name());
    const QString password = PasswordEntry::fromContent(content).password;
    if (password.isEmpty())
        looked.finding.reasons |= PasswordCheckup::Empty;
    else if (PasswordStrength::of(password).isWeak())
        looked.finding.reasons |= PasswordCheckup::Weak;
    if (record.lastTime() < yearAgo)
        looked.finding.reasons |= PasswordCheckup::Old;
    if (!password.isEmpty())
        looked.hash = hashOf(password);
    return looked;
}
using Texts = QList<std::pair<ItemRecord, QString>>;

QList<Looked> lookAt(const Texts &texts, int from, int to, const QDateTime &yearAgo)
{
    QList<Looked> looked;
    for (int i = from; i < to; ++i)
        looked.append(look(texts[i].first, texts[i].second, yearAgo));
    return looked;
}

// zxcvbn takes most of the time and keeps no state of its own, so half the entries are
// looked at on a second thread.
QList<Looked> lookAtAll(const Texts &texts, const QDateTime &yearAgo)
{
    const int half = texts.size() / 2;
    std::future<QList<Looked>> second =
        std::async(std::launch::async, [&] { return lookAt(texts, half, texts.size(), yearAgo); });
    QList<Looked> looked = lookAt(texts, 0, half, yearAgo);
    return looked + second.get();
}
} // namespace

bool PasswordCheckup::run(VaultCatalogue &catalogue, const QDateTime &now, const Progress &progress)
{
    clear();
    const QDateTime yearAgo = now.addYears(-1);
    const QList<ArchiveRecordPtr> archives = catalogue.pcArchives();
    QList<Looked> looked;
    QHash<QByteArray, int> uses;
    for (int i = 0; i < archives.size(); ++i) {
        const std::shared_ptr<ItemStore> store = catalogue.store(archives[i]->fileName());
        for (Looked &entry : lookAtAll(store->textsOfKind(ItemKind::PasswordEntry), yearAgo)) {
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
