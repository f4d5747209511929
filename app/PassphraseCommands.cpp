#include "PassphraseCommands.h"

#include "MainWindow.h"
#include "PassphraseDialog.h"
#include "RekeyProgressDialog.h"
#include "Settings.h"
#include "UnlockDialog.h"
#include "UserPrompt.h"
#include "VaultCatalogue.h"

namespace {
const QString title = QStringLiteral("主密码");
} // namespace

PassphraseCommands::PassphraseCommands(VaultCatalogue &catalogue, MainWindow *window)
    : catalogue(catalogue), window(window)
{
}

void PassphraseCommands::setPassphrase()
{
    PassphraseDialog dialog(PassphraseDialog::SetPassphrase, Verifier(), window);
    if (UserPrompt::exec(&dialog) != QDialog::Accepted)
        return;
    rekey(KeyKind::SettingKey, Settings::defaultArchiveKey(), KeyKind::Passphrase,
          dialog.newPassphrase());
}

void PassphraseCommands::changePassphrase()
{
    const VaultRekey check;
    PassphraseDialog dialog(
        PassphraseDialog::ChangePassphrase,
        [&check](const QString &given) { return check.verify(given); }, window);
    if (UserPrompt::exec(&dialog) != QDialog::Accepted)
        return;
    rekey(KeyKind::Passphrase, dialog.currentPassphrase(), KeyKind::Passphrase,
          dialog.newPassphrase());
}

void PassphraseCommands::removePassphrase()
{
    if (!UserPrompt::questionDefaultNo(window, QStringLiteral("取消主密码"),
                                       QStringLiteral("取消后，保险箱只用程序自带的公开密钥加密，"
                                                      "任何人都能打开。是否取消主密码？")))
        return;
    const VaultRekey check;
    PassphraseDialog dialog(
        PassphraseDialog::RemovePassphrase,
        [&check](const QString &given) { return check.verify(given); }, window);
    if (UserPrompt::exec(&dialog) != QDialog::Accepted)
        return;
    rekey(KeyKind::Passphrase, dialog.currentPassphrase(), KeyKind::SettingKey,
          Settings::defaultArchiveKey());
}

// The stores would open the replaced files with the old key: they close first, with the lists
// that hold them.
void PassphraseCommands::rekey(KeyKind oldKind, const QString &oldKey, KeyKind newKind,
                               const QString &newKey)
{
    if (window)
        window->clearLists();
    catalogue.forgetKey();
    VaultRekey job;
    const VaultRekey::Outcome outcome = runWithProgress([&](const VaultRekey::Progress &progress) {
        return job.run(oldKind, oldKey, newKind, newKey, progress);
    });
    // A job that failed part-way stays pending: most archives are under the new key already.
    const bool started = outcome.finished || job.isPending();
    catalogue.setKey(started ? newKey : oldKey);
    report(outcome, oldKind, newKind);
    if (!window)
        return;
    window->showPassphraseActions(Settings::masterPassphraseSet());
    window->fillArchiveList(true);
}

bool PassphraseCommands::finishPendingJob()
{
    VaultRekey job;
    const KeyKind oldKind = job.oldKind();
    const KeyKind newKind = job.newKind();
    QString oldKey;
    QString newKey;
    if (!job.archivesDone() &&
        !keyOf(
            oldKind, [&job](const QString &given) { return job.verifyOld(given); },
            QStringLiteral("上次更改主密码没有完成。请输入更改前的主密码："), oldKey))
        return false;
    if (!keyOf(
            newKind, [&job](const QString &given) { return job.verifyNew(given); },
            QStringLiteral("上次更改主密码没有完成。请输入新的主密码："), newKey))
        return false;
    const VaultRekey::Outcome outcome = runWithProgress(
        [&](const VaultRekey::Progress &progress) { return job.resume(oldKey, newKey, progress); });
    catalogue.setKey(newKey);
    report(outcome, oldKind, newKind);
    return true;
}

VaultRekey::Outcome PassphraseCommands::runWithProgress(
    const std::function<VaultRekey::Outcome(const VaultRekey::Progress &)> &job)
{
    return RekeyProgressDialog::run(window, job);
}

// The setting's key needs no asking.
bool PassphraseCommands::keyOf(KeyKind kind, const Verifier &verifier, const QString &message,
                               QString &key)
{
    if (kind == KeyKind::SettingKey) {
        key = Settings::defaultArchiveKey();
        return true;
    }
    return UnlockDialog::ask(verifier, message, key);
}

void PassphraseCommands::report(const VaultRekey::Outcome &outcome, KeyKind oldKind,
                                KeyKind newKind)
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
    if (outcome.finished)
        UserPrompt::information(window, title, nowInForce(oldKind, newKind));
}

QString PassphraseCommands::nowInForce(KeyKind oldKind, KeyKind newKind)
{
    if (newKind == KeyKind::SettingKey)
        return QStringLiteral(
            "主密码已取消。保险箱现在只用程序自带的公开密钥加密，任何人都能打开。");
    if (oldKind == KeyKind::SettingKey)
        return QStringLiteral(
            "主密码已设置。保险箱现在用主密码加密，启动和锁定后须输入主密码才能打开。");
    return QStringLiteral("主密码已更改。保险箱现在用新的主密码加密，原来的主密码不再有效。");
}
