/*
 * Turns the form's name and checked kind into a request to the catalogue, and accepts the dialog
 * only when a file name comes back, which the caller can then read from createdFile.
 */
#include "NewArchiveDialog.h"

#include "KindWords.h"
#include "UserPrompt.h"
#include "VaultCatalogue.h"
#include "ui_NewArchiveDialog.h"

#include <utility>

NewArchiveDialog::NewArchiveDialog(VaultCatalogue &catalogue, QWidget *parent)
    : QDialog(parent), ui(new Ui::NewArchiveDialog), catalogue(catalogue)
{
    ui->setupUi(this);
    connect(ui->pbOK, &QPushButton::clicked, this, &NewArchiveDialog::createNewDatabase);
    connect(ui->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

NewArchiveDialog::~NewArchiveDialog()
{
    delete ui;
}

QString NewArchiveDialog::archiveName() const
{
    return ui->edArchiveName->text();
}

QString NewArchiveDialog::typeName() const
{
    const std::pair<const QRadioButton *, ArchiveKind> buttons[] = {
        {ui->rbPass, ArchiveKind::Password},
        {ui->rbDocument, ArchiveKind::Document},
        {ui->rbPhoto, ArchiveKind::Photo},
        {ui->rbSound, ArchiveKind::Sound}};
    // The first checked button decides; with none checked the loop falls through to the word for
    // Other.
    for (const auto &[button, kind] : buttons) {
        if (button->isChecked())
            return KindWords::wordOf(kind);
    }
    return KindWords::wordOf(ArchiveKind::Other);
}

QString NewArchiveDialog::createdFile() const
{
    return m_createdFile;
}

// On failure nothing of the new file is left and the form stays open, so the user can try
// again once there is room or access.
void NewArchiveDialog::createNewDatabase()
{
    // The kind travels as its word and is turned back here, so wordOf and archiveKindOf must agree
    // on each kind.
    const QString fileName =
        catalogue.createArchive(archiveName(), KindWords::archiveKindOf(typeName()));
    if (fileName.isEmpty()) {
        UserPrompt::critical(this, QStringLiteral("添加文件夹"),
                             QStringLiteral("无法创建文件夹，请检查磁盘空间和写入权限。"));
        return;
    }
    // Stored before accept, so the name is there when the dialog's exec returns.
    m_createdFile = fileName;
    accept();
}
