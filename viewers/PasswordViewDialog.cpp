#include "PasswordViewDialog.h"

#include "BoundedImage.h"
#include "ClipboardGuard.h"
#include "ImageViewDialog.h"
#include "ItemStore.h"
#include "PasswordEntry.h"
#include "PasswordGeneratorDialog.h"
#include "UserPrompt.h"
#include "ui_PasswordViewDialog.h"

#include <QFileInfo>
#include <QImage>
#include <QPixmap>

namespace {
const QSize photoPanelBox(380, 200);
// Attached photos are stored as thumbnails that fit a square of this side.
const int photoSide = 600;
// The field's width in its widest character: room for a generated password of the default
// length, whose characters are mostly narrower, without making the dialog wider than it need be.
const int shownPasswordLength = 16;

QString nameSuffix()
{
    return QLatin1Char('.') + PasswordEntry::suffix;
}
} // namespace

PasswordViewDialog::PasswordViewDialog(std::shared_ptr<ItemStore> store, bool isNew,
                                       ClipboardGuard &clipboardGuard, QWidget *parent)
    : ViewerDialog(std::move(store), parent), ui(new Ui::PasswordViewDialog),
      clipboardGuard(clipboardGuard), m_isNew(isNew)
{
    ui->setupUi(this);
    ui->linePass->setClipboardGuard(clipboardGuard);
    // Room for a long generated password in the clear.
    ui->linePass->setMinimumWidth(ui->linePass->fontMetrics().horizontalAdvance(QLatin1Char('W')) *
                                  shownPasswordLength);
    // A layout short of room gives buttons no more than their minimum height, which would cut
    // off the texts under their icons.
    for (QToolButton *button : ui->frame->findChildren<QToolButton *>())
        button->setMinimumHeight(qMax(button->minimumHeight(), button->sizeHint().height()));
    connect(ui->tbCancel, &QToolButton::clicked, this, &QDialog::reject);
    connect(ui->tbOK, &QToolButton::clicked, this, &PasswordViewDialog::doFinished);
    connect(ui->tbPic, &QToolButton::clicked, this, &PasswordViewDialog::addNewPic);
    connect(ui->tbDelPic, &QToolButton::clicked, this, &PasswordViewDialog::delPic);
    connect(ui->cbShowPass, &QCheckBox::toggled, this, [this](bool shown) {
        ui->linePass->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    connect(ui->tbCopyPass, &QToolButton::clicked, this, &PasswordViewDialog::copyPassword);
    connect(ui->tbGenerate, &QToolButton::clicked, this, &PasswordViewDialog::generatePassword);
    connect(ui->linePass, &QLineEdit::textChanged, this,
            [this](const QString &password) { ui->tbCopyPass->setEnabled(!password.isEmpty()); });
    m_storedContent = currentContent();
}

PasswordViewDialog::~PasswordViewDialog()
{
    delete ui;
}

void PasswordViewDialog::setEntryName(const QString &name)
{
    // Only the suffix the store adds goes; ".pass" inside the title is the user's.
    m_storedTitle = name.endsWith(nameSuffix()) ? name.chopped(nameSuffix().size()) : name;
    ui->linetitle->setText(m_storedTitle);
    // A new entry's proposed title is there to be typed over.
    if (m_isNew) {
        ui->linetitle->selectAll();
        ui->linetitle->setFocus();
    }
}

QString PasswordViewDialog::entryName() const
{
    return ui->linetitle->text() + nameSuffix();
}

void PasswordViewDialog::setContent(const QString &content)
{
    const PasswordEntry entry = PasswordEntry::fromContent(content);
    ui->linePass->setText(entry.password);
    ui->edInfo->setPlainText(entry.description);
    m_storedContent = currentContent();
}

void PasswordViewDialog::setItemId(int id)
{
    m_itemId = id;
}

int PasswordViewDialog::itemId() const
{
    return m_itemId;
}

void PasswordViewDialog::setPhoto(const QString &base64)
{
    m_storedPhoto = base64;
    showPhoto(base64);
}

void PasswordViewDialog::showPhoto(const QString &base64)
{
    m_photo = base64;
    ui->tbPic->setText(QStringLiteral("附加照片"));
    if (m_photo.isEmpty()) {
        ui->lbPic->setPixmap(QPixmap());
        return;
    }
    ui->tbPic->setText(QStringLiteral("查看照片"));
    const QImage image =
        BoundedImage::fromData(QByteArray::fromBase64(m_photo.toUtf8()), photoPanelBox);
    if (!image.isNull())
        ui->lbPic->setPixmap(QPixmap::fromImage(image).scaled(photoPanelBox, Qt::KeepAspectRatio,
                                                              Qt::FastTransformation));
}

QString PasswordViewDialog::photo() const
{
    return m_photo;
}

void PasswordViewDialog::doFinished()
{
    if (!UserPrompt::question(this, QStringLiteral("密码"),
                              QStringLiteral("是否要将密码内容保存到保险箱中？"),
                              UserPrompt::ButtonsOnly))
        return;
    if (m_isNew)
        storeNew(currentContent(), entryName());
    else
        rewrite(currentContent(), entryName());
}

QString PasswordViewDialog::currentContent() const
{
    return PasswordEntry{ui->linePass->text(), ui->edInfo->toPlainText()}.toContent();
}

void PasswordViewDialog::reject()
{
    if (!hasChanges() || UserPrompt::discardChanges(this, windowTitle()))
        QDialog::reject();
}

bool PasswordViewDialog::hasChanges() const
{
    return ui->linetitle->text() != m_storedTitle || currentContent() != m_storedContent ||
           m_photo != m_storedPhoto;
}

void PasswordViewDialog::forgetContent()
{
    setEntryName(QString());
    setContent(QString());
    setPhoto(QString());
}

void PasswordViewDialog::storeNew(const QString &content, const QString &name)
{
    const std::optional<ItemRecord> added = store()->addText(content, name, m_photo);
    if (!added) {
        UserPrompt::critical(this, QStringLiteral("添加密码"), QStringLiteral("密码添加失败！"));
        return;
    }
    m_itemId = added->itemId();
    UserPrompt::information(this, QStringLiteral("添加密码"), QStringLiteral("密码添加成功！"));
    accept();
}

// A refused rewrite keeps the editor open with the entry, so nothing typed is lost.
void PasswordViewDialog::rewrite(const QString &content, const QString &name)
{
    if (!store()->rewriteEntry(m_itemId, name, m_photo, content)) {
        UserPrompt::critical(this, QStringLiteral("密码"), QStringLiteral("密码保存失败！"));
        return;
    }
    accept();
}

void PasswordViewDialog::addNewPic()
{
    if (m_photo.isEmpty())
        attachPhotoFromFile();
    else
        viewPhoto();
}

void PasswordViewDialog::viewPhoto()
{
    ImageViewDialog viewer(sharedStore(), this);
    viewer.setFileName(ui->linetitle->text());
    viewer.setWindowTitle(ui->linetitle->text());
    viewer.setWindowIcon(QIcon(QStringLiteral(":/image/photo.png")));
    viewer.setPhotoMode(true);
    viewer.showImageData(m_photo);
    UserPrompt::exec(&viewer);
}

void PasswordViewDialog::attachPhotoFromFile()
{
    const QString chosen = UserPrompt::openFileName(
        this, QStringLiteral("打开文件..."),
        QStringLiteral("图片文件 (*.jpg *.jpeg *.png *.bmp *.gif *.tiff)"));
    if (!chosen.isEmpty() && QFileInfo::exists(chosen))
        showPhoto(BoundedImage::thumbnailBase64(chosen, photoSide));
}

void PasswordViewDialog::delPic()
{
    if (m_photo.isEmpty() || !UserPrompt::question(this, QStringLiteral("密码"),
                                                   QStringLiteral("是否要将附加的照片删除？")))
        return;
    showPhoto(QString());
}

void PasswordViewDialog::copyPassword()
{
    clipboardGuard.copySecret(ui->linePass->text());
}

// The generated password replaces the field's text only; it is stored with "保存".
void PasswordViewDialog::generatePassword()
{
    PasswordGeneratorDialog generator(clipboardGuard, this);
    if (UserPrompt::exec(&generator) == QDialog::Accepted)
        ui->linePass->setText(generator.password());
}
