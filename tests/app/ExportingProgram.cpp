// The program as it starts, with one item of an archive opened with an outside program
// first: its standard output names the exported file, then "running" once the event loop
// runs, with what the program did to its own process at start: whether it may be dumped (and
// attached to), and its core file limits. For tst_signalexit, which tells it to end.

#include "ArchiveFormat.h"
#include "DesktopFiles.h"
#include "ExportFolder.h"
#include "ItemStore.h"
#include "Program.h"
#include "StorageFolders.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <sys/prctl.h>
#include <sys/resource.h>

// Takes the desktop's part: the exported file is opened by nobody.
class DesktopStandIn : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl &) {}
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    DesktopStandIn desktop;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    const QString key = QStringLiteral("Tx4hW");
    const QString archive = StorageFolders::vaultFolder() + QStringLiteral("/exported.dat");
    StorageFolders::makePrivateFolder(StorageFolders::vaultFolder());
    QFile::remove(archive);
    if (!ArchiveFormat::create(archive, key, QStringLiteral("Notes"), QStringLiteral("other")))
        return 2;
    const int itemId =
        ItemStore(archive, key)
            .addText(QStringLiteral("secret"), QStringLiteral("secret.txt"), QString())
            .value_or(ItemRecord())
            .itemId();
    // Goes as main returns, which only an orderly end of the program reaches.
    ExportFolder exports(StorageFolders::exportRoot());
    DesktopFiles::openItemExternally(nullptr, ItemStore(archive, key), exports, itemId,
                                     QStringLiteral("secret.txt"));
    std::printf("%s\n", qPrintable(exports.path() + QStringLiteral("/secret.txt")));
    QTimer::singleShot(0, [] {
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        std::printf("running dumpable=%d core=%llu/%llu\n", ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0),
                    static_cast<unsigned long long>(core.rlim_cur),
                    static_cast<unsigned long long>(core.rlim_max));
        std::fflush(stdout);
    });
    std::fflush(stdout);
    return Program::run();
}

#include "ExportingProgram.moc"
