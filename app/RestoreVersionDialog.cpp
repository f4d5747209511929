/*
 * Fills a list with versions and ties the restore button to its selection, so the dialog can be
 * accepted by that button only while a row is chosen.
 */
#include "RestoreVersionDialog.h"

#include "ui_RestoreVersionDialog.h"

RestoreVersionDialog::RestoreVersionDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::RestoreVersionDialog)
{
    ui->setupUi(this);
    connect(ui->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->pbRestore, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->listVersions, &QListWidget::itemSelectionChanged, this,
            &RestoreVersionDialog::updateButton);
    updateButton();
}

RestoreVersionDialog::~RestoreVersionDialog()
{
    delete ui;
}

void RestoreVersionDialog::addVersion(const QString &text, bool readable)
{
    auto *row = new QListWidgetItem(text, ui->listVersions);
    // Without flags a row can be neither selected nor enabled. Added as unreadable, readable,
    // readable, the rows leave row 1 chosen: the third finds a choice already made.
    if (!readable)
        row->setFlags(Qt::NoItemFlags);
    else if (chosenRow() < 0)
        ui->listVersions->setCurrentItem(row);
}

int RestoreVersionDialog::chosenRow() const
{
    const QList<QListWidgetItem *> selected = ui->listVersions->selectedItems();
    return selected.isEmpty() ? -1 : ui->listVersions->row(selected.first());
}

void RestoreVersionDialog::updateButton()
{
    ui->pbRestore->setEnabled(chosenRow() >= 0);
}
