#include "NewArchiveDialog.h"

#include "ArchiveFormat.h"
#include "CommonUtils.h"
#include "UserPrompt.h"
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

// On failure nothing of the new file is left and the form stays open, so the user can try
// again once there is room or access.
void NewArchiveDialog::createNewDatabase()
{
    const QString fileName = CommonUtils::newArchiveFileName();
    const QString path = CommonUtils::vaultFolderPath() + QLatin1Char('/') + fileName;
    if (!ArchiveFormat::create(path, m_key, archiveName(), typeName())) {
        UserPrompt::critical(this, QStringLiteral("添加文件夹"),
                             QStringLiteral("无法创建文件夹，请检查磁盘空间和写入权限。"));
        return;
    }
    m_createdFile = fileName;
    accept();
}
