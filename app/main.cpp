#include "ArchivesList.h"
#include "QRCodeDialog.h"
#include "ServerService.h"
#include "Settings.h"

#include <QApplication>
#include <QTranslator>

namespace {
// Installed whether or not the catalogue loads: an unloaded one simply translates nothing.
void installTranslator(QApplication &app, const QString &resource)
{
    auto *translator = new QTranslator(&app);
    translator->load(resource, QString(), QString(), QString());
    QApplication::installTranslator(translator);
}

// Keeps the program hidden behind the pairing dialog until a phone has sent its archive list,
// then opens the vault with the archive key and compares it with the phone's archives.
void pairWithPhone(ServerService &host)
{
    QRCodeDialog dialog;
    QObject::connect(&host, &ServerService::recievePhoneDataListFinish, &dialog, [&dialog] {
        if (!ArchivesList::instance()->key().isEmpty())
            dialog.phoneConnect();
    });
    if (dialog.exec() != QDialog::Accepted)
        return;
    ArchivesList *catalogue = ArchivesList::instance();
    catalogue->setKey(Settings::defaultArchiveKey());
    catalogue->scanVault();
    catalogue->compareArchives();
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication app(argc, argv);
    installTranslator(app, QStringLiteral(":/qt_zh_CN.qm"));
    installTranslator(app, QStringLiteral(":/widgets.qm"));

    ArchivesList::instance(&app);
    // The sync server answers the phone from start-up, before pairing completes.
    ServerService host;
    host.start(QThread::InheritPriority);
    pairWithPhone(host);
    return 0;
}
