#include "PassphraseDialog.h"

#include "BackgroundCall.h"
#include "PasswordGenerator.h"
#include "ui_PassphraseDialog.h"

#include <QApplication>
#include <utility>

namespace {
QString strengthWord(double bits)
{
    if (bits < 40)
        return QStringLiteral("弱");
    if (bits < 70)
        return QStringLiteral("中");
    return QStringLiteral("强");
}
} // namespace

PassphraseDialog::PassphraseDialog(Mode mode, Verifier verifier, QWidget *parent)
    : QDialog(parent), ui(new Ui::PassphraseDialog), m_mode(mode), m_verifier(std::move(verifier))
{
    ui->setupUi(this);
    const bool changing = mode == ChangePassphrase;
    setWindowTitle(changing ? QStringLiteral("更改主密码") : QStringLiteral("设置主密码"));
    ui->lbCurrent->setVisible(changing);
    ui->edCurrent->setVisible(changing);
    ui->lbRemoveHint->setVisible(changing);
    (changing ? ui->edCurrent : ui->edNew)->setFocus();
    for (QLineEdit *field : {ui->edCurrent, ui->edNew, ui->edRepeat})
        connect(field, &QLineEdit::textChanged, this, &PassphraseDialog::updateState);
    connect(ui->edNew, &QLineEdit::textChanged, this, &PassphraseDialog::showStrength);
    connect(ui->pbOK, &QPushButton::clicked, this, &PassphraseDialog::confirm);
    connect(ui->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
    updateState();
}

PassphraseDialog::~PassphraseDialog()
{
    delete ui;
}

QString PassphraseDialog::currentPassphrase() const
{
    return m_mode == ChangePassphrase ? ui->edCurrent->text() : QString();
}

QString PassphraseDialog::newPassphrase() const
{
    return ui->edNew->text();
}

// A mismatch is named only once the second field holds something, not while it is still being
// filled in.
void PassphraseDialog::updateState()
{
    const bool mismatch =
        !ui->edRepeat->text().isEmpty() && ui->edRepeat->text() != newPassphrase();
    ui->lbError->setText(mismatch ? QStringLiteral("两次输入的主密码不一致") : QString());
    ui->pbOK->setEnabled(isComplete());
}

void PassphraseDialog::showStrength()
{
    if (newPassphrase().isEmpty()) {
        ui->lbStrength->clear();
        return;
    }
    const double bits = PasswordGenerator::strengthBitsOf(newPassphrase());
    ui->lbStrength->setText(
        QStringLiteral("强度：%1（约 %2 位）").arg(strengthWord(bits)).arg(qRound(bits)));
}

// A passphrase set is never empty, so changing it needs the current one.
bool PassphraseDialog::isComplete() const
{
    if (ui->edRepeat->text() != newPassphrase())
        return false;
    if (m_mode == SetPassphrase)
        return !newPassphrase().isEmpty();
    return !currentPassphrase().isEmpty();
}

void PassphraseDialog::reject()
{
    if (!m_working)
        QDialog::reject();
}

void PassphraseDialog::confirm()
{
    if (m_mode == ChangePassphrase && m_verifier && !currentIsRight()) {
        ui->edCurrent->clear(); // clears the message too, so it is set afterwards
        ui->lbError->setText(QStringLiteral("当前主密码不正确"));
        ui->edCurrent->setFocus();
        return;
    }
    accept();
}

// The dialog takes no input meanwhile, and the busy cursor says why. A program told to quit
// meanwhile takes nothing as right.
bool PassphraseDialog::currentIsRight()
{
    const QString current = currentPassphrase();
    bool right = false;
    m_working = true;
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const bool carriedOn =
        BackgroundCall::run([this, &current, &right] { right = m_verifier(current); });
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    m_working = false;
    return carriedOn && right;
}
