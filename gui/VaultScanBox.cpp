/*
 * Runs the catalogue's scan on the calling thread.
 */
#include "VaultScanBox.h"

#include "VaultCatalogue.h"
#include "WaitingDialog.h"

#include <QCoreApplication>

void VaultScanBox::scan(VaultCatalogue &catalogue)
{
    if (catalogue.key().isEmpty()) {
        catalogue.scanVault();
        return;
    }
    WaitingDialog waiting(nullptr);
    waiting.setTitle(QStringLiteral("查找保险箱"));
    waiting.setText(QStringLiteral("正在查找保险箱，请稍等..."));
    waiting.show();
    // The scan holds up the event loop, so the box has to be painted now.
    QCoreApplication::processEvents();
    catalogue.scanVault();
    waiting.close();
}
