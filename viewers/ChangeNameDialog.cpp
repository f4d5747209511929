/*
 * Offers a text for editing in a modal-style dialog whose two buttons only set the accepted or
 * rejected result.
 */
#include "ChangeNameDialog.h"

#include "ui_ChangeNameDialog.h"

ChangeNameDialog::ChangeNameDialog(const QString &text, QWidget *parent)
    : QDialog(parent), ui(new Ui::ChangeNameDialog)
{
    ui->setupUi(this);
    ui->lineEdit->setText(text);
    connect(ui->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->pbOK, &QPushButton::clicked, this, &QDialog::accept);
}

ChangeNameDialog::~ChangeNameDialog()
{
    delete ui;
}

// Reads the live widget, so edits are returned even after a cancel.
QString ChangeNameDialog::text() const
{
    return ui->lineEdit->text();
}
