#include "UnlockDialog.h"

#include "ui_UnlockDialog.h"

#include "UserPrompt.h"

#include <utility>

UnlockDialog::UnlockDialog(Verifier verifier, QWidget *parent)
    : QDialog(parent), ui(new Ui::UnlockDialog), m_verifier(std::move(verifier))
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

QString UnlockDialog::passphrase() const
{
    return m_passphrase;
}

void UnlockDialog::tryUnlock()
{
    const QString typed = ui->edPassphrase->text();
    if (!m_verifier(typed)) {
        ui->lbError->setText(QStringLiteral("主密码不正确，请重试"));
        ui->edPassphrase->clear();
        ui->edPassphrase->setFocus();
        return;
    }
    m_passphrase = typed;
    accept();
}

bool UnlockDialog::ask(const Verifier &verifier, const QString &message, QString &passphrase)
{
    UnlockDialog dialog(verifier);
    if (!message.isEmpty())
        dialog.setMessage(message);
    if (UserPrompt::exec(&dialog) != QDialog::Accepted)
        return false;
    passphrase = dialog.passphrase();
    return true;
}
