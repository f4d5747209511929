#include "CheckupDialog.h"
#include "ui_CheckupDialog.h"

#include "ArchiveView.h"
#include "ItemStore.h"
#include "PasswordViewDialog.h"
#include "UserPrompt.h"
#include "VaultCatalogue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QIcon>
#include <QPointer>
#include <QTableWidgetItem>

CheckupDialog::CheckupDialog(ArchiveView &view, ClipboardGuard &clipboardGuard, QWidget *parent)
    : QDialog(parent), ui(new Ui::CheckupDialog), view(view), clipboardGuard(clipboardGuard)
{
    ui->setupUi(this);
    connect(ui->twFindings, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { openFinding(row); });
}

CheckupDialog::~CheckupDialog()
{
    delete ui;
}

// Events get through after each archive, so the window stays responsive over a large vault;
// a lock meanwhile takes the key, and the run stops.
bool CheckupDialog::refresh()
{
    const QPointer<CheckupDialog> alive(this);
    VaultCatalogue &catalogue = view.catalogue();
    const bool done = checkup.run(catalogue, QDateTime::currentDateTime(), [&](int, int) {
        QCoreApplication::processEvents();
        return alive && !catalogue.key().isEmpty();
    });
    if (alive)
        showFindings();
    return done;
}

void CheckupDialog::showFindings()
{
    ui->lbSummary->setText(checkup.summary());
    ui->twFindings->setRowCount(checkup.findings.size());
    for (int row = 0; row < checkup.findings.size(); ++row) {
        const PasswordCheckup::Finding &finding = checkup.findings[row];
        // Table items never show their text as rich text.
        ui->twFindings->setItem(row, 0, new QTableWidgetItem(finding.archiveName));
        ui->twFindings->setItem(row, 1, new QTableWidgetItem(finding.title));
        ui->twFindings->setItem(row, 2,
                                new QTableWidgetItem(PasswordCheckup::reasonText(finding.reasons)));
    }
    ui->twFindings->resizeColumnsToContents();
}

void CheckupDialog::openFinding(int row)
{
    if (row < 0 || row >= checkup.findings.size())
        return;
    const PasswordCheckup::Finding finding = checkup.findings[row];
    std::shared_ptr<ItemStore> store = view.catalogue().store(finding.archiveFile);
    const std::optional<ItemRecord> record = store->record(finding.itemId);
    if (!record)
        return;
    PasswordViewDialog editor(store, false, clipboardGuard, this);
    editor.setEntryName(record->name());
    editor.setContent(store->text(record->itemId()));
    editor.setItemId(record->itemId());
    editor.setWindowTitle(record->name() + QStringLiteral(" - ") + finding.archiveName);
    editor.setWindowIcon(QIcon(QStringLiteral(":/image/password.png")));
    editor.setPhoto(record->image());
    // The editor alone holds the store, which it lets go of at a lock.
    store.reset();
    // The main window's rows follow the edit as the catalogue announces it.
    if (UserPrompt::exec(&editor) == QDialog::Accepted)
        refresh();
}

void CheckupDialog::done(int result)
{
    checkup.clear();
    ui->twFindings->setRowCount(0);
    ui->lbSummary->clear();
    QDialog::done(result);
}
