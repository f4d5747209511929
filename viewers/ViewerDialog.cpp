#include "ViewerDialog.h"

#include "ItemStore.h"

ViewerDialog::ViewerDialog(std::shared_ptr<ItemStore> store, QWidget *parent)
    : QDialog(parent), m_store(std::move(store)), m_archivePath(m_store->path())
{
}

// done() rather than reject(): an unchanged viewer goes without asking anything. QDialog's own
// hiding would end the dialog's event loop, and with it the edit; the widget's hiding keeps it.
void ViewerDialog::closeForLock()
{
    m_store.reset();
    if (!hasChanges()) {
        forgetContent();
        if (isVisible())
            done(QDialog::Rejected);
        return;
    }
    if (!isVisible())
        return;
    hiddenForLock = true;
    QWidget::setVisible(false);
}

void ViewerDialog::showAfterUnlock(std::shared_ptr<ItemStore> store)
{
    if (!hiddenForLock)
        return;
    hiddenForLock = false;
    m_store = std::move(store);
    show();
}
