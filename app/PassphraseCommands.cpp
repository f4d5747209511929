#include "PassphraseCommands.h"

#include "MainWindow.h"
#include "PassphraseDialog.h"
#include "RekeyProgressDialog.h"
#include "Settings.h"
#include "StorageFolders.h"
#include "UserPrompt.h"
#include "VaultCatalogue.h"
#include "VaultScanBox.h"

#include <utility>

namespace {
const QString title = QStringLiteral("主密码");
} // namespace

PassphraseCommands::PassphraseCommands(VaultCatalogue &catalogue, MainWindow *window,
                                       const KeyDerivation::Cost &cost)
    : catalogue(catalogue), window(window), cost(cost)
{
}

void PassphraseCommands::watchJobs(JobWatch watch)
{
    jobWatch = std::move(watch);
}

void PassphraseCommands::setPassphrase()
{
    PassphraseDialog dialog(PassphraseDialog::SetPassphrase, PassphraseDialog::Verifier(), window);
    if (UserPrompt::exec(&dialog) != QDialog::Accepted)
        return;
    rekey(KeyKind::SettingKey, Settings::defaultArchiveKey(), KeyKind::Passphrase,
          dialog.newPassphrase());
}

// The dialog's check of the current passphrase derives its key, which the job then starts from.
PassphraseDialog::Verifier PassphraseCommands::keepingCurrentKey(const VaultRekey &check,
                                                                 ArchiveKey &currentKey)
{
    return [&check, &currentKey](const QString &given) {
        currentKey = check.unlock(given);
        return !currentKey.isEmpty();
    };
}

void PassphraseCommands::changePassphrase()
{
    const VaultRekey check;
    ArchiveKey currentKey;
    PassphraseDialog dialog(PassphraseDialog::ChangePassphrase,
                            keepingCurrentKey(check, currentKey), window);
    if (UserPrompt::exec(&dialog) != QDialog::Accepted)
        return;
    rekey(KeyKind::Passphrase, std::exchange(currentKey, ArchiveKey()), KeyKind::Passphrase,
          dialog.newPassphrase());
}

bool PassphraseCommands::confirmRemoval() const
{
    return UserPrompt::questionDefaultNo(window, QStringLiteral("取消主密码"),
                                         QStringLiteral("取消后，保险箱只用程序自带的公开密钥加密，"
                                                        "任何人都能打开。是否取消主密码？"));
}

void PassphraseCommands::removePassphrase()
{
    if (!confirmRemoval())
        return;
    const VaultRekey check;
    ArchiveKey currentKey;
    PassphraseDialog dialog(PassphraseDialog::RemovePassphrase,
                            keepingCurrentKey(check, currentKey), window);
    if (UserPrompt::exec(&dialog) != QDialog::Accepted)
        return;
    rekey(KeyKind::Passphrase, std::exchange(currentKey, ArchiveKey()), KeyKind::SettingKey,
          Settings::defaultArchiveKey());
}

// The stores would open the replaced files with the old key: they close first, with the lists
// that hold them and follow the catalogue.
void PassphraseCommands::rekey(KeyKind oldKind, ArchiveKey oldKey, KeyKind newKind,
                               const QString &newSecret)
{
    if (jobWatch)
        jobWatch(true);
    catalogue.forgetKey();
    runJob(oldKind, std::move(oldKey), newKind, newSecret, closingOf(oldKind, newKind));
    if (window)
        window->showPassphraseActions(Settings::masterPassphraseSet());
    VaultScanBox::scan(catalogue);
    catalogue.relist();
}

// The job owns the old key and goes with it. Afterwards the vault opens with the new key, also
// after a job that failed part-way (it stays pending: most archives are under the new key
// already), or with the old one when the job was refused.
void PassphraseCommands::runJob(KeyKind oldKind, ArchiveKey oldKey, KeyKind newKind,
                                const QString &newSecret, Closing closing)
{
    const VaultRekey::Outcome outcome =
        runWithProgress([jobCost = cost, oldKind, oldKey = std::move(oldKey), newKind,
                         newSecret](const VaultRekey::Progress &progress) {
            VaultRekey::Outcome ended =
                VaultRekey(jobCost).run(oldKind, oldKey, newKind, newSecret, progress);
            if (ended.key.isEmpty())
                ended.key = oldKey;
            return ended;
        });
    report(outcome, closing);
}

// Anyone who can write into the vault folder can plant a marker: a removal is asked about before
// any passphrase, and nothing resumes before the marker verifies with the keys given.
PassphraseCommands::Pending PassphraseCommands::finishPendingJob()
{
    VaultRekey job(cost);
    if (!job.isPending())
        return Pending::NotResumed;
    if (!job.isResumable()) {
        refuseMarker();
        return Pending::NotResumed;
    }
    const KeyKind oldKind = job.oldKind();
    const KeyKind newKind = job.newKind();
    if (newKind == KeyKind::SettingKey && !confirmRemoval())
        return Pending::NotResumed;
    ArchiveKey oldKey;
    ArchiveKey newKey;
    bool keepsPassphrase = false;
    if (!pendingKeys(job, oldKey, newKey, keepsPassphrase))
        return Pending::Quit;
    if (!job.verifies(oldKey, newKey)) {
        refuseMarker();
        return Pending::NotResumed;
    }
    const VaultRekey::Outcome outcome = runWithProgress([&](const VaultRekey::Progress &progress) {
        VaultRekey::Outcome ended = job.resume(oldKey, newKey, progress);
        ended.key = newKey;
        return ended;
    });
    report(outcome, keepsPassphrase ? Closing::Moved : closingOf(oldKind, newKind));
    return Pending::Resumed;
}

// Asks for the passphrases the pending job needs; false when the user quits instead. After a
// job from one passphrase to itself was cut short (unlockLegacyVault), the passphrase given for
// the old key is tried for the new one too, so that it is asked for once; then the passphrase
// was not changed (keepsPassphrase).
bool PassphraseCommands::pendingKeys(const VaultRekey &job, ArchiveKey &oldKey, ArchiveKey &newKey,
                                     bool &keepsPassphrase) const
{
    const KeyKind oldKind = job.oldKind();
    const KeyKind newKind = job.newKind();
    keepsPassphrase =
        oldKind == KeyKind::Passphrase && newKind == KeyKind::Passphrase && job.usesLegacyKey();
    const auto unlockOld = [&job, newKind, &newKey](const QString &given) {
        const ArchiveKey key = job.unlockOld(given);
        if (!key.isEmpty() && newKind == KeyKind::Passphrase)
            newKey = job.unlockNew(given);
        return key;
    };
    if ((job.needsOldKey() || !job.archivesDone()) &&
        !keyOf(oldKind, unlockOld, QStringLiteral("上次更改主密码没有完成。请输入更改前的主密码："),
               oldKey))
        return false;
    if (!newKey.isEmpty()) {
        keepsPassphrase = true;
        return true;
    }
    return keyOf(
        newKind, [&job](const QString &given) { return job.unlockNew(given); },
        QStringLiteral("上次更改主密码没有完成。请输入新的主密码："), newKey);
}

void PassphraseCommands::refuseMarker() const
{
    UserPrompt::critical(
        window, title,
        QStringLiteral("保险箱文件夹中有一个未完成的更改主密码的记录（%1），但它无法验证，"
                       "可能不是本程序写的。程序没有继续这次更改，保险箱没有任何改动。"
                       "该记录留在原处供查看，确认无用后可以删除它。")
            .arg(StorageFolders::vaultFile(VaultRekey::markerName)));
}

// The same passphrase, from its use as the key itself to its derived key: a job from the
// passphrase to itself. The passphrase stays as it was, so the closing message says so and
// advises changing it.
bool PassphraseCommands::unlockLegacyVault()
{
    const VaultRekey check;
    QString passphrase;
    ArchiveKey legacyKey;
    const auto unlock = [&check, &passphrase](const QString &given) {
        const ArchiveKey key = check.unlock(given);
        if (!key.isEmpty())
            passphrase = given;
        return key;
    };
    if (!UnlockDialog::ask(unlock, QString(), legacyKey))
        return false;
    runJob(KeyKind::Passphrase, std::move(legacyKey), KeyKind::Passphrase, passphrase,
           Closing::Moved);
    return true;
}

// The catalogue takes the outcome's key as the job ends, which the watch then hears of, before
// the dialog's loop returns: a lock's unlock dialog may hold that up. The job is handed on, not
// copied, so that no copy of what it holds waits here.
VaultRekey::Outcome PassphraseCommands::runWithProgress(RekeyProgressDialog::Job job)
{
    return RekeyProgressDialog::run(window, std::move(job), [this](VaultRekey::Outcome &outcome) {
        catalogue.setKey(std::exchange(outcome.key, ArchiveKey()));
        if (jobWatch)
            jobWatch(false);
    });
}

// The setting's key needs no asking.
bool PassphraseCommands::keyOf(KeyKind kind, const UnlockDialog::Unlocker &unlocker,
                               const QString &message, ArchiveKey &key)
{
    if (kind == KeyKind::SettingKey) {
        key = Settings::defaultArchiveKey();
        return true;
    }
    return UnlockDialog::ask(unlocker, message, key);
}

void PassphraseCommands::report(const VaultRekey::Outcome &outcome, Closing closing)
{
    if (!outcome.failed.isEmpty())
        UserPrompt::critical(window, title,
                             QStringLiteral("以下保险箱没能重新加密（磁盘可能已满），仍可用原来的"
                                            "密钥打开。程序下次启动时会继续完成：\n") +
                                 outcome.failed.join(QLatin1Char('\n')));
    else if (!outcome.finished)
        UserPrompt::critical(window, title, QStringLiteral("无法重新加密保险箱，没有做任何改动。"));
    if (!outcome.unopened.isEmpty())
        UserPrompt::information(
            window, title,
            QStringLiteral("以下文件用原来的密钥和新的密钥都打不开，没有改动：\n") +
                outcome.unopened.join(QLatin1Char('\n')));
    if (!outcome.finished)
        return;
    switch (closing) {
    case Closing::Moved:
        UserPrompt::information(
            window, title,
            QStringLiteral("保险箱已改用由主密码派生的密钥加密，主密码没有变。此前留下的副本"
                           "（例如回收站中的保险箱、备份）仍按原来的方式加密，猜测主密码要快得多。"
                           "建议现在通过“更改主密码”换一个新的主密码。"));
        break;
    case Closing::Set:
        UserPrompt::information(
            window, title,
            QStringLiteral(
                "主密码已设置。保险箱现在用主密码加密，启动和锁定后须输入主密码才能打开。"));
        break;
    case Closing::Changed:
        UserPrompt::information(
            window, title,
            QStringLiteral("主密码已更改。保险箱现在用新的主密码加密，原来的主密码不再有效。"));
        break;
    case Closing::Removed:
        UserPrompt::information(
            window, title,
            QStringLiteral("主密码已取消。保险箱现在只用程序自带的公开密钥加密，任何人都能打开。"));
        break;
    }
}

PassphraseCommands::Closing PassphraseCommands::closingOf(KeyKind oldKind, KeyKind newKind)
{
    if (newKind == KeyKind::SettingKey)
        return Closing::Removed;
    if (oldKind == KeyKind::SettingKey)
        return Closing::Set;
    return Closing::Changed;
}
