#include "UnlockDialog.h"

#include "ui_UnlockDialog.h"

#include "UserPrompt.h"

#include <utility>

UnlockDialog::UnlockDialog(Unlocker unlocker, QWidget *parent)
    : QDialog(parent), ui(new Ui::UnlockDialog), m_unlocker(std::move(unlocker))
{
    ui->setupUi(this);
    connect(ui->pbUnlock, &QPushButton::clicked, this, &UnlockDialog::tryUnlock);
    connect(ui->pbQuit, &QPushButton::clicked, this, &QDialog::reject);
    ui->edPassphrase->setFocus();
}

UnlockDialog::~UnlockDialog()
{
    delete ui;
}

void UnlockDialog::setMessage(const QString &text)
{
    ui->lbMessage->setText(text);
}

ArchiveKey UnlockDialog::key() const
{
    return m_key;
}

void UnlockDialog::tryUnlock()
{
    const ArchiveKey key = m_unlocker(ui->edPassphrase->text());
    if (key.isEmpty()) {
        ui->lbError->setText(QStringLiteral("主密码不正确，请重试"));
        ui->edPassphrase->clear();
        ui->edPassphrase->setFocus();
        return;
    }
    m_key = key;
    accept();
}

bool UnlockDialog::ask(const Unlocker &unlocker, const QString &message, ArchiveKey &key)
{
    UnlockDialog dialog(unlocker);
    if (!message.isEmpty())
        dialog.setMessage(message);
    if (UserPrompt::exec(&dialog) != QDialog::Accepted)
        return false;
    key = dialog.key();
    return true;
}
