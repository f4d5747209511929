#include "PasswordGeneratorDialog.h"
#include "ui_PasswordGeneratorDialog.h"

#include "ClipboardGuard.h"

#include <QtMath>

PasswordGeneratorDialog::PasswordGeneratorDialog(ClipboardGuard &clipboardGuard, QWidget *parent)
    : QDialog(parent), ui(new Ui::PasswordGeneratorDialog)
{
    ui->setupUi(this);
    ui->linePassword->setClipboardGuard(clipboardGuard);
    connect(ui->tbOK, &QToolButton::clicked, this, &QDialog::accept);
    connect(ui->tbCancel, &QToolButton::clicked, this, &QDialog::reject);
    connect(ui->tbRegenerate, &QToolButton::clicked, this, &PasswordGeneratorDialog::regenerate);
    connect(ui->tbCopy, &QToolButton::clicked, this,
            [this, guard = &clipboardGuard] { guard->copySecret(password()); });
    connect(ui->spinLength, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &PasswordGeneratorDialog::regenerate);
    for (QCheckBox *option :
         {ui->cbUpper, ui->cbLower, ui->cbDigits, ui->cbSymbols, ui->cbNoLookAlikes})
        connect(option, &QCheckBox::toggled, this, &PasswordGeneratorDialog::regenerate);
    regenerate();
}

PasswordGeneratorDialog::~PasswordGeneratorDialog()
{
    delete ui;
}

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

void PasswordGeneratorDialog::regenerate()
{
    const PasswordGenerator::Options options = chosenOptions();
    const QString password = PasswordGenerator::generate(options);
    ui->linePassword->setText(password);
    ui->tbOK->setEnabled(!password.isEmpty());
    ui->tbCopy->setEnabled(!password.isEmpty());
    ui->lbStrength->setText(password.isEmpty()
                                ? QStringLiteral("请至少选择一种字符")
                                : QStringLiteral("强度：%1 位")
                                      .arg(qFloor(PasswordGenerator::strengthBitsOf(password))));
}
