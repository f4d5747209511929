/*
 * Draws a random password, of characters or of words, shows it with its strength and hands it to
 * whoever opened the dialog. A change of option leads to regenerate(), which picks one of the two
 * draws by the radio button; both end in offer(), which fills the field, the strength label and
 * the button states. The line edit is the only place the password is kept: password() reads it,
 * the copy button copies it, and done() empties it unless the dialog was accepted.
 */
#include "PasswordGeneratorDialog.h"
#include "ui_PasswordGeneratorDialog.h"

#include "ClipboardGuard.h"
#include "PasswordStrength.h"

PasswordGeneratorDialog::PasswordGeneratorDialog(ClipboardGuard &clipboardGuard, QWidget *parent,
                                                 const QString &wordListPath)
    : QDialog(parent), ui(new Ui::PasswordGeneratorDialog), m_wordListPath(wordListPath)
{
    ui->setupUi(this);
    ui->linePassword->setClipboardGuard(clipboardGuard);
    connect(ui->tbOK, &QToolButton::clicked, this, &QDialog::accept);
    connect(ui->tbCancel, &QToolButton::clicked, this, &QDialog::reject);
    connect(ui->tbRegenerate, &QToolButton::clicked, this, &PasswordGeneratorDialog::regenerate);
    // The password is read at the click, so the copy is of the one shown then, not of one drawn
    // earlier.
    connect(ui->tbCopy, &QToolButton::clicked, this,
            [this, guard = &clipboardGuard] { guard->copySecret(password()); });
    for (QSpinBox *count : {ui->spinLength, ui->spinWords})
        connect(count, QOverload<int>::of(&QSpinBox::valueChanged), this,
                &PasswordGeneratorDialog::regenerate);
    for (QCheckBox *option :
         {ui->cbUpper, ui->cbLower, ui->cbDigits, ui->cbSymbols, ui->cbNoLookAlikes})
        connect(option, &QCheckBox::toggled, this, &PasswordGeneratorDialog::regenerate);
    // toggled() fires when the button goes on and when it goes off, so this one connection covers
    // switching in both directions.
    connect(ui->rbWords, &QRadioButton::toggled, this, &PasswordGeneratorDialog::showChosenKind);
    // No signal has fired yet, so this first call matches the visible options to the form's
    // initial choice and draws the first password.
    showChosenKind();
}

PasswordGeneratorDialog::~PasswordGeneratorDialog()
{
    delete ui;
}

// accept() and reject() both end here, which makes it the one place to clear the field. An
// accepted password has to stay, because the caller reads password() after the dialog has closed.
void PasswordGeneratorDialog::done(int result)
{
    if (result != QDialog::Accepted)
        ui->linePassword->setText(QString());
    QDialog::done(result);
}

QString PasswordGeneratorDialog::password() const
{
    return ui->linePassword->text();
}

// Each flag is set or cleared from its box, so the defaults of the classes in Options have no
// effect here. With no box checked the set of classes is empty, and drawCharacters() deals with
// the empty password that follows.
PasswordGenerator::Options PasswordGeneratorDialog::chosenOptions() const
{
    PasswordGenerator::Options options;
    options.length = ui->spinLength->value();
    options.classes.setFlag(PasswordGenerator::Upper, ui->cbUpper->isChecked());
    options.classes.setFlag(PasswordGenerator::Lower, ui->cbLower->isChecked());
    options.classes.setFlag(PasswordGenerator::Digits, ui->cbDigits->isChecked());
    options.classes.setFlag(PasswordGenerator::Symbols, ui->cbSymbols->isChecked());
    options.avoidLookAlikes = ui->cbNoLookAlikes->isChecked();
    return options;
}

void PasswordGeneratorDialog::showChosenKind()
{
    const bool words = ui->rbWords->isChecked();
    ui->frameWords->setVisible(words);
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QWidget *characterOption :
         {static_cast<QWidget *>(ui->frameLength), static_cast<QWidget *>(ui->groupClasses)})
        characterOption->setVisible(!words);
    // The password still shown is of the other kind, so a new one replaces it.
    regenerate();
}

void PasswordGeneratorDialog::regenerate()
{
    if (ui->rbWords->isChecked())
        drawWords();
    else
        drawCharacters();
}

// Characters drawn at random may still fall into a pattern, so they are rated as typed.
void PasswordGeneratorDialog::drawCharacters()
{
    const QString password = PasswordGenerator::generate(chosenOptions());
    offer(password, password.isEmpty()
                        ? QStringLiteral("请至少选择一种字符")
                        : QStringLiteral("强度：") + PasswordStrength::of(password).text());
}

// Words are rated by how they were drawn: a list of common words fools an estimate that knows
// them into rating them far below what guessing them takes.
void PasswordGeneratorDialog::drawWords()
{
    // The list is built once and kept for as long as the dialog lives, so further draws do not
    // build it again. That holds for a list with a problem too: its message comes back with each
    // draw.
    if (!m_words)
        m_words.emplace(m_wordListPath);
    const int count = ui->spinWords->value();
    // The strength below is worked out from the list and the count alone; the words that happened
    // to be drawn play no part in it.
    const QString password = PasswordGenerator::generateWords(*m_words, count);
    offer(password,
          password.isEmpty()
              ? m_words->problem()
              : QStringLiteral("强度：") +
                    PasswordStrength(PasswordGenerator::wordStrengthBits(*m_words, count)).text());
}

// An empty password means that nothing could be drawn. The second text is then the reason instead
// of the strength, and the buttons that would hand on or copy the password are disabled until a
// later draw succeeds.
void PasswordGeneratorDialog::offer(const QString &password, const QString &strengthOrProblem)
{
    ui->linePassword->setText(password);
    ui->tbOK->setEnabled(!password.isEmpty());
    ui->tbCopy->setEnabled(!password.isEmpty());
    ui->lbStrength->setText(strengthOrProblem);
}
