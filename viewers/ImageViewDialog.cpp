#include "ImageViewDialog.h"

#include "BoundedImage.h"
#include "DurableFile.h"
#include "ItemStore.h"
#include "UserPrompt.h"
#include "ui_ImageViewDialog.h"

#include <QFileInfo>
#include <QPixmap>
#include <QScreen>
#include <QTransform>

namespace {
// Room left around the picture when it is first fitted into the viewer.
const int fitMargin = 30;
// Zooming out stops once a side is this small.
const int smallestZoomSide = 30;

QSize scaledSize(const QSize &size, double factor)
{
    return QSize(int(size.width() * factor), int(size.height() * factor));
}

QPixmap fitted(const QPixmap &pixmap, const QSize &box)
{
    return pixmap.scaled(box, Qt::KeepAspectRatio, Qt::FastTransformation);
}
} // namespace

ImageViewDialog::ImageViewDialog(std::shared_ptr<ItemStore> store, QWidget *parent)
    : ViewerDialog(std::move(store), parent), ui(new Ui::ImageViewDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    connect(ui->tbZoomin, &QToolButton::clicked, this, &ImageViewDialog::zoomin);
    connect(ui->tbZoomOut, &QToolButton::clicked, this, &ImageViewDialog::zoomout);
    connect(ui->tbLeft90, &QToolButton::clicked, this, &ImageViewDialog::leftTurn);
    connect(ui->tbRight90, &QToolButton::clicked, this, &ImageViewDialog::rightTurn);
    connect(ui->tbSave, &QToolButton::clicked, this, &ImageViewDialog::saveToFile);
    connect(ui->tbDel, &QToolButton::clicked, this, &ImageViewDialog::delItem);
}

ImageViewDialog::~ImageViewDialog()
{
    delete ui;
}

void ImageViewDialog::setFileName(const QString &name)
{
    m_fileName = name;
}

void ImageViewDialog::setPhotoMode(bool on)
{
    m_photoMode = on;
    if (on) {
        ui->tbDel->hide();
        ui->tbSave->hide();
    }
}

void ImageViewDialog::showItem(int id)
{
    m_itemId = id;
    showPicture();
}

void ImageViewDialog::showImageData(const QString &base64)
{
    m_imageData = base64;
    showPicture();
}

int ImageViewDialog::exec()
{
    if (m_unreadable) {
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

void ImageViewDialog::showPicture()
{
    m_rotation = 0;
    if (!QFileInfo::exists(archivePath()))
        return;
    loadImage();
    ui->lbPic->setPixmap(fitted(QPixmap::fromImage(m_image), size() - QSize(fitMargin, fitMargin)));
}

// Decoded at most at the screen's size, as a stored picture may claim any size: only zooming in
// beyond the screen shows the difference.
void ImageViewDialog::loadImage()
{
    const QSize screenBox = screen()->size();
    BoundedImage::Outcome outcome = BoundedImage::NotAPicture;
    if (m_photoMode) {
        m_image = BoundedImage::fromData(QByteArray::fromBase64(m_imageData.toUtf8()), screenBox,
                                         &outcome);
    } else {
        const QByteArray bytes = storedItemBytes();
        if (bytes.isNull())
            return;
        m_image = BoundedImage::fromData(bytes, screenBox, &outcome);
        if (outcome == BoundedImage::NotAPicture)
            refuse(QStringLiteral("读取图像出错，请检查图像数据是否正确！"));
    }
    if (outcome == BoundedImage::TooLarge)
        refuse(QStringLiteral("图片尺寸过大，无法显示！"));
}

void ImageViewDialog::refuse(const QString &reason)
{
    m_unreadable = true;
    UserPrompt::critical(this, QStringLiteral("图像错误"), reason);
}

// The item's content as stored; a null array when the archive does not open or has no row.
QByteArray ImageViewDialog::storedItemBytes() const
{
    return store()->contentBytes(m_itemId);
}

void ImageViewDialog::forgetContent()
{
    m_image = QImage();
    m_imageData.clear();
    ui->lbPic->clear();
}

QPixmap ImageViewDialog::shownPixmap() const
{
    return ui->lbPic->pixmap(Qt::ReturnByValue);
}

void ImageViewDialog::zoomin()
{
    const QPixmap shown = shownPixmap();
    if (!shown.isNull())
        renderAt(scaledSize(shown.size(), 1.2));
}

void ImageViewDialog::zoomout()
{
    const QPixmap shown = shownPixmap();
    if (shown.isNull())
        return;
    const bool canShrink = shown.width() > smallestZoomSide && shown.height() > smallestZoomSide;
    renderAt(canShrink ? scaledSize(shown.size(), 0.8) : shown.size());
}

// Every zoom step starts again from the stored picture, so steps never blur it further. The
// picture is scaled before it is turned: the same result as turning it first, without turning
// every pixel of a large photo on each step.
void ImageViewDialog::renderAt(const QSize &box)
{
    const bool sideways = m_rotation % 2 == 1;
    const QPixmap scaled = fitted(QPixmap::fromImage(m_image), sideways ? box.transposed() : box);
    ui->lbPic->setPixmap(scaled.transformed(QTransform().rotate(90.0 * m_rotation)));
}

void ImageViewDialog::leftTurn()
{
    turnBy(3);
}

void ImageViewDialog::rightTurn()
{
    turnBy(1);
}

// Turns the picture on screen by whole clockwise quarter turns, keeping its scale.
void ImageViewDialog::turnBy(int quarterTurns)
{
    const QPixmap shown = shownPixmap();
    if (shown.isNull())
        return;
    m_rotation = (m_rotation + quarterTurns) % 4;
    ui->lbPic->setPixmap(shown.transformed(QTransform().rotate(90.0 * quarterTurns)));
}

void ImageViewDialog::saveToFile()
{
    if (m_photoMode)
        return;
    const QString target = UserPrompt::saveFileName(this, QStringLiteral("文件另存为..."),
                                                    QStringLiteral("所有文件 (*)"), m_fileName);
    if (target.isEmpty())
        return;
    // Refused with its reason before anything is written; the store refuses it too.
    if (DurableFile::isLink(target)) {
        UserPrompt::critical(this, QStringLiteral("保存错误"),
                             QStringLiteral("“%1”是一个链接，图片不会保存到链接指向的文件。"
                                            "请选择别的文件名。")
                                 .arg(QFileInfo(target).fileName()));
        return;
    }
    if (store()->exportContent(m_itemId, target))
        UserPrompt::information(this, QStringLiteral("保存图片"), QStringLiteral("保存图片成功！"));
    else
        UserPrompt::critical(this, QStringLiteral("保存错误"),
                             QStringLiteral("保存图片出错，请检查图像数据是否正确！"));
}

void ImageViewDialog::delItem()
{
    if (m_photoMode ||
        !UserPrompt::question(this, QStringLiteral("删除图片"),
                              QStringLiteral("是否要将该图片删除？"), UserPrompt::ButtonsOnly))
        return;
    if (!store()->remove(m_itemId)) {
        UserPrompt::critical(this, QStringLiteral("删除错误"), QStringLiteral("删除图片出错！"));
        return;
    }
    UserPrompt::information(this, QStringLiteral("删除图片"), QStringLiteral("删除图片成功！"));
    accept();
}
