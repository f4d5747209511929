// The viewers' two costs that grow with the data: a zoom step on a large photo item (each
// step renders afresh from the stored picture, turned or not) against a bare scaling of the
// same picture, and a stored change made through the archive's open store, as the viewers make
// it, against a store opened for the write and against separate column writes.

#include "ArchiveFileName.h"
#include "ArchiveFormat.h"
#include "DesktopFiles.h"
#include "ImageViewDialog.h"
#include "ItemStore.h"
#include "UserPrompt.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {
const QString key = QStringLiteral("Tx4hW");
// An even count, so zoomStep makes as many steps in as out: 10 gives five of each.
const int zoomSteps = 10;
const int storeRounds = 5;

// One timer spans all the rounds, so the result is their mean, and a slow first round counts in
// it: 10 rounds taking 50 ms in all give 5. rounds must not be zero, as it is the divisor.
double millisecondsPer(int rounds, const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        work();
    return timer.nsecsElapsed() / 1e6 / rounds;
}

QImage photo()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(40, 90, 160));
    // The last patch starts at x = 59 * 67 = 3953, so the right edge of the image clips it. The
    // remainder keeps y below 2900, so a patch 100 high always fits in the 3000 rows.
    for (int i = 0; i < 60; ++i)
        painter.fillRect(i * 67, (i * 131) % 2900, 300, 100,
                         QColor::fromHsv(i * 6 % 360, 200, 220));
    return image;
}

int addPhoto(const QString &archive, const QString &folder, const QImage &image)
{
    const QString file = folder + QStringLiteral("/photo.jpg");
    if (!image.save(file, "JPG", 90))
        return -1;
    // The responder answers with the path in place of a user. It holds file by reference, so it
    // must be cleared before this function returns.
    UserPrompt::setResponder([&](const UserPrompt::Request &) { return file; });
    ItemStore target(archive, key);
    const int id = DesktopFiles::addFileItem(nullptr, target, ItemKind::Image);
    UserPrompt::setResponder({});
    return id;
}

// Zooms in and out alternately, so every step works at the same sizes.
double zoomStep(ImageViewDialog &viewer)
{
    bool in = true;
    return millisecondsPer(zoomSteps, [&] {
        in ? viewer.zoomin() : viewer.zoomout();
        in = !in;
    });
}

void benchZoom(const QString &archive, const QString &folder)
{
    const QImage image = photo();
    const int id = addPhoto(archive, folder, image);
    // A photo that could not be saved arrives here as -1. Only the zoom part is skipped: main goes
    // on to benchStores.
    if (id < 1) {
        std::printf("zoom: could not add the photo\n");
        return;
    }
    ImageViewDialog viewer(std::make_shared<ItemStore>(archive, key));
    viewer.showItem(id);
    // The conversion from QImage is timed along with the scaling in every round. 924 x 693 is
    // already 4:3 like the photo, so keeping the aspect ratio does not shrink it further.
    const double reference = millisecondsPer(zoomSteps, [&] {
        QPixmap::fromImage(image).scaled(QSize(924, 693), Qt::KeepAspectRatio,
                                         Qt::FastTransformation);
    });
    const double upright = zoomStep(viewer);
    // The turn itself is made between the two measurements, so neither includes it.
    viewer.rightTurn();
    const double turned = zoomStep(viewer);
    std::printf("zoom step, 4000 x 3000 photo (ms):\n");
    std::printf("  bare pixmap scaling (reference) %8.2f\n", reference);
    std::printf("  viewer, upright                 %8.2f  ratio %.2f\n", upright,
                upright / reference);
    std::printf("  viewer, one quarter turn        %8.2f  ratio %.2f\n", turned,
                turned / reference);
}

void benchStores(const QString &archive)
{
    const QString text = QString(20000, QLatin1Char('x'));
    ItemStore open(archive, key);
    const int id = open.addText(text, QStringLiteral("a.pass"), {}).value_or(ItemRecord()).itemId();
    // The temporary store is built and destroyed in each round, so its set-up counts in the time,
    // unlike in the calls through open below.
    const double fresh =
        millisecondsPer(storeRounds, [&] { ItemStore(archive, key).updateText(id, text); });
    const double viewerText = millisecondsPer(storeRounds, [&] { open.updateText(id, text); });
    // One round is all three calls together, to be set against a single rewriteEntry with the same
    // name, empty image and text.
    const double columns = millisecondsPer(storeRounds, [&] {
        open.rename(id, QStringLiteral("a.pass"));
        open.setImage(id, QString());
        open.updateText(id, text);
    });
    const double viewerEntry = millisecondsPer(
        storeRounds, [&] { open.rewriteEntry(id, QStringLiteral("a.pass"), QString(), text); });
    std::printf("storing an edited item, 20000 characters (ms):\n");
    std::printf("  text, store opened for it (reference) %6.2f\n", fresh);
    std::printf("  text, the archive's open store      %8.2f  ratio %.2f\n", viewerText,
                viewerText / fresh);
    std::printf("  entry, three column writes (reference) %5.2f\n", columns);
    std::printf("  entry, one rewrite read back        %8.2f  ratio %.2f\n", viewerEntry,
                viewerEntry / columns);
}
} // namespace

int main(int argc, char *argv[])
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Holds both the archive and the photo's JPEG file, and deletes them when main returns.
    QTemporaryDir folder;
    const QString archive = folder.filePath(ArchiveFileName::fresh());
    if (!ArchiveFormat::create(archive, key, QStringLiteral("bench"), QStringLiteral("photo"))) {
        std::printf("cannot create the archive\n");
        return 1;
    }
    // Runs first, so the stores are then timed on an archive that already holds the photo, if it
    // could be added.
    benchZoom(archive, folder.path());
    benchStores(archive);
    return 0;
}
