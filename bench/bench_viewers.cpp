// The viewers' two costs that grow with the data: a zoom step on a large photo item (each
// step renders afresh from the stored picture, turned or not) against a bare scaling of the
// same picture, and a stored change that is read back to confirm it against the plain
// item store write.

#include "ArchiveFormat.h"
#include "CheckedItemStore.h"
#include "CommonUtils.h"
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
const int zoomSteps = 10;
const int storeRounds = 5;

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
    UserPrompt::setResponder([&](const UserPrompt::Request &) { return file; });
    const int id = DesktopFiles::addFileItem(nullptr, archive, key, ItemKind::Image);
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
    if (id < 1) {
        std::printf("zoom: could not add the photo\n");
        return;
    }
    ImageViewDialog viewer(archive, key);
    viewer.showItem(id);
    const double reference = millisecondsPer(zoomSteps, [&] {
        QPixmap::fromImage(image).scaled(QSize(924, 693), Qt::KeepAspectRatio,
                                         Qt::FastTransformation);
    });
    const double upright = zoomStep(viewer);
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
    const int id = ItemStore(archive, key)
                       .addText(text, QStringLiteral("a.pass"), {})
                       .value_or(ItemRecord())
                       .itemId();
    const double plainText =
        millisecondsPer(storeRounds, [&] { ItemStore(archive, key).updateText(id, text); });
    const double checkedText =
        millisecondsPer(storeRounds, [&] { CheckedItemStore::updateText(archive, key, id, text); });
    const double plainEntry = millisecondsPer(storeRounds, [&] {
        ItemStore(archive, key).rename(id, QStringLiteral("a.pass"));
        ItemStore(archive, key).setImage(id, QString());
        ItemStore(archive, key).updateText(id, text);
    });
    const double checkedEntry = millisecondsPer(storeRounds, [&] {
        CheckedItemStore::rewriteEntry(archive, key, id, QStringLiteral("a.pass"), QString(), text);
    });
    std::printf("storing an edited item, 20000 characters (ms):\n");
    std::printf("  text, item store write (reference)  %8.2f\n", plainText);
    std::printf("  text, write read back               %8.2f  ratio %.2f\n", checkedText,
                checkedText / plainText);
    std::printf("  entry, item store writes (reference) %7.2f\n", plainEntry);
    std::printf("  entry, writes read back             %8.2f  ratio %.2f\n", checkedEntry,
                checkedEntry / plainEntry);
}
} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QString archive = folder.filePath(CommonUtils::newArchiveFileName());
    if (!ArchiveFormat::create(archive, key, QStringLiteral("bench"), QStringLiteral("photo"))) {
        std::printf("cannot create the archive\n");
        return 1;
    }
    benchZoom(archive, folder.path());
    benchStores(archive);
    return 0;
}
