#include "ViewerDialog.h"

// done() rather than reject(): an unchanged viewer goes without asking anything. QDialog's own
// hiding would end the dialog's event loop, and with it the edit; the widget's hiding keeps it.
void ViewerDialog::closeForLock()
{
    if (!isVisible())
        return;
    if (!hasChanges()) {
        done(QDialog::Rejected);
        return;
    }
    hiddenForLock = true;
    QWidget::setVisible(false);
}

void ViewerDialog::showAfterUnlock()
{
    if (!hiddenForLock)
        return;
    hiddenForLock = false;
    show();
}
