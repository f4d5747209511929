/*
 * Scans the application's top-level widgets and returns the first visible QMessageBox, or null
 * when none is showing.
 */
#include "VisibleBox.h"

#include <QApplication>
#include <QMessageBox>

QMessageBox *VisibleBox::messageBox()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(window);
        if (box && box->isVisible())
            return box;
    }
    return nullptr;
}
