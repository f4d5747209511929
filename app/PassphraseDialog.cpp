#include "PassphraseDialog.h"

#include "BackgroundCall.h"
#include "PasswordGenerator.h"
#include "PasswordStrength.h"
#include "UserPrompt.h"
#include "ui_PassphraseDialog.h"

#include <QApplication>
#include <utility>

namespace {
QString titleOf(PassphraseDialog::Mode mode)
{
    switch (mode) {
    case PassphraseDialog::ChangePassphrase:
        return QStringLiteral("更改主密码");
    case PassphraseDialog::RemovePassphrase:
        return QStringLiteral("取消主密码");
    default:
        return QStringLiteral("设置主密码");
    }
}
} // namespace

PassphraseDialog::PassphraseDialog(Mode mode, Verifier verifier, QWidget *parent,
                                   const QString &wordListPath)
    : QDialog(parent), ui(new Ui::PassphraseDialog), m_mode(mode), m_verifier(std::move(verifier)),
      m_wordListPath(wordListPath)
{
    ui->setupUi(this);
    setWindowTitle(titleOf(mode));
    showFieldsOfMode();
    for (QLineEdit *field : {ui->edCurrent, ui->edNew, ui->edRepeat})
        connect(field, &QLineEdit::textChanged, this, &PassphraseDialog::updateState);
    connect(ui->edNew, &QLineEdit::textChanged, this, &PassphraseDialog::showStrength);
    connect(ui->pbOK, &QPushButton::clicked, this, &PassphraseDialog::confirm);
    connect(ui->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->pbWords, &QPushButton::clicked, this, &PassphraseDialog::drawWords);
    updateState();
}

PassphraseDialog::~PassphraseDialog()
{
    delete ui;
}

QString PassphraseDialog::currentPassphrase() const
{
    return m_mode != SetPassphrase ? ui->edCurrent->text() : QString();
}

QString PassphraseDialog::newPassphrase() const
{
    return m_mode != RemovePassphrase ? ui->edNew->text() : QString();
}

void PassphraseDialog::showFieldsOfMode()
{
    const bool asksCurrent = m_mode != SetPassphrase;
    const bool asksNew = m_mode != RemovePassphrase;
    const QList<QWidget *> currentWidgets = {ui->lbCurrent, ui->edCurrent};
    for (QWidget *widget : currentWidgets)
        widget->setVisible(asksCurrent);
    const QList<QWidget *> newWidgets = {ui->lbNew,    ui->edNew,     ui->lbStrength, ui->lbRepeat,
                                         ui->edRepeat, ui->lbWarning, ui->pbWords};
    for (QWidget *widget : newWidgets)
        widget->setVisible(asksNew);
    (asksCurrent ? ui->edCurrent : ui->edNew)->setFocus();
}

// A mismatch is named only once the second field holds something, not while it is still being
// filled in.
void PassphraseDialog::updateState()
{
    const bool mismatch =
        !ui->edRepeat->text().isEmpty() && ui->edRepeat->text() != ui->edNew->text();
    ui->lbError->setText(mismatch ? QStringLiteral("两次输入的主密码不一致") : QString());
    ui->pbOK->setEnabled(isComplete());
}

// A passphrase of drawn words stays shown only while it is what the field holds.
void PassphraseDialog::showStrength()
{
    if (newPassphrase() != m_drawn) {
        m_drawn.clear();
        ui->edNew->setEchoMode(QLineEdit::Password);
    }
    if (newPassphrase().isEmpty()) {
        ui->lbStrength->clear();
        return;
    }
    ui->lbStrength->setText(QStringLiteral("强度：") + strength().text());
}

// Drawn words are rated by how they were drawn, anything typed by the estimate.
PasswordStrength PassphraseDialog::strength() const
{
    if (!m_drawn.isEmpty() && newPassphrase() == m_drawn)
        return PasswordStrength(m_drawnBits);
    return PasswordStrength::of(newPassphrase());
}

void PassphraseDialog::drawWords()
{
    if (!m_words)
        m_words.emplace(m_wordListPath);
    const QString drawn =
        PasswordGenerator::generateWords(*m_words, PasswordGenerator::defaultWords);
    if (drawn.isEmpty()) {
        refuse(m_words->problem(), ui->edNew);
        return;
    }
    m_drawn = drawn;
    m_drawnBits = PasswordGenerator::wordStrengthBits(*m_words, PasswordGenerator::defaultWords);
    ui->edNew->setText(drawn);
    ui->edNew->setEchoMode(QLineEdit::Normal);
    ui->edRepeat->setText(drawn);
}

// A passphrase set is never empty, so changing or removing it needs the current one. Empty new
// fields while changing are let through to "确定", which says why they are refused.
bool PassphraseDialog::isComplete() const
{
    if (ui->edRepeat->text() != ui->edNew->text())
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

// Setting the text, unlike clearing it, leaves nothing in the fields' undo history.
void PassphraseDialog::done(int result)
{
    if (result != QDialog::Accepted) {
        for (QLineEdit *field : {ui->edCurrent, ui->edNew, ui->edRepeat})
            field->setText(QString());
    }
    QDialog::done(result);
}

void PassphraseDialog::confirm()
{
    if (m_mode == ChangePassphrase && newPassphrase().isEmpty()) {
        refuse(QStringLiteral("请输入新主密码。要取消主密码，请使用“取消主密码”。"), ui->edNew);
        return;
    }
    if (m_mode != SetPassphrase && m_verifier && !currentIsRight()) {
        ui->edCurrent->clear(); // clears the message too, so it is set afterwards
        refuse(QStringLiteral("当前主密码不正确"), ui->edCurrent);
        return;
    }
    if (newPassphraseTaken())
        accept();
}

// A weak passphrase is guessed as easily as any weak password: the user confirms it, or
// types another.
bool PassphraseDialog::newPassphraseTaken()
{
    if (m_mode == RemovePassphrase || !strength().isWeak() ||
        UserPrompt::questionDefaultNo(this, windowTitle(),
                                      QStringLiteral("主密码较弱，仍要使用吗？")))
        return true;
    ui->edNew->selectAll();
    ui->edNew->setFocus();
    return false;
}

void PassphraseDialog::refuse(const QString &why, QLineEdit *field)
{
    ui->lbError->setText(why);
    field->setFocus();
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
