/*
 * Checks a typed passphrase and accepts only once the unlocker yields a key that is not empty.
 * tryUnlock() shuts the inputs through setWorking(), runs the unlocker through BackgroundCall and
 * opens them again; then it stores the key, reports the failure for another try, or rejects when
 * the call was not carried on.
 */
#include "UnlockDialog.h"

#include "ui_UnlockDialog.h"

#include "BackgroundCall.h"
#include "UserPrompt.h"

#include <QKeyEvent>
#include <initializer_list>
#include <utility>

UnlockDialog::UnlockDialog(Unlocker unlocker, QWidget *parent)
    : QDialog(parent), ui(new Ui::UnlockDialog), m_unlocker(std::move(unlocker))
{
    ui->setupUi(this);
    connect(ui->pbUnlock, &QPushButton::clicked, this, &UnlockDialog::tryUnlock);
    connect(ui->pbQuit, &QPushButton::clicked, this, &QDialog::reject);
    setWorking(false);
    ui->edPassphrase->setFocus();
}

UnlockDialog::~UnlockDialog()
{
    delete ui;
}

void UnlockDialog::setMessage(const QString &text)
{
    ui->lbMessage->setText(text.isEmpty() ? QStringLiteral("请输入主密码") : text);
}

void UnlockDialog::setChangesWaiting(bool waiting)
{
    m_changesWaiting = waiting;
}

ArchiveKey UnlockDialog::key() const
{
    return m_key;
}

void UnlockDialog::tryUnlock()
{
    const QString typed = ui->edPassphrase->text();
    ArchiveKey key;
    setWorking(true);
    const bool carriedOn = BackgroundCall::run([this, &typed, &key] { key = m_unlocker(typed); });
    // Has to come before the focus call below, since a disabled field cannot take the focus.
    setWorking(false);
    // The program is quitting already: no question about changes that wait.
    if (!carriedOn) {
        // Calls the base version directly, which passes over the question in this class's own
        // reject().
        QDialog::reject();
        return;
    }
    if (key.isEmpty()) {
        ui->lbError->setText(QStringLiteral("主密码不正确，请重试"));
        ui->edPassphrase->clear();
        ui->edPassphrase->setFocus();
        return;
    }
    // Set nowhere else, so a rejected dialog leaves key() empty.
    m_key = key;
    accept();
}

void UnlockDialog::reject()
{
    if (m_working)
        return;
    if (m_changesWaiting &&
        !UserPrompt::questionDefaultNo(this, QStringLiteral("退出"),
                                       QStringLiteral("有未保存的修改，退出将丢失。是否退出？")))
        return;
    QDialog::reject();
}

void UnlockDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog would answer this key with reject(); returning first prevents that.
    if (event->matches(QKeySequence::Cancel))
        return;
    QDialog::keyPressEvent(event);
}

void UnlockDialog::setWorking(bool working)
{
    m_working = working;
    ui->lbWorking->setVisible(working);
    ui->pbWorking->setVisible(working);
    for (QWidget *input :
         std::initializer_list<QWidget *>{ui->edPassphrase, ui->pbUnlock, ui->pbQuit})
        input->setEnabled(!working);
    // Cleared only when a check starts, so the message of a failed try stays until the next one.
    if (working)
        ui->lbError->clear();
}

bool UnlockDialog::ask(const Unlocker &unlocker, const QString &message, ArchiveKey &key)
{
    UnlockDialog dialog(unlocker);
    dialog.setMessage(message);
    if (UserPrompt::exec(&dialog) != QDialog::Accepted)
        return false;
    key = dialog.key();
    return true;
}
