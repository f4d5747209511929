#ifndef ROWPICTURE_H
#define ROWPICTURE_H

#include <QPixmap>

class QLabel;

// Puts a picture into a row's icon label, scaled to the label's current size.
class RowPicture
{
public:
    static void show(QLabel *label, const QPixmap &picture);
};

#endif // ROWPICTURE_H
