/*
 * Edits one password entry, splitting its stored text into fields and putting it together again
 * for saving. setContent() parses the text, the fields hold the user's changes, and
 * currentContent() rebuilds the text from them, both for storing and for telling whether anything
 * changed. The two-step secret and the photo have no editable field, so they live in members that
 * are changed through showTwoStepSecret() and showPhoto(). The setters also record what was
 * loaded, and hasChanges() compares with that. Nothing reaches the store before doFinished(),
 * which adds a new entry or rewrites the existing one.
 */
#include "PasswordViewDialog.h"

#include "BoundedImage.h"
#include "ClipboardGuard.h"
#include "ImageViewDialog.h"
#include "ItemStore.h"
#include "PasswordEntry.h"
#include "PasswordGeneratorDialog.h"
#include "QrCodeReader.h"
#include "TotpSecret.h"
#include "UserPrompt.h"
#include "ui_PasswordViewDialog.h"

#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

namespace {
// The box the photo panel's picture is decoded for and then scaled to fit.
const QSize photoPanelBox(380, 200);
// Attached photos are stored as thumbnails that fit a square of this side.
const int photoSide = 600;
// The field's width in its widest character: room for a generated password of the default
// length, whose characters are mostly narrower, without making the dialog wider than it need be.
const int shownPasswordLength = 16;
// Pictures of QR codes are read at most at this size: a screenshot of a large screen fits.
const QSize qrPictureBox(4096, 4096);
const QString twoStepTitle = QStringLiteral("两步验证");

// Digits in two groups, as authenticator apps show them: "123 456".
QString grouped(const QString &code)
{
    // Rounding up gives the first group the extra digit of an odd length: 6 digits split 3 and 3,
    // 8 split 4 and 4, 7 split 4 and 3.
    const int half = (code.size() + 1) / 2;
    return code.left(half) + QLatin1Char(' ') + code.mid(half);
}

// Used both to strip the suffix for the title and to add it for the item name, so the two stay
// each other's reverse.
QString nameSuffix()
{
    return QLatin1Char('.') + PasswordEntry::suffix;
}
} // namespace

PasswordViewDialog::PasswordViewDialog(std::shared_ptr<ItemStore> store, bool isNew,
                                       ClipboardGuard &clipboardGuard, QWidget *parent)
    : ViewerDialog(std::move(store), parent), ui(new Ui::PasswordViewDialog),
      clipboardGuard(clipboardGuard), m_isNew(isNew), codeTimer(new QTimer(this))
{
    ui->setupUi(this);
    // This already refreshes the two-step row, which uses codeTimer; the timer is therefore
    // created in the initializer list and not further down.
    connectFieldButtons();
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
    // A new entry may never get a setContent(), so the empty form is recorded here. Going through
    // currentContent() makes the later comparison one of like with like, whatever the format
    // writes for empty fields.
    m_storedContent = currentContent();
}

PasswordViewDialog::~PasswordViewDialog()
{
    delete ui;
}

// The title is recorded as it is put in the field, so a freshly set name is no change.
// "mail.pass.pass" shows as "mail.pass", and entryName() turns that back into "mail.pass.pass". A
// name without the suffix is shown whole and gains the suffix when it is saved.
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

// The code stands out; 设置 offers the ways to set the secret up, and to remove it.
void PasswordViewDialog::buildTwoStepRow()
{
    QFont codeFont = ui->lbTotpCode->font();
    codeFont.setPointSizeF(codeFont.pointSizeF() * 1.4);
    codeFont.setBold(true);
    ui->lbTotpCode->setFont(codeFont);
    // setMenu() does not take ownership; the button is made the parent so that the menu is deleted
    // with it.
    auto *setupMenu = new QMenu(ui->tbTotpSetup);
    setupMenu->addActions({ui->actionPasteSecret, ui->actionReadImage, ui->actionReadScreen});
    setupMenu->addSeparator();
    setupMenu->addAction(ui->actionRemoveSecret);
    ui->tbTotpSetup->setMenu(setupMenu);
}

void PasswordViewDialog::connectFieldButtons()
{
    buildTwoStepRow();
    connect(ui->actionPasteSecret, &QAction::triggered, this,
            &PasswordViewDialog::pasteTwoStepSecret);
    connect(ui->actionReadImage, &QAction::triggered, this,
            &PasswordViewDialog::readTwoStepSecretFromImage);
    connect(ui->actionReadScreen, &QAction::triggered, this,
            &PasswordViewDialog::readTwoStepSecretFromScreen);
    connect(ui->actionRemoveSecret, &QAction::triggered, this,
            &PasswordViewDialog::removeTwoStepSecret);
    connect(ui->tbCopyUser, &QToolButton::clicked, this, &PasswordViewDialog::copyUsername);
    connect(ui->tbOpenUrl, &QToolButton::clicked, this, &PasswordViewDialog::openAddress);
    connect(ui->tbCopyCode, &QToolButton::clicked, this, &PasswordViewDialog::copyTwoStepCode);
    connect(ui->lineUser, &QLineEdit::textChanged, this, &PasswordViewDialog::updateFieldButtons);
    connect(ui->lineUrl, &QLineEdit::textChanged, this, &PasswordViewDialog::updateFieldButtons);
    // The countdown is in seconds, hence one tick a second. The timer is not started here:
    // refreshTwoStepCode() starts it once there is a valid secret.
    codeTimer->setInterval(1000);
    connect(codeTimer, &QTimer::timeout, this, &PasswordViewDialog::refreshTwoStepCode);
    // Puts the row into its state without a secret: removing and copying disabled, the timer at
    // rest.
    showTwoStepSecret(QString());
}

// The order matters. m_fields comes first because the fields are filled from it, and the stored
// content comes last because currentContent() reads all that is set before it; taken earlier, it
// would still hold the previous secret and the entry would look changed at once.
void PasswordViewDialog::setContent(const QString &content)
{
    const PasswordEntry entry = PasswordEntry::fromContent(content);
    m_fields = DescriptionFields(entry.description);
    ui->linePass->setText(entry.password);
    ui->lineUser->setText(m_fields.value(DescriptionFields::Username));
    ui->lineUrl->setText(m_fields.value(DescriptionFields::Url));
    ui->edInfo->setPlainText(m_fields.rest());
    // Read back from the widget, since it may return other characters than it was given: a "\r\n"
    // comes back as "\n". Compared with m_fields.rest() directly, an untouched text could pass for
    // an edited one.
    m_shownRest = ui->edInfo->toPlainText();
    showTwoStepSecret(m_fields.value(DescriptionFields::TwoStepSecret));
    m_storedContent = currentContent();
}

void PasswordViewDialog::setItemId(int id)
{
    m_itemId = id;
}

// For a new entry this is 0 until storeNew() has the id from the store, unless setItemId() was
// called.
int PasswordViewDialog::itemId() const
{
    return m_itemId;
}

// Records the photo as the stored one. Photos the user adds or deletes go through showPhoto()
// alone, and so count as changes.
void PasswordViewDialog::setPhoto(const QString &base64)
{
    m_storedPhoto = base64;
    showPhoto(base64);
}

// The button's text follows m_photo, and addNewPic() makes the same test, so what the button says
// is what it does.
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
    // The picture keeps its proportions within the box: one twice as wide as it is high becomes
    // 380 by 190.
    if (!image.isNull())
        ui->lbPic->setPixmap(QPixmap::fromImage(image).scaled(photoPanelBox, Qt::KeepAspectRatio,
                                                              Qt::FastTransformation));
}

QString PasswordViewDialog::photo() const
{
    return m_photo;
}

// A refused question leaves the editor open and the store untouched. Content and name are read
// from the fields only after the user has agreed; the photo is taken from m_photo by the two
// storing methods.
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
    return PasswordEntry{ui->linePass->text(), currentDescription()}.toContent();
}

// The description as read with what the user changed: the field shows the rest as it can
// (a line edit may not hold every character as read), so a rest the user left alone keeps
// what was read.
QString PasswordViewDialog::currentDescription() const
{
    // Works on a copy, so m_fields stays as it was read and repeated calls all start from the same
    // state. hasChanges() relies on that, as it rebuilds the content each time it is asked.
    DescriptionFields fields = m_fields;
    fields.setValue(DescriptionFields::Username, ui->lineUser->text());
    fields.setValue(DescriptionFields::Url, ui->lineUrl->text());
    fields.setValue(DescriptionFields::TwoStepSecret, m_twoStepSecret);
    const QString rest = ui->edInfo->toPlainText();
    if (rest != m_shownRest)
        fields.setRest(rest);
    return fields.text();
}

// The question is asked only when there are changes; if the user declines to discard them, nothing
// is called and the dialog stays open.
void PasswordViewDialog::reject()
{
    if (!hasChanges() || UserPrompt::discardChanges(this, windowTitle()))
        QDialog::reject();
}

// Compares values and keeps no edited flag, so text that is typed and then taken back counts as
// unchanged.
bool PasswordViewDialog::hasChanges() const
{
    return ui->linetitle->text() != m_storedTitle || currentContent() != m_storedContent ||
           m_photo != m_storedPhoto;
}

// Uses the setters rather than clearing the widgets, because they empty the recorded values as
// well. Afterwards hasChanges() finds no difference and closing needs no question.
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
    // Set before accept(), so a caller can ask itemId() for the new item as soon as the dialog
    // closes.
    m_itemId = added->itemId();
    UserPrompt::information(this, QStringLiteral("添加密码"), QStringLiteral("密码添加成功！"));
    accept();
}

// A refused rewrite keeps the editor open with the entry, so nothing typed is lost.
void PasswordViewDialog::rewrite(const QString &content, const QString &name)
{
    // Title, photo and content go in one call. The recorded values are not renewed by it, so
    // hasChanges() still compares with the entry as it was loaded.
    if (!store()->rewriteEntry(m_itemId, name, m_photo, content)) {
        UserPrompt::critical(this, QStringLiteral("密码"), QStringLiteral("密码保存失败！"));
        return;
    }
    accept();
}

// A photo cannot be replaced directly: while there is one, the button only shows it, and it must
// be deleted before another can be attached.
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
    // The viewer gets the data held here and not an item id, so a photo that has not been saved
    // yet can be viewed too.
    viewer.showImageData(m_photo);
    UserPrompt::exec(&viewer);
}

void PasswordViewDialog::attachPhotoFromFile()
{
    const QString chosen = UserPrompt::openFileName(
        this, QStringLiteral("打开文件..."),
        QStringLiteral("图片文件 (*.jpg *.jpeg *.png *.bmp *.gif *.tiff)"));
    // A cancelled file dialog gives an empty name and leaves the entry as it is.
    if (!chosen.isEmpty() && QFileInfo::exists(chosen))
        showPhoto(BoundedImage::thumbnailBase64(chosen, photoSide));
}

// Only the copy held by the dialog goes; the stored entry keeps its photo until the user saves.
// Without a photo the first test ends the method before the question.
void PasswordViewDialog::delPic()
{
    if (m_photo.isEmpty() || !UserPrompt::question(this, QStringLiteral("密码"),
                                                   QStringLiteral("是否要将附加的照片删除？")))
        return;
    showPhoto(QString());
}

// Copies the whole password even while it is masked, unlike the field's own copy command, which
// needs a selection shown in the clear.
void PasswordViewDialog::copyPassword()
{
    clipboardGuard.copySecret(ui->linePass->text());
}

// The generated password replaces the field's text only; it is stored with "保存".
void PasswordViewDialog::generatePassword()
{
    PasswordGeneratorDialog generator(clipboardGuard, this);
    // A generator closed in another way has emptied its password, so its result is read only when
    // accepted.
    if (UserPrompt::exec(&generator) == QDialog::Accepted)
        ui->linePass->setText(generator.password());
}

// These tests match the actions behind the buttons: copyUsername() trims in the same way, so a
// name of blanks counts as none, and openAddress() uses the same webAddress() check.
void PasswordViewDialog::updateFieldButtons()
{
    ui->tbCopyUser->setEnabled(!ui->lineUser->text().trimmed().isEmpty());
    ui->tbOpenUrl->setEnabled(DescriptionFields::webAddress(ui->lineUrl->text()).isValid());
}

void PasswordViewDialog::copyUsername()
{
    clipboardGuard.copyNamedSecret(ui->lineUser->text().trimmed(), QStringLiteral("账号"));
}

void PasswordViewDialog::openAddress()
{
    const QUrl address = DescriptionFields::webAddress(ui->lineUrl->text());
    // Checked again because this is a public slot, which can be called without the button that
    // updateFieldButtons() disables.
    if (address.isValid())
        QDesktopServices::openUrl(address);
}

// Shows a secret as it is stored, valid or not: an entry from elsewhere may hold anything.
void PasswordViewDialog::showTwoStepSecret(const QString &secret)
{
    // Must be set before the refresh, which parses this member.
    m_twoStepSecret = secret;
    ui->actionRemoveSecret->setEnabled(!secret.isEmpty());
    refreshTwoStepCode();
}

// Runs on each timer tick and after each change of secret, and parses the secret anew every time.
// It also controls the timer: a valid secret keeps it running, any other stops it and shows
// whether the secret is missing or invalid.
void PasswordViewDialog::refreshTwoStepCode()
{
    const TotpSecret secret = TotpSecret::parse(m_twoStepSecret);
    // One reading serves both the code and the countdown. Two readings could fall on either side
    // of a change and pair the old code with the new one's remaining seconds.
    const qint64 time = QDateTime::currentSecsSinceEpoch();
    ui->tbCopyCode->setEnabled(secret.isValid());
    if (!secret.isValid()) {
        codeTimer->stop();
        ui->lbTotpCode->setText(m_twoStepSecret.isEmpty() ? QStringLiteral("未设置")
                                                          : QStringLiteral("密钥无效"));
        ui->lbTotpLeft->clear();
        return;
    }
    ui->lbTotpCode->setText(grouped(secret.codeAt(time)));
    ui->lbTotpLeft->setText(QStringLiteral("%1 秒后更新").arg(secret.secondsLeftAt(time)));
    // Starting a running timer would begin its interval again, so a tick leaves it alone.
    if (!codeTimer->isActive())
        codeTimer->start();
}

void PasswordViewDialog::copyTwoStepCode()
{
    // The code is computed at the click and not taken from the label, which has a space between
    // the groups and may lag behind by a tick.
    clipboardGuard.copyNamedSecret(TotpSecret::parse(m_twoStepSecret).currentCode(),
                                   QStringLiteral("验证码"));
}

// The message tells the user that the earlier setting is unchanged, so callers must refuse before
// they touch m_twoStepSecret.
void PasswordViewDialog::refuseTwoStepSecret(const QString &reason)
{
    UserPrompt::critical(this, twoStepTitle,
                         QStringLiteral("无法设置两步验证：%1。原来的设置没有改变。").arg(reason));
}

// Parsing comes first, so a refused text leaves the current secret and its code in place. What is
// kept is the text itself without surrounding blanks, not a form rebuilt from the parsed secret.
bool PasswordViewDialog::adoptTwoStepSecret(const QString &text)
{
    const TotpSecret secret = TotpSecret::parse(text);
    if (!secret.isValid()) {
        refuseTwoStepSecret(secret.error());
        return false;
    }
    showTwoStepSecret(text.trimmed());
    return true;
}

void PasswordViewDialog::pasteTwoStepSecret()
{
    adoptTwoStepSecret(QGuiApplication::clipboard()->text());
}

// The first code that holds a valid secret; when none does, the first one's reason.
void PasswordViewDialog::adoptTwoStepSecretFromCodes(const QStringList &texts,
                                                     const QString &noCodeMessage)
{
    // This also guards the call to first() at the end, which needs a list that is not empty.
    if (texts.isEmpty()) {
        refuseTwoStepSecret(noCodeMessage);
        return;
    }
    for (const QString &text : texts) {
        // Codes without a valid secret are passed over silently while another one may fit: with an
        // unrelated code first and a valid one second, the second is taken and no message appears.
        if (TotpSecret::parse(text).isValid()) {
            showTwoStepSecret(text.trimmed());
            return;
        }
    }
    // No text was valid here, so this call always refuses; it is made for the message with the
    // first code's reason.
    adoptTwoStepSecret(texts.first());
}

void PasswordViewDialog::readTwoStepSecretFromImage()
{
    const QString chosen = UserPrompt::openFileName(
        this, QStringLiteral("读取二维码"),
        QStringLiteral("图片文件 (*.png *.jpg *.jpeg *.bmp *.gif *.tiff)"));
    // Cancelling ends quietly, while a picture in which no code is read goes on to the refusal
    // message.
    if (chosen.isEmpty())
        return;
    adoptTwoStepSecretFromCodes(QrCodeReader::read(BoundedImage::fromFile(chosen, qrPictureBox)),
                                QStringLiteral("图片中没有找到二维码"));
}

void PasswordViewDialog::readTwoStepSecretFromScreen()
{
    QStringList texts;
    // Window 0 stands for the whole screen. The codes of all screens are gathered in one list, so
    // a valid one is found on whichever screen it is shown.
    for (QScreen *screen : QGuiApplication::screens())
        texts += QrCodeReader::read(screen->grabWindow(0).toImage());
    adoptTwoStepSecretFromCodes(texts, QStringLiteral("屏幕上没有找到二维码"));
}

// Asks no question, as the removal reaches the archive only on saving and counts as a change until
// then.
void PasswordViewDialog::removeTwoStepSecret()
{
    showTwoStepSecret(QString());
}
