#include "NewArchiveDialog.h"

#include "ArchiveFormat.h"
#include "CommonUtils.h"
#include "ui_NewArchiveDialog.h"

NewArchiveDialog::NewArchiveDialog(QWidget *parent) : QDialog(parent), ui(new Ui::NewArchiveDialog)
{
    ui->setupUi(this);
    connect(ui->pbOK, &QPushButton::clicked, this, &NewArchiveDialog::createNewDatabase);
    connect(ui->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

NewArchiveDialog::~NewArchiveDialog()
{
    delete ui;
}

void NewArchiveDialog::setKey(const QString &key)
{
    m_key = key;
}

QString NewArchiveDialog::archiveName() const
{
    return ui->edArchiveName->text();
}

QString NewArchiveDialog::typeName() const
{
    // Same order as the archive kind codes.
    const QRadioButton *const buttons[] = {ui->rbPass, ui->rbDocument, ui->rbPhoto, ui->rbSound,
                                           ui->rbOther};
    int kind = 0;
    while (kind < 4 && !buttons[kind]->isChecked())
        ++kind;
    return CommonUtils::archiveKindWord(kind);
}

QString NewArchiveDialog::createdFile() const
{
    return m_createdFile;
}

void NewArchiveDialog::createNewDatabase()
{
    m_createdFile = CommonUtils::newArchiveFileName();
    const QString path = CommonUtils::vaultFolderPath() + QLatin1Char('/') + m_createdFile;
    if (!ArchiveFormat::create(path, m_key, archiveName(), typeName()))
        return;
    accept();
}
