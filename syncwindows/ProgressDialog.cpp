/*
 * Passes values and texts straight to the widgets of the form; the progress bar itself holds the
 * state that the relative steps build on.
 */
#include "ProgressDialog.h"
#include "ui_ProgressDialog.h"

ProgressDialog::ProgressDialog(QWidget *parent) : QDialog(parent), ui(new Ui::ProgressDialog)
{
    ui->setupUi(this);
}

ProgressDialog::~ProgressDialog()
{
    delete ui;
}

void ProgressDialog::updateProgress(int pos)
{
    ui->progressBar->setValue(pos);
}

void ProgressDialog::setMax(int max)
{
    ui->progressBar->setMaximum(max);
}

void ProgressDialog::progressOne()
{
    ui->progressBar->setValue(ui->progressBar->value() + 1);
}

void ProgressDialog::setInfo(QString info)
{
    ui->lbInfo->setText(info);
}

void ProgressDialog::setTitle(QString name)
{
    setWindowTitle(name);
}

void ProgressDialog::progressSum(int progress)
{
    // Integer division drops the part below a hundred: at 130, a progress of 45 gives 100 + 45 =
    // 145.
    ui->progressBar->setValue(ui->progressBar->value() / 100 * 100 + progress);
}

int ProgressDialog::getMax()
{
    return ui->progressBar->maximum();
}
