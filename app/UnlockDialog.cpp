#include "UnlockDialog.h"

#include "ui_UnlockDialog.h"

#include "UserPrompt.h"

#include <QKeyEvent>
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

void UnlockDialog::setChangesWaiting(bool waiting)
{
    m_changesWaiting = waiting;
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

void UnlockDialog::reject()
{
    if (m_changesWaiting &&
        !UserPrompt::questionDefaultNo(this, QStringLiteral("退出"),
                                       QStringLiteral("有未保存的修改，退出将丢失。是否退出？")))
        return;
    QDialog::reject();
}

void UnlockDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel))
        return;
    QDialog::keyPressEvent(event);
}

bool UnlockDialog::ask(const Verifier &verifier, const QString &message, QString &passphrase,
                       bool changesWaiting)
{
    UnlockDialog dialog(verifier);
    if (!message.isEmpty())
        dialog.setMessage(message);
    dialog.setChangesWaiting(changesWaiting);
    if (UserPrompt::exec(&dialog) != QDialog::Accepted)
        return false;
    passphrase = dialog.passphrase();
    return true;
}
