/*
 * A dialog with a title, a line of text and a looping picture, whose window flags and key handling
 * keep the user from closing it.
 */
#include "WaitingDialog.h"

#include "ui_WaitingDialog.h"

#include <QKeyEvent>
#include <QMovie>

WaitingDialog::WaitingDialog(QWidget *parent) : QDialog(parent), ui(new Ui::WaitingDialog)
{
    ui->setupUi(this);
    // CustomizeWindowHint drops the default title bar buttons, so only those named here appear.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    auto *movie = new QMovie(QStringLiteral(":/image/wait.gif"), QByteArray(), this);
    ui->lbPic->setMovie(movie);
    movie->start();
}

WaitingDialog::~WaitingDialog()
{
    delete ui;
}

void WaitingDialog::setTitle(const QString &text)
{
    setWindowTitle(text);
}

void WaitingDialog::setText(const QString &text)
{
    ui->lbInfo->setText(text);
}

QString WaitingDialog::text() const
{
    return ui->lbInfo->text();
}

void WaitingDialog::keyPressEvent(QKeyEvent *event)
{
    // Passed on, the key would reach QDialog's handler, which rejects the dialog.
    if (event->key() == Qt::Key_Escape)
        event->accept();
    else
        QDialog::keyPressEvent(event);
}
