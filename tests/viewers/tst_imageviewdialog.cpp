// The image viewer over real archive files: photo items and attached photos.

#include "BombPicture.h"
#include "DesktopFiles.h"
#include "ImageViewDialog.h"
#include "ItemStore.h"
#include "TestFolders.h"
#include "ViewerFixture.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace ViewerFixture;

namespace {
// Finds the label by its object name and copies out its pixels; the image is null while the label
// has no picture, which nothingToShow relies on.
QImage shownImage(const ImageViewDialog &viewer)
{
    return viewer.findChild<QLabel *>(QStringLiteral("lbPic"))->pixmap(Qt::ReturnByValue).toImage();
}

QSize shownSize(const ImageViewDialog &viewer)
{
    return shownImage(viewer).size();
}

// Null when the viewer has no button of that name; form() checks this for the six buttons used
// here.
QToolButton *button(const ImageViewDialog &viewer, const char *name)
{
    return viewer.findChild<QToolButton *>(QLatin1String(name));
}

// Clicks the buttons named by the letters: + zoom in, - zoom out, L left turn, R right turn.
void press(const ImageViewDialog &viewer, const QString &steps)
{
    for (const QChar step : steps) {
        // The last case takes any other letter, so the steps must be made of these four
        // characters.
        const char *name = step == '+'   ? "tbZoomin"
                           : step == '-' ? "tbZoomOut"
                           : step == 'L' ? "tbLeft90"
                                         : "tbRight90";
        // click() acts at once and needs no visible window, so tests can press buttons on a viewer
        // they never show.
        button(viewer, name)->click();
    }
}

// Vertical stripes one pixel wide: any scaling of an already scaled copy shows in them.
QImage stripes(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int x = 0; x < size.width(); ++x) {
        // Three colours in turn: columns 0, 1, 2 are red, green, blue, and column 3 is red again.
        // A dropped or doubled column therefore breaks the sequence.
        const QRgb colour = x % 3 == 0   ? qRgb(200, 0, 0)
                            : x % 3 == 1 ? qRgb(0, 200, 0)
                                         : qRgb(0, 0, 200);
        for (int y = 0; y < size.height(); ++y)
            image.setPixel(x, y, colour);
    }
    return image;
}
} // namespace

// Most tests follow one path: addPhoto stores a file in the fresh archive, a viewer is built over
// that archive, showItem loads the item, and the label's pixels and the recorded prompts are
// compared. Answers for the viewer's own prompts must be set after addPhoto, which starts the
// script anew.
class TestImageViewDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form();
    void fitsIntoViewer_data();
    void fitsIntoViewer();
    void zoomSteps_data();
    void zoomSteps();
    void zoomStartsFromStoredPicture();
    void turns_data();
    void turns();
    void nothingToShow_data();
    void nothingToShow();
    void undecodablePictureIsNeverShown_data();
    void undecodablePictureIsNeverShown();
    void saveWritesStoredBytes_data();
    void saveWritesStoredBytes();
    void saveRefusesALink_data();
    void saveRefusesALink();
    void deleteAsksAndReports_data();
    void deleteAsksAndReports();
    void photoModeShowsOnly();

private:
    // Gives the new item's id, or -1 when the source file cannot be written.
    int addPhoto(const QByteArray &bytes, const QString &name = QStringLiteral("照片.png"));

    // The installed responder points to this member, so it is replaced by assignment and stays at
    // the same address.
    PromptScript prompts;
    QString archive;
    // Lasts for the whole run, unlike the archive: files written by one data row are still there
    // for the next.
    QTemporaryDir files;
};

// Runs before each data row. The folders are reset first because the new archive is created inside
// the vault folder.
void TestImageViewDialog::init()
{
    TestFolders::resetVaultAndTemp();
    archive = createArchive();
    prompts = PromptScript();
    prompts.install();
}

void TestImageViewDialog::cleanup()
{
    // Drops the responder that points into this object, so no later prompt can reach it once the
    // test object is gone.
    UserPrompt::setResponder({});
    UserPrompt::setDialogDriver({});
}

// Adds a file the way the main window's "添加图片" does; answers its file dialog.
int TestImageViewDialog::addPhoto(const QByteArray &bytes, const QString &name)
{
    const QString path = files.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return -1;
    // Closing writes the buffered bytes to disk before the file is read back by its path.
    file.close();
    prompts.answers = QStringList{path};
    ItemStore target(archive, key);
    const int id = DesktopFiles::addFileItem(nullptr, target, ItemKind::Image);
    // Forgets the file dialog just answered, so that tests can require an empty request list or
    // count the viewer's prompts alone.
    prompts = PromptScript();
    prompts.install();
    return id;
}

void TestImageViewDialog::form()
{
    ImageViewDialog viewer(storeOf(archive));
    QCOMPARE(viewer.size(), QSize(800, 600));
    QCOMPARE(viewer.windowTitle(), QStringLiteral("图片查看"));
    // The title and system menu hints are masked out, so they may be present or not; the other
    // flags must match exactly, which rules out a minimise button.
    QCOMPARE(viewer.windowFlags() & ~(Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
             Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    const auto *picture = viewer.findChild<QLabel *>(QStringLiteral("lbPic"));
    QCOMPARE(picture->alignment(), Qt::AlignCenter);
    QVERIFY(picture->text().isEmpty());
    QVERIFY(viewer.findChild<QWidget *>(QStringLiteral("scrollAreaWidgetContents"))
                ->isAncestorOf(picture));

    const struct
    {
        const char *name, *toolTip, *icon;
    } buttons[] = {{"tbZoomin", "放大", ":/image/zoom-in.png"},
                   {"tbZoomOut", "缩小", ":/image/zoom-out.png"},
                   {"tbLeft90", "左旋90", ":/image/action-undo.png"},
                   {"tbRight90", "右旋90", ":/image/action-redo.png"},
                   {"tbSave", "保存", ":/image/save.png"},
                   {"tbDel", "删除", ":/image/delete.png"}};
    for (const auto &expected : buttons) {
        const QToolButton *tool = button(viewer, expected.name);
        QVERIFY2(tool, expected.name);
        // The table holds plain char strings, and the Chinese tool tips among them are UTF-8.
        QCOMPARE(tool->toolTip(), QString::fromUtf8(expected.toolTip));
        QVERIFY2(showsResourceIcon(tool->icon(), QLatin1String(expected.icon)), expected.name);
        QCOMPARE(tool->iconSize(), QSize(24, 24));
        QCOMPARE(tool->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QCOMPARE(tool->minimumSize(), QSize(50, 40));
        // The viewer is not shown here, so isVisible() would be false for any button; isHidden()
        // tells whether the button itself was hidden.
        QVERIFY(!tool->isHidden());
    }
}

// The viewer opens at 800 x 600 and leaves 30 pixels free each way, so pictures are fitted into
// 770 x 570 with their aspect kept. 100 x 50 is bounded by the width: 7.7 times gives 770 x 385.
// 1600 x 1200 is bounded by the height: 570 high makes it 760 wide.
void TestImageViewDialog::fitsIntoViewer_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("wide, enlarged") << QSize(100, 50) << QSize(770, 385);
    QTest::newRow("large, reduced") << QSize(1600, 1200) << QSize(760, 570);
    QTest::newRow("tiny square, enlarged") << QSize(10, 10) << QSize(570, 570);
}

void TestImageViewDialog::fitsIntoViewer()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, shown);
    const int id = addPhoto(encoded(quadrantPicture(picture)));
    ImageViewDialog viewer(storeOf(archive));
    viewer.showItem(id);
    QCOMPARE(shownSize(viewer), shown);
    QVERIFY(prompts.requests.isEmpty());
}

// A step in multiplies both sides by 1.2 and a step out by 0.8, cutting off fractions: 40 * 0.8 =
// 32.
void TestImageViewDialog::zoomSteps_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("viewerSize");
    QTest::addColumn<QSize>("firstShown");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QSize>("shown");
    // A viewer 30 pixels larger than a size shows the picture at that size to start with.
    QTest::newRow("40 out: 32") << QSize(200, 200) << QSize(70, 70) << QSize(40, 40) << "-"
                                << QSize(32, 32);
    // The height of 30 is already too small for a step out, though the width of 60 is not: one
    // short side is enough to stop it.
    QTest::newRow("60 x 30 out: stays")
        << QSize(200, 100) << QSize(90, 60) << QSize(60, 30) << "-" << QSize(60, 30);
    // 101 * 1.2 = 121.2, cut to 121.
    QTest::newRow("101 in: 121") << QSize(200, 200) << QSize(131, 131) << QSize(101, 101) << "+"
                                 << QSize(121, 121);
    // 31 is still large enough for a step: 31 * 0.8 = 24.8, cut to 24. The second step then
    // changes nothing.
    QTest::newRow("31 out twice: 24, then no further")
        << QSize(200, 200) << QSize(61, 61) << QSize(31, 31) << "--" << QSize(24, 24);
    // In gives 924 x 462. Out gives 739.2 x 369.6, cut to 739 x 369, and fitting a 2:1 picture
    // into that leaves 738 x 369.
    QTest::newRow("in, out: truncated, aspect kept")
        << QSize(100, 50) << QSize(800, 600) << QSize(770, 385) << "+-" << QSize(738, 369);
}

void TestImageViewDialog::zoomSteps()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, viewerSize);
    QFETCH(QSize, firstShown);
    QFETCH(QString, steps);
    QFETCH(QSize, shown);
    const int id = addPhoto(encoded(quadrantPicture(picture)));
    ImageViewDialog viewer(storeOf(archive));
    viewer.resize(viewerSize);
    // A minimum size would silently limit resize(), and the sizes expected below would then be
    // wrong for another reason.
    QCOMPARE(viewer.size(), viewerSize);
    viewer.showItem(id);
    QCOMPARE(shownSize(viewer), firstShown);
    press(viewer, steps);
    QCOMPARE(shownSize(viewer), shown);
}

void TestImageViewDialog::zoomStartsFromStoredPicture()
{
    const QImage stored = stripes(QSize(97, 61));
    const int id = addPhoto(encoded(stored));
    ImageViewDialog viewer(storeOf(archive));
    viewer.showItem(id);
    // Seven steps out bring the picture down to about a fifth of its first size, and three steps
    // in enlarge it again. A viewer that scaled its last shown copy would have lost columns on the
    // way down.
    press(viewer, QStringLiteral("-------+++"));
    const QImage shown = shownImage(viewer);
    // Fast transformation picks existing pixels without blending, so scaling the stored picture
    // once to the final size gives the exact pixels to expect.
    const QImage fromStored =
        stored.scaled(shown.size(), Qt::KeepAspectRatio, Qt::FastTransformation);
    // Images of different formats do not compare equal, whatever their pixels, so both are brought
    // to one format.
    QCOMPARE(shown.convertToFormat(QImage::Format_RGB32),
             fromStored.convertToFormat(QImage::Format_RGB32));
}

// quarterTurns is the net clockwise count modulo 4: one left turn is 3, and right, right, left is
// 2 - 1 = 1.
void TestImageViewDialog::turns_data()
{
    QTest::addColumn<QString>("turns");
    QTest::addColumn<int>("quarterTurns");
    QTest::newRow("right") << "R" << 1;
    QTest::newRow("right, right, left") << "RRL" << 1;
    QTest::newRow("left") << "L" << 3;
    QTest::newRow("left, left") << "LL" << 2;
    QTest::newRow("four right") << "RRRR" << 0;
    QTest::newRow("left, right, left, right") << "LRLR" << 0;
}

void TestImageViewDialog::turns()
{
    QFETCH(QString, turns);
    QFETCH(int, quarterTurns);
    // Twice as wide as high, so that a quarter turn shows in the size as well as in the corners.
    const QImage stored = quadrantPicture(QSize(200, 100));
    const QList<QRgb> storedCorners = cornerColours(stored);
    const int id = addPhoto(encoded(stored));
    ImageViewDialog viewer(storeOf(archive));
    viewer.showItem(id);
    const QImage first = shownImage(viewer);
    QCOMPARE(cornerColours(first), storedCorners);

    press(viewer, turns);
    const QImage turned = shownImage(viewer);
    const QList<QRgb> expectedCorners = turnedCorners(storedCorners, quarterTurns);
    QCOMPARE(cornerColours(turned), expectedCorners);
    // A turn swaps the sides and does not fit the picture again: 770 x 385 becomes 385 x 770,
    // higher than the viewer.
    QCOMPARE(turned.size(), quarterTurns % 2 ? first.size().transposed() : first.size());
    // Turns that cancel out must give back the very same pixels, not merely the same corners.
    if (quarterTurns == 0)
        QCOMPARE(turned, first);

    // Zooming starts from the stored picture, so the turn has to be applied again: after one right
    // turn the size goes from 385 x 770 to 462 x 924 and the corners stay turned.
    press(viewer, QStringLiteral("+"));
    const QImage zoomed = shownImage(viewer);
    QCOMPARE(cornerColours(zoomed), expectedCorners);
    QCOMPARE(zoomed.size(), QSize(int(turned.width() * 1.2), int(turned.height() * 1.2)));
}

// An empty archiveState leaves the archive intact; in photo mode it also selects a text that is no
// picture.
void TestImageViewDialog::nothingToShow_data()
{
    QTest::addColumn<QString>("archiveState");
    QTest::addColumn<bool>("photoMode");
    QTest::newRow("archive file missing") << "missing" << false;
    QTest::newRow("archive file missing, photo mode") << "missing" << true;
    QTest::newRow("wrong key") << "wrong key" << false;
    QTest::newRow("no such item") << "no item" << false;
    QTest::newRow("photo text does not decode") << "" << true;
}

void TestImageViewDialog::nothingToShow()
{
    QFETCH(QString, archiveState);
    QFETCH(bool, photoMode);
    const int id = addPhoto(encoded(quadrantPicture(QSize(40, 40))));
    // Removed before the viewer is built, so the viewer never sees the file.
    if (archiveState == QLatin1String("missing"))
        QVERIFY(QFile::remove(archive));
    ImageViewDialog viewer(
        storeOf(archive, archiveState == QLatin1String("wrong key") ? "wrong" : key));
    viewer.setPhotoMode(photoMode);
    // With the archive missing, even a good picture passed as text must not appear. The text "not
    // a picture" contains spaces and so is no proper base64; it is passed over silently, whereas
    // undecodablePictureIsNeverShown expects a message for proper base64 of a bad picture.
    if (photoMode)
        viewer.showImageData(
            archiveState.isEmpty()
                ? QStringLiteral("not a picture")
                : QString::fromLatin1(encoded(quadrantPicture({40, 40})).toBase64()));
    else
        viewer.showItem(archiveState == QLatin1String("no item") ? id + 1 : id);

    QVERIFY(shownImage(viewer).isNull());
    // With nothing loaded, zooming and turning must leave the label empty rather than work on a
    // null picture.
    press(viewer, QStringLiteral("+-LR"));
    QVERIFY(shownImage(viewer).isNull());
    QVERIFY(prompts.requests.isEmpty());
}

// Each row expects exactly one message: one text for data that cannot be read, another for a
// picture whose dimensions are too large.
void TestImageViewDialog::undecodablePictureIsNeverShown_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("photoMode");
    QTest::addColumn<QString>("message");
    const QString unreadable =
        QStringLiteral("critical 图像错误: 读取图像出错，请检查图像数据是否正确！");
    const QString tooLarge = QStringLiteral("critical 图像错误: 图片尺寸过大，无法显示！");
    QTest::newRow("text") << QByteArray("这不是图片") << false << unreadable;
    QTest::newRow("empty file") << QByteArray("") << false << unreadable;
    // The first 40 bytes of a PNG reach just past its signature and header chunk, 8 + 25 bytes:
    // the dimensions are there, but the pixels are not.
    QTest::newRow("cut-off png") << encoded(quadrantPicture(QSize(64, 64))).left(40) << false
                                 << unreadable;
    // 400 million pixels, which would take 1.6 GB at four bytes each once decoded.
    const QByteArray bomb = BombPicture::png(QSize(20000, 20000));
    QTest::newRow("decompression bomb") << bomb << false << tooLarge;
    QTest::newRow("attached decompression bomb") << bomb << true << tooLarge;
}

void TestImageViewDialog::undecodablePictureIsNeverShown()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, photoMode);
    QFETCH(QString, message);
    const int id = addPhoto(bytes);
    // Adding does not check the picture: even an empty file is stored and gets an id. The error
    // belongs to showing it.
    QVERIFY(id > 0);
    ImageViewDialog viewer(storeOf(archive));
    viewer.setPhotoMode(photoMode);
    if (photoMode)
        viewer.showImageData(QString::fromLatin1(bytes.toBase64()));
    else
        viewer.showItem(id);
    // The message comes from the show call itself, before exec() is reached.
    QCOMPARE(prompts.messages(), QStringList{message});

    bool shownWhileRunning = false;
    // Queued before exec(), so it fires inside the dialog's event loop if there is one. It notes
    // whether the window is visible and then closes it, so that a viewer which does open fails the
    // test instead of hanging it. As the timer's context, the viewer takes the pending call with
    // it when destroyed.
    QTimer::singleShot(0, &viewer, [&] {
        shownWhileRunning = viewer.isVisible();
        viewer.reject();
    });
    QCOMPARE(viewer.exec(), int(QDialog::Rejected));
    QVERIFY(!shownWhileRunning);
    QVERIFY(!viewer.isVisible());
}

void TestImageViewDialog::saveWritesStoredBytes_data()
{
    QTest::addColumn<QString>("turns");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("messages");
    const QStringList saved{QStringLiteral("information 保存图片: 保存图片成功！")};
    QTest::newRow("as shown") << ""
                              << "copy.jpg" << saved;
    // This row saves over the copy.jpg left by the row before.
    QTest::newRow("after turns and zoom") << "R+L-R"
                                          << "copy.jpg" << saved;
    // An empty target stands for a cancelled file dialog: nothing is saved and no message appears.
    QTest::newRow("cancelled") << "R"
                               << "" << QStringList();
    QTest::newRow("folder missing")
        << ""
        << "missing/copy.jpg"
        << QStringList{QStringLiteral("critical 保存错误: 保存图片出错，请检查图像数据是否正确！")};
}

void TestImageViewDialog::saveWritesStoredBytes()
{
    QFETCH(QString, turns);
    QFETCH(QString, target);
    QFETCH(QStringList, messages);
    // JPEG is lossy, so a picture encoded anew would hardly give the same bytes; equality below
    // shows that the stored bytes were written, without the turns or the zoom.
    const QByteArray original = encoded(quadrantPicture(QSize(120, 80)), "JPG");
    const int id = addPhoto(original, QStringLiteral("原图.jpg"));
    ImageViewDialog viewer(storeOf(archive));
    viewer.setFileName(QStringLiteral("原图.jpg"));
    viewer.showItem(id);
    viewer.show();
    press(viewer, turns);

    const QString targetPath = target.isEmpty() ? QString() : files.filePath(target);
    prompts.answers = QStringList{targetPath};
    button(viewer, "tbSave")->click();
    const auto asked = prompts.requestsOf(UserPrompt::SaveFile);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().title, QStringLiteral("文件另存为..."));
    QCOMPARE(asked.first().text, QStringLiteral("所有文件 (*)"));
    QCOMPARE(asked.first().proposedName, QStringLiteral("原图.jpg"));
    QCOMPARE(prompts.messages(), messages);
    // Saving leaves the viewer open, whether it succeeds, fails or is cancelled.
    QVERIFY(viewer.isVisible());
    // value(0) gives an empty string for the cancelled row, whose list has no entry.
    if (messages.value(0).startsWith(QLatin1String("information"))) {
        QFile copy(targetPath);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), original);
    }
}

void TestImageViewDialog::saveRefusesALink_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("link to a file") << true;
    QTest::newRow("dangling link") << false;
}

// The link stays a link and the file it names as it was: the user is told why.
void TestImageViewDialog::saveRefusesALink()
{
    QFETCH(bool, targetExists);
    const int id =
        addPhoto(encoded(quadrantPicture(QSize(120, 80)), "JPG"), QStringLiteral("原图.jpg"));
    ImageViewDialog viewer(storeOf(archive));
    viewer.setFileName(QStringLiteral("原图.jpg"));
    viewer.showItem(id);
    const QString target = files.filePath(QStringLiteral("victim.jpg"));
    const QString link = files.filePath(QStringLiteral("link.jpg"));
    // The row before leaves both names behind: QFile::link() fails on an existing name, and a
    // dangling link needs its target absent. Removing a link leaves the file it names alone.
    QFile::remove(target);
    QFile::remove(link);
    if (targetExists) {
        // The block closes the file, so its text is on disk before the viewer tries to save.
        QFile victim(target);
        QVERIFY(victim.open(QIODevice::WriteOnly));
        victim.write("the user's own file");
    }
    QVERIFY(QFile::link(target, link));
    prompts.answers = QStringList{link};

    viewer.saveToFile();

    QCOMPARE(prompts.messages(),
             QStringList{QStringLiteral("critical 保存错误: “link.jpg”是一个链接，图片不会保存到"
                                        "链接指向的文件。请选择别的文件名。")});
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    // For the dangling link this also shows that saving did not create the target through the
    // link.
    QCOMPARE(QFileInfo::exists(target), targetExists);
    if (targetExists) {
        QFile victim(target);
        QVERIFY(victim.open(QIODevice::ReadOnly));
        QCOMPARE(victim.readAll(), QByteArray("the user's own file"));
    }
}

void TestImageViewDialog::deleteAsksAndReports_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("archiveState");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("是") << UserPrompt::yes << ""
                        << QStringList{QStringLiteral("information 删除图片: 删除图片成功！")}
                        << true;
    // The empty answer counts as "否": no message, and the item stays.
    QTest::newRow("否") << ""
                        << "" << QStringList() << false;
    const QStringList failed{QStringLiteral("critical 删除错误: 删除图片出错！")};
    // An item has rows in two tables, so this row and the next refuse the deletion in one of them
    // at a time.
    QTest::newRow("content deletion refused")
        << UserPrompt::yes << "refuse ItemContents" << failed << false;
    QTest::newRow("directory deletion refused")
        << UserPrompt::yes << "refuse ItemLists" << failed << false;
    QTest::newRow("archive file gone") << UserPrompt::yes << "missing" << failed << false;
}

void TestImageViewDialog::deleteAsksAndReports()
{
    QFETCH(QString, answer);
    QFETCH(QString, archiveState);
    QFETCH(QStringList, messages);
    QFETCH(bool, deleted);
    const int id = addPhoto(encoded(quadrantPicture(QSize(40, 40))));
    ImageViewDialog viewer(storeOf(archive));
    viewer.showItem(id);
    viewer.show();
    // Set up after showItem, so the failure strikes the deletion and not the loading. section(' ',
    // 1) takes what follows the first space: "refuse ItemLists" gives "ItemLists".
    if (archiveState.startsWith(QLatin1String("refuse")))
        refuseWrites(archive, QStringLiteral("delete"), archiveState.section(' ', 1));
    const QString hidden = archive + QStringLiteral(".away");
    if (archiveState == QLatin1String("missing"))
        QVERIFY(QFile::rename(archive, hidden));

    prompts.answers = QStringList{answer};
    button(viewer, "tbDel")->click();
    const auto asked = prompts.requestsOf(UserPrompt::Question);
    // The question comes before the archive is touched, so it is asked once even when the file is
    // gone.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().title, QStringLiteral("删除图片"));
    QCOMPARE(asked.first().text, QStringLiteral("是否要将该图片删除？"));
    QCOMPARE(asked.first().closing, UserPrompt::ButtonsOnly);
    QCOMPARE(prompts.messages(), messages);
    // Only a successful deletion closes the viewer; after a refusal or an error it stays open, and
    // its result is still Rejected, the value a dialog starts with.
    QCOMPARE(viewer.isVisible(), !deleted);
    QCOMPARE(viewer.result(), deleted ? int(QDialog::Accepted) : int(QDialog::Rejected));

    // The archive is put back under its name so that its rows can be counted.
    if (archiveState == QLatin1String("missing"))
        QVERIFY(QFile::rename(hidden, archive));
    const QString where = QStringLiteral(" where ItemID=") + QString::number(id);
    // Adds up the item's rows in both tables, so 0 means that it is gone from both and a row left
    // in either counts as not deleted.
    const int rowsLeft =
        queryValue(archive, QStringLiteral("select (select count(*) from ItemLists") + where +
                                QStringLiteral(") + (select count(*) from ItemContents") + where +
                                QStringLiteral(")"))
            .toInt();
    QCOMPARE(rowsLeft == 0, deleted);
}

void TestImageViewDialog::photoModeShowsOnly()
{
    // A stored item of another size than the picture shown, there to prove that photo mode leaves
    // the archive alone.
    const int id = addPhoto(encoded(quadrantPicture(QSize(40, 40))));
    ImageViewDialog viewer(storeOf(archive));
    viewer.setPhotoMode(true);
    viewer.showImageData(QString::fromLatin1(encoded(quadrantPicture(QSize(300, 600))).toBase64()));
    // Needed for the isVisible() checks: the children of a window that was never shown are not
    // visible.
    viewer.show();
    QVERIFY(!button(viewer, "tbSave")->isVisible());
    QVERIFY(!button(viewer, "tbDel")->isVisible());
    QVERIFY(button(viewer, "tbZoomin")->isVisible());
    // 300 x 600 is bounded by the height of 570, hence 285 wide. The right turn makes it 570 x
    // 285, and zooming in by 1.2 gives 684 x 342.
    QCOMPARE(shownSize(viewer), QSize(285, 570));
    press(viewer, QStringLiteral("R+"));
    QCOMPARE(shownSize(viewer), QSize(684, 342));

    // Both answers would let a deletion or a save go through, so the calls below must stop before
    // asking, not at the prompt.
    prompts.answers = QStringList{UserPrompt::yes, files.filePath(QStringLiteral("x.png"))};
    viewer.saveToFile();
    viewer.delItem();
    QVERIFY(prompts.requests.isEmpty());
    QVERIFY(viewer.isVisible());
    QCOMPARE(queryValue(archive, QStringLiteral("select count(*) from ItemLists")).toInt(), 1);
    QVERIFY(id > 0);
}

QTEST_MAIN(TestImageViewDialog)
#include "tst_imageviewdialog.moc"
