// Files dropped from the desktop on the item list of the main window, over real archives:
// added as "添加文件" adds them, several under a progress box, folders refused.

#include "CommandFixture.h"
#include "ItemListView.h"
#include "ItemStore.h"
#include "MainWindow.h"

#include <functional>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
// Makes a file to drop in the sources folder, or names one of the system's; its path.
using SourceMaker = std::function<QString(const QTemporaryDir &sources)>;

// The caller owns the returned data and has to keep it alive as long as an event built on it is in
// use, since drag and drop events only hold a pointer to it.
QMimeData *filesData(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

// Whether the widget takes the drag as it enters, and the drop action it chose.
bool acceptsDrag(QWidget *area, const QMimeData *data, Qt::DropActions actions)
{
    // sendEvent delivers the event at once, so the widget's answer can be read from the same
    // object on the next line.
    QDragEnterEvent enter(area->rect().center(), actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &enter);
    // Being accepted is not enough: the action must have been set to copy too. A widget that
    // accepts the drag but leaves it a move counts as refusing.
    return enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
}

QString progressState()
{
    // Finds the progress box from outside, as the first visible one among the top-level windows,
    // and gives "value/maximum label", for example "1/3 正在添加文件：pictures". With no box visible the
    // result is empty. The label is filled in last, so a "%1" in a file name is not replaced.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *progress = qobject_cast<QProgressDialog *>(widget);
        if (progress && progress->isVisible())
            return QStringLiteral("%1/%2 %3")
                .arg(progress->value())
                .arg(progress->maximum())
                .arg(progress->labelText());
    }
    return QString();
}
} // namespace

// Lets a SourceMaker be a column of test data and be fetched again. The macro has to stand at
// global scope, so it comes after the unnamed namespace.
Q_DECLARE_METATYPE(SourceMaker)

class TestFileDrop : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void dragsOfLocalFilesAreTaken_data();
    void dragsOfLocalFilesAreTaken();
    void droppedFile_data();
    void droppedFile();
    void droppedFolderAmongFiles();
    void droppedNonPlainFile_data();
    void droppedNonPlainFile();
    void droppedWithoutSelectedArchive();
    void shiftDropEndsAsCopy();

private:
    QString source(const QString &name, qint64 size = 16) const;
    void openNotes();
    // Drops the paths on the item list as the desktop would, and lets the drop be handled.
    void drop(const QStringList &paths);
    QWidget *dropArea() const;

    // Both are made anew by init(), which Qt Test calls before every test and every row of its
    // table, so no archive or source file carries over from one row to the next.
    std::unique_ptr<CommandFixture> fixture;
    std::unique_ptr<QTemporaryDir> sources;
};

void TestFileDrop::init()
{
    fixture = std::make_unique<CommandFixture>();
    sources = std::make_unique<QTemporaryDir>();
}

void TestFileDrop::cleanup()
{
    // The fixture goes right after each test; the folder of sources stays until the next init()
    // replaces it or the test object ends.
    fixture.reset();
}

// Makes a file in the sources folder and returns its path. A name ending in ".png" gets a real
// picture of 200 by 100 and the size is ignored; any other file is given its length by resize(),
// without writing content, so even one above the size limit is quick to make.
QString TestFileDrop::source(const QString &name, qint64 size) const
{
    const QString path = sources->filePath(name);
    if (name.endsWith(QLatin1String(".png"))) {
        QImage(200, 100, QImage::Format_RGB32).save(path);
    } else {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.resize(size);
    }
    return path;
}

void TestFileDrop::openNotes()
{
    // The archive is made before the window opens, with one item, "item1.txt"; the item counts in
    // the tests include it. The click then selects the archive, which adding files requires.
    CommandFixture::createArchive(QStringLiteral("Notes"), 1);
    fixture->openWindow();
    fixture->click(QStringLiteral("Notes"));
}

// Item views receive drag and drop events on their viewport, not on the view itself, so the events
// are sent there.
QWidget *TestFileDrop::dropArea() const
{
    return fixture->itemList()->viewport();
}

void TestFileDrop::drop(const QStringList &paths)
{
    std::unique_ptr<QMimeData> data(filesData(paths));
    // A drop only follows a drag that was accepted, so the enter event is sent first, as in a real
    // drag. A failed check here returns from this helper only; the calling test goes on.
    QVERIFY(acceptsDrag(dropArea(), data.get(), Qt::CopyAction | Qt::MoveAction));
    QDropEvent dropEvent(dropArea()->rect().center(), Qt::CopyAction | Qt::MoveAction, data.get(),
                         Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dropArea(), &dropEvent);
    // Returns once the first prompt has been recorded. With several files more prompts can follow,
    // so a test that expects them has to wait for them itself.
    QVERIFY(dropEvent.isAccepted());
    QCOMPARE(dropEvent.dropAction(), Qt::CopyAction);
    // The files go in once the drop itself is over.
    QTRY_VERIFY(!fixture->requests.isEmpty());
}

void TestFileDrop::dragsOfLocalFilesAreTaken_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<int>("actions");
    QTest::addColumn<bool>("taken");

    QTest::newRow("file, copy or move") << true << int(Qt::CopyAction | Qt::MoveAction) << true;
    // If only a move is offered there is no copy to choose, so the drag is refused instead of
    // being turned into something the source did not offer.
    QTest::newRow("file, move only") << true << int(Qt::MoveAction) << false;
    QTest::newRow("text only") << false << int(Qt::CopyAction) << false;
}

// A move is never accepted: the source would delete its file once it was "moved".
void TestFileDrop::dragsOfLocalFilesAreTaken()
{
    QFETCH(bool, withFile);
    QFETCH(int, actions);
    QFETCH(bool, taken);
    openNotes();
    QMimeData data;
    if (withFile)
        data.setUrls({QUrl::fromLocalFile(source(QStringLiteral("a.txt")))});
    else
        data.setText(QStringLiteral("just text"));

    // The drag alone is tested; no drop follows, so nothing is added.
    QCOMPARE(acceptsDrag(dropArea(), &data, Qt::DropActions(actions)), taken);
}

void TestFileDrop::droppedFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("thumbnail");
    QTest::addColumn<QStringList>("prompts");

    const QStringList added{"information 添加文件: 文件添加成功！"};
    // The size of 0 plays no part, since source() ignores it for pictures; the test compares the
    // stored size with the file on the disk.
    QTest::newRow("picture") << "photo.png" << qint64(0) << 3 << true << added;
    QTest::newRow("document") << "report.docx" << qint64(3000) << 4 << false << added;
    // One byte over the limit, the smallest size that must be refused. Kind 0 marks a refused
    // file: the test then expects the one item that was there before and stops.
    QTest::newRow("too large") << "huge.bin" << ItemStore::maxFileSize + 1 << 0 << false
                               << QStringList{"critical 文件: 文件太大，无法添加到保险箱"};
}

void TestFileDrop::droppedFile()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(int, kind);
    QFETCH(bool, thumbnail);
    QFETCH(QStringList, prompts);
    openNotes();
    const QString path = source(name, size);

    drop({path});

    QCOMPARE(fixture->prompts(), prompts);
    // The archive starts with one item, so 2 means the file went in. It may show up after the
    // prompt, hence the wait.
    QTRY_COMPARE(fixture->itemNames().size(), kind ? 2 : 1);
    if (!kind)
        return;
    QCOMPARE(fixture->itemNames().last(), name);
    // Index 1 is the added file, behind the fixture's own item at 0.
    const ItemRecord record = fixture->itemRecord(1);
    QCOMPARE(kindNumber(record.type()), kind);
    QCOMPARE(record.size(), QFileInfo(path).size());
    // The record keeps its thumbnail as Base64 text. For a document this decodes to a null image,
    // which is what the table expects with thumbnail false.
    const QImage stored = QImage::fromData(QByteArray::fromBase64(record.image().toLatin1()));
    QCOMPARE(stored.isNull(), !thumbnail);
    // The picture of 200 by 100 is reduced to a width of 64, and keeping its shape gives 64 * 100
    // / 200 = 32 for the height.
    if (thumbnail)
        QCOMPARE(stored.size(), QSize(64, 32));
    QCOMPARE(fixture->statusText(), QStringLiteral("[Notes]包含文件2个"));
    QVERIFY(fixture->archiveRowText(QStringLiteral("Notes")).startsWith("Notes  (2个文件)"));
}

// One after another under the progress box; the folder is refused on its turn and the files
// around it still go in.
void TestFileDrop::droppedFolderAmongFiles()
{
    openNotes();
    const QString folder = sources->filePath(QStringLiteral("pictures"));
    QVERIFY(QDir().mkpath(folder));
    QStringList progressWhenAsked;
    // Takes over the prompts to note what the progress box shows at the moment of each one. It has
    // to go on recording the requests itself, since drop() waits for the first of them. The noted
    // list is a local captured by reference, so the test waits for both prompts before it ends.
    UserPrompt::setResponder([&](const UserPrompt::Request &request) {
        fixture->requests.append(request);
        progressWhenAsked.append(progressState());
        return QString();
    });

    drop({source(QStringLiteral("a.txt")), folder, source(QStringLiteral("b.txt"))});

    QTRY_COMPARE(fixture->prompts().size(), 2);
    QCOMPARE(fixture->prompts(),
             QStringList({"critical 添加文件: “pictures”是一个目录，只能添加文件",
                          "information 添加文件: 2个文件添加成功！"}));
    // The folder is second of three, so one file is done when it is refused: "1/3". By the final
    // message the box is gone, so its state is empty.
    QCOMPARE(progressWhenAsked, QStringList({"1/3 正在添加文件：pictures", QString()}));
    QCOMPARE(fixture->itemNames(), QStringList({"item1.txt", "a.txt", "b.txt"}));
    QCOMPARE(fixture->statusText(), QStringLiteral("[Notes]包含文件3个"));
}

void TestFileDrop::droppedNonPlainFile_data()
{
    QTest::addColumn<SourceMaker>("makeSource");
    QTest::addColumn<QString>("message");

    // Gives a maker that creates a symbolic link in the sources folder, or returns an empty path
    // if that fails. Target and name are captured by value because the maker runs later, in the
    // test, when this function has long returned.
    const auto linkTo = [](const QString &target, const QString &name) {
        return SourceMaker([target, name](const QTemporaryDir &sources) {
            return QFile::link(target, sources.filePath(name)) ? sources.filePath(name) : QString();
        });
    };
    QTest::newRow("pipe") << SourceMaker([](const QTemporaryDir &sources) {
        const QString path = sources.filePath(QStringLiteral("pipe"));
        // mkfifo makes a named pipe and returns 0 on success. Opening such a pipe for reading
        // would normally block until something writes to it, so it has to be recognised before it
        // is opened.
        return mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
    }) << "“pipe”是一个管道，不是普通文件，只能添加普通文件";
    QTest::newRow("link to a device") << linkTo(QStringLiteral("/dev/null"), QStringLiteral("null"))
                                      << "“null”是一个设备，不是普通文件，只能添加普通文件";
    // A link can be made without its target existing, and that is the case wanted here.
    QTest::newRow("broken link") << linkTo(QStringLiteral("/no/such/file"), QStringLiteral("gone"))
                                 << "“gone”是一个失效的链接，它指向的文件不存在";
    // Reports 0 bytes and holds more.
    QTest::newRow("file of /proc")
        << SourceMaker([](const QTemporaryDir &) { return QStringLiteral("/proc/self/status"); })
        << "“status”在读取时与它报告的大小不符（也许正在被修改），没有添加。";
    // Reports a page and holds a line.
    QTest::newRow("file of /sys") << SourceMaker([](const QTemporaryDir &) {
        return QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled");
    }) << "“enabled”在读取时与它报告的大小不符（也许正在被修改），没有添加。";
}

// Whatever is not a plain file that reads as long as it says is refused, saying why, and
// nothing of it is stored.
void TestFileDrop::droppedNonPlainFile()
{
    QFETCH(SourceMaker, makeSource);
    QFETCH(QString, message);
    const QString path = makeSource(*sources);
    // QFileInfo::exists follows links and is false for a broken one, so links are let through
    // first; otherwise the broken link row would be skipped and never tested. The skip is for
    // systems without the /proc or /sys file, and for a source that could not be made.
    if (!QFileInfo(path).isSymLink() && !QFileInfo::exists(path))
        QSKIP("This system has no such file.");
    openNotes();

    drop({path});

    QCOMPARE(fixture->prompts(), QStringList{"critical 添加文件: " + message});
    fixture->click(QStringLiteral("Notes"));
    QCOMPARE(fixture->itemNames(), QStringList{"item1.txt"});
    QCOMPARE(fixture->statusText(), QStringLiteral("[Notes]包含文件1个"));
}

void TestFileDrop::droppedWithoutSelectedArchive()
{
    CommandFixture::createArchive(QStringLiteral("Notes"), 1);
    // The window opens but no archive is clicked. The drag is still accepted, as drop() checks,
    // and the refusal comes as a prompt afterwards.
    fixture->openWindow();

    drop({source(QStringLiteral("a.txt"))});

    QCOMPARE(fixture->prompts(), QStringList{"critical 添加文件: 请首先选择一个文件夹"});
    QCOMPARE(fixture->itemCount(), 0);
}

// With Shift held the desktop proposes a move; the drop still ends as a copy, so the source
// keeps its file.
void TestFileDrop::shiftDropEndsAsCopy()
{
    openNotes();
    const QString path = source(QStringLiteral("keep.txt"));
    std::unique_ptr<QMimeData> data(filesData({path}));
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    // The events are built here and not through drop(), which sends them without a modifier key.
    QDragEnterEvent enter(dropArea()->rect().center(), actions, data.get(), Qt::LeftButton,
                          Qt::ShiftModifier);
    // Checks the premise: with Shift held and both actions offered, Qt proposes a move. Without
    // this the test could pass although no move was ever proposed.
    QCOMPARE(enter.proposedAction(), Qt::MoveAction);
    QApplication::sendEvent(dropArea(), &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QDropEvent dropEvent(dropArea()->rect().center(), actions, data.get(), Qt::LeftButton,
                         Qt::ShiftModifier);
    QCOMPARE(dropEvent.proposedAction(), Qt::MoveAction);

    QApplication::sendEvent(dropArea(), &dropEvent);

    QVERIFY(dropEvent.isAccepted());
    QCOMPARE(dropEvent.dropAction(), Qt::CopyAction);
    // The file is added after the drop event has been handled, so the list is polled until it
    // appears.
    QTRY_COMPARE(fixture->itemNames(), QStringList({"item1.txt", "keep.txt"}));
    QVERIFY(QFileInfo::exists(path));
}

// Provides main(), which creates the application object and runs the slots. The moc output is
// included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestFileDrop)
#include "tst_filedrop.moc"
