/*
 * Fits a picture into a label's size with its aspect ratio kept.
 */
#include "RowPicture.h"

#include <QLabel>

void RowPicture::show(QLabel *label, const QPixmap &picture)
{
    label->setPixmap(picture.scaled(label->size(), Qt::KeepAspectRatio, Qt::FastTransformation));
}
