#ifndef IMAGEVIEWDIALOG_H
#define IMAGEVIEWDIALOG_H

#include "ViewerDialog.h"
#include <QImage>

namespace Ui {
class ImageViewDialog;
}

// Shows a photo item of an archive, or (photo mode) a password entry's attached photo given
// as Base64 text. Zoom and quarter turns are view state only. Accepted means exactly that the
// photo item was deleted.
class ImageViewDialog : public ViewerDialog
{
    Q_OBJECT
public:
    ImageViewDialog(std::shared_ptr<ItemStore> store, QWidget *parent = nullptr);
    ~ImageViewDialog() override;

    // The name that "保存" proposes.
    void setFileName(const QString &name);
    // Photo mode offers neither saving nor deleting.
    void setPhotoMode(bool on);
    void showItem(int id);
    void showImageData(const QString &base64);

    // After a picture that could not be decoded or is too large (already reported), returns
    // Rejected at once: the viewer is never shown empty.
    int exec() override;

public slots:
    void zoomin();
    void zoomout();
    void leftTurn();
    void rightTurn();
    void saveToFile();
    void delItem();

protected:
    void forgetContent() override;

private:
    void showPicture();
    void loadImage();
    // Reports why the picture cannot be shown; the viewer then never opens.
    void refuse(const QString &reason);
    QByteArray storedItemBytes() const;
    QPixmap shownPixmap() const;
    void renderAt(const QSize &box);
    void turnBy(int quarterTurns);

    Ui::ImageViewDialog *ui;
    int m_itemId = 0;
    QString m_fileName;
    int m_rotation = 0;
    QImage m_image;
    bool m_photoMode = false;
    QString m_imageData;
    bool m_unreadable = false;
};

#endif // IMAGEVIEWDIALOG_H
