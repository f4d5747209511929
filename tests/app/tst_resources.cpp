// The pictures, the waiting animation and the two translation catalogues compiled into the
// program.

#include <QImage>
#include <QMovie>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

namespace {
// Every picture the windows name.
const QStringList kPictures = {"delete_gray.png",   "file.png",        "sync.png",
                               "save.png",          "add.png",         "compress.png",
                               "mobile.png",        "photo.png",       "other.png",
                               "computer.png",      "password_0.png",  "folder.png",
                               "word.png",          "plus.png",        "password.png",
                               "action-undo.png",   "sound_0.png",     "check.png",
                               "wait.gif",          "excel.png",       "zoom-out.png",
                               "lock.png",          "text.png",        "no.png",
                               "clipboard-cut.png", "help.png",        "options.png",
                               "other_0.png",       "document.png",    "clipboard-copy.png",
                               "image.png",         "action-redo.png", "clipboard-paste.png",
                               "document_0.png",    "delete.png",      "photo_0.png",
                               "sound.png",         "zorvan.png",      "right_green.png",
                               "zoom-in.png",       "left_red.png",    "file_gray.png"};

// A name that isn't in the resources yields a null image, which stays null through the conversion,
// so a caller has to check isNull() itself. One shared pixel format lets the helpers below read
// colour and alpha alike, whatever format a picture was stored in.
QImage picture(const QString &name)
{
    return QImage(QStringLiteral(":/image/") + name).convertToFormat(QImage::Format_ARGB32);
}

// Fully transparent pixels are skipped, since their colour can't be seen. An image without visible
// pixels, a null one included, therefore counts as grey.
bool isGrey(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Neighbouring channels may differ by 2 to allow for rounding: (100, 102, 104) still
            // passes as grey, while (100, 103, 103) does not.
            if (c.alpha() > 0 && (qAbs(c.red() - c.green()) > 2 || qAbs(c.green() - c.blue()) > 2))
                return false;
        }
    }
    return true;
}

// Adds up the opacity of the pixels, 0 to 255 for each, as a measure of how strongly a picture
// shows: a fully opaque 16 x 16 picture gives 65280, a null or wholly transparent one 0.
qint64 totalAlpha(const QImage &image)
{
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(image.pixel(x, y));
    }
    return sum;
}
} // namespace

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void pictures_data();
    void pictures();
    void dimmedKinds_data();
    void dimmedKinds();
    void greyVariants_data();
    void greyVariants();
    void waitAnimationRunsAndLoops();
    void catalogues_data();
    void catalogues();
    void ownCatalogueIsSearchedFirst();
};

void TestResources::pictures_data()
{
    QTest::addColumn<QString>("name");
    // Pins the length of the list, so adding or dropping a picture means changing this number too.
    // On a mismatch the function returns before it has added a row.
    QCOMPARE(kPictures.size(), 42);
    for (const QString &name : kPictures)
        QTest::newRow(qPrintable(name)) << name;
}

void TestResources::pictures()
{
    QFETCH(QString, name);
    const QImage image = picture(name);
    QVERIFY(!image.isNull());
    QVERIFY(image.width() >= 16 && image.width() <= 48);
    QVERIFY(image.height() >= 16 && image.height() <= 48);
    QVERIFY2(totalAlpha(image) > 0, "fully transparent");
}

void TestResources::dimmedKinds_data()
{
    QTest::addColumn<QString>("kind");
    // Each kind is a file name stem: the test appends ".png" for the active picture and "_0.png"
    // for the dimmed one.
    for (const char *kind : {"password", "document", "photo", "sound", "other"})
        QTest::newRow(kind) << kind;
}

// The dimmed picture of a kind is its active picture, grey and fainter.
void TestResources::dimmedKinds()
{
    QFETCH(QString, kind);
    const QImage active = picture(kind + ".png");
    const QImage dimmed = picture(kind + "_0.png");
    // Equal sizes make the two alpha sums below comparable.
    QCOMPARE(dimmed.size(), active.size());
    // Without colour in the active picture, a grey dimmed one would prove nothing.
    QVERIFY(!isGrey(active));
    QVERIFY(isGrey(dimmed));
    // The product is taken before the integer division: an active sum of 1001 gives a limit of
    // 750, so the dimmed sum may be 749 at most.
    QVERIFY(totalAlpha(dimmed) < totalAlpha(active) * 3 / 4);
}

void TestResources::greyVariants_data()
{
    QTest::addColumn<QString>("base");
    QTest::newRow("delete") << "delete";
    QTest::newRow("file") << "file";
}

void TestResources::greyVariants()
{
    QFETCH(QString, base);
    const QImage grey = picture(base + "_gray.png");
    QCOMPARE(grey.size(), picture(base + ".png").size());
    QVERIFY(isGrey(grey));
    // Unlike the dimmed kinds, a grey variant keeps its full strength. Only the sums are compared,
    // not the alpha of each pixel.
    QCOMPARE(totalAlpha(grey), totalAlpha(picture(base + ".png")));
}

void TestResources::waitAnimationRunsAndLoops()
{
    QMovie movie(QStringLiteral(":/image/wait.gif"));
    QVERIFY(movie.isValid());
    const int frames = movie.frameCount();
    QVERIFY(frames > 4);
    int changes = 0; // GIF frames can only be read in order
    QImage previous;
    for (int i = 0; i < frames && movie.jumpToNextFrame(); ++i) {
        // The first pass compares with a null image, so a decoded first frame counts as a change.
        changes += movie.currentImage() != previous ? 1 : 0;
        previous = movie.currentImage();
    }
    // With 8 frames, 7 or 8 changes pass; more than one repeated picture in a row of frames fails.
    QVERIFY(changes >= frames - 1); // the first frame may already be current

    // The spy is attached before the start so that it records the frame numbers from the beginning
    // of the playback.
    QSignalSpy spy(&movie, &QMovie::frameChanged);
    movie.start();
    // It has played through and started over once frame 0 follows a later frame.
    QTRY_VERIFY_WITH_TIMEOUT(spy.size() > frames && spy.last().first().toInt() < frames, 10000);
    // Looks for a frame number lower than the one before it: in 6, 7, 0 the step from 7 to 0 sets
    // the flag, and later steps can't clear it.
    bool wrapped = false;
    for (int i = 1; i < spy.size(); ++i)
        wrapped |= spy.at(i).first().toInt() < spy.at(i - 1).first().toInt();
    QVERIFY(wrapped);
    // A movie that had used up its loops would have stopped by itself.
    QCOMPARE(movie.state(), QMovie::Running);
}

void TestResources::catalogues_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("translation");
    QTest::newRow("qt") << ":/qt_zh_CN.qm"
                        << "QPlatformTheme"
                        << "Cancel"
                        << "取消";
    // The ampersand marking the shortcut key is part of the source text, so the lookup needs it
    // spelled exactly so.
    QTest::newRow("qt file dialog") << ":/qt_zh_CN.qm"
                                    << "QFileDialog"
                                    << "&Open"
                                    << "打开(&O)";
    QTest::newRow("widgets OK") << ":/widgets.qm"
                                << "QPlatformTheme"
                                << "OK"
                                << "确定";
    QTest::newRow("widgets yes") << ":/widgets.qm"
                                 << "QPlatformTheme"
                                 << "&Yes"
                                 << "是";
    QTest::newRow("widgets no") << ":/widgets.qm"
                                << "QPlatformTheme"
                                << "&No"
                                << "否";
}

void TestResources::catalogues()
{
    QFETCH(QString, file);
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, translation);
    QTranslator translator;
    QVERIFY(translator.load(file, QString(), QString(), QString()));
    QVERIFY(!translator.isEmpty());
    // The translator is asked directly and never installed, so no other catalogue can supply the
    // answer. A text it lacks comes back empty and fails the comparison.
    QCOMPARE(translator.translate(qPrintable(context), qPrintable(source)), translation);
}

// Installed as the program does: Qt's catalogue first, ours last, so ours wins.
void TestResources::ownCatalogueIsSearchedFirst()
{
    QTranslator qt;
    QTranslator own;
    QVERIFY(qt.load(QStringLiteral(":/qt_zh_CN.qm"), QString(), QString(), QString()));
    QVERIFY(own.load(QStringLiteral(":/widgets.qm"), QString(), QString(), QString()));
    // Qt asks the translator installed last first and goes on to the earlier one when that has no
    // entry, so swapping these two lines would reverse the precedence.
    QCoreApplication::installTranslator(&qt);
    QCoreApplication::installTranslator(&own);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("是"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Ignore"), QStringLiteral("忽略"));
    // A failed comparison above returns before these removals; the destructor of a QTranslator
    // then takes it out of the application.
    QCoreApplication::removeTranslator(&own);
    QCoreApplication::removeTranslator(&qt);
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
