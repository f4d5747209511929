/*
 * Shows an import that was read and lets the user pick where it goes. The constructor fills the
 * widgets once from the entries and the unreadable rows. The caller takes the result of exec, then
 * intoNewArchive(), while the dialog still exists. The import is held by reference, so done() can
 * wipe the caller's own entries.
 */
#include "ImportPreviewDialog.h"
#include "ui_ImportPreviewDialog.h"

#include "PasswordImport.h"

#include <QStringList>
#include <QTableWidgetItem>

namespace {
// One mask for passwords of whatever length, so the preview does not give the length away.
const QString passwordMask = QStringLiteral("••••••");

// setItem() hands the cell to the table, which then owns it.
QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setToolTip(text);
    return item;
}
} // namespace

ImportPreviewDialog::ImportPreviewDialog(PasswordImport &import, const QString &selectedArchive,
                                         QWidget *parent)
    : QDialog(parent), ui(new Ui::ImportPreviewDialog), import(import)
{
    ui->setupUi(this);
    // The entries lack the rows that could not be read: 8 entries and 2 unreadable rows make 10 in
    // all.
    const int total = import.entries.size() + import.unreadable.size();
    ui->lbSummary->setText(QStringLiteral("共 %1 条密码，其中 %2 条无法读取")
                               .arg(total)
                               .arg(import.unreadable.size()));
    ui->lbEncoding->setVisible(import.readAsGb18030);
    showEntries(import);
    showUnreadable(import);
    ui->rbNewArchive->setText(
        QStringLiteral("新文件夹“%1”").arg(newArchiveName(import.formatName)));
    ui->rbSelectedArchive->setEnabled(!selectedArchive.isEmpty());
    ui->rbSelectedArchive->setText(selectedArchive.isEmpty()
                                       ? QStringLiteral("选中的文件夹（没有选中文件夹）")
                                       : QStringLiteral("选中的文件夹“%1”").arg(selectedArchive));
    ui->pbImport->setEnabled(!import.entries.isEmpty());
}

ImportPreviewDialog::~ImportPreviewDialog()
{
    delete ui;
}

QString ImportPreviewDialog::newArchiveName(const QString &source)
{
    return QStringLiteral("从 %1 导入").arg(source);
}

bool ImportPreviewDialog::intoNewArchive() const
{
    return ui->rbNewArchive->isChecked();
}

void ImportPreviewDialog::done(int result)
{
    // accept() and reject() both end here. Accepted entries must survive, as importPasswords()
    // stores them next.
    if (result != QDialog::Accepted) {
        import.wipe();
        ui->twPreview->setRowCount(0);
        ui->edUnreadable->clear();
    }
    QDialog::done(result);
}

// Table items show their text as it is, never as rich text.
void ImportPreviewDialog::showEntries(const PasswordImport &import)
{
    const int rows = qMin(previewRows, import.entries.size());
    ui->twPreview->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const PasswordImport::Entry &entry = import.entries[row];
        ui->twPreview->setItem(row, 0, cell(entry.title));
        ui->twPreview->setItem(row, 1, cell(entry.description.username));
        ui->twPreview->setItem(row, 2, cell(entry.description.url));
        // An empty password gives an empty cell, so it can be told from a masked one.
        ui->twPreview->setItem(
            row, 3, new QTableWidgetItem(entry.password.isEmpty() ? QString() : passwordMask));
    }
    ui->twPreview->resizeColumnsToContents();
}

void ImportPreviewDialog::showUnreadable(const PasswordImport &import)
{
    QStringList lines;
    // The reason goes in last, so a "%1" inside it stays text.
    for (const PasswordImport::Unreadable &row : import.unreadable)
        lines << QStringLiteral("第 %1 行：%2").arg(row.line).arg(row.reason);
    ui->edUnreadable->setPlainText(lines.join(QLatin1Char('\n')));
    ui->lbUnreadable->setVisible(!lines.isEmpty());
    ui->edUnreadable->setVisible(!lines.isEmpty());
}
