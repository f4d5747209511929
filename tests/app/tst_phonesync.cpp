// A whole exchange with the phone stand-in, through the program's own event loop: the window
// stays hidden until the phone pairs, the comparison proposes the right directions, the sync
// moves archives both ways byte for byte, the end is reported and the list follows each archive
// the phone placed, also when the comparison was closed as the run started. Every dialog is
// answered by the test.

#include "ArchiveCompareItem.h"
#include "ArchiveListView.h"
#include "DialogScript.h"
#include "MainWindow.h"
#include "Program.h"
#include "StorageFolders.h"
#include "TestFolders.h"
#include "TestHttpServer.h"
#include "UserPrompt.h"
#include "WindowProbe.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace WindowProbe;

namespace {
const QString travel = QStringLiteral("7f3a2c9e5b1d4e8fa6c0b2d4e6f81357.dat");
const QString websites = QStringLiteral("2b8e4d6f0a1c3e5f7a9b1c3d5e7f9a0b.dat");
const QString work = QStringLiteral("c4d6e8f0a2b4c6d8e0f2a4b6c8d0e2f4.dat");
const QString completion =
    QStringLiteral("与手机端同步完成！\n如果需要刷新手机端，请在手机端重新打开保险箱。");

void makeArchive(const QString &path, const QString &name, const QString &time, const QString &text)
{
    QCOMPARE(QProcess::execute(QStringLiteral(SAMPLE_ARCHIVE_PROGRAM),
                               {path, QStringLiteral("--name"), name, QStringLiteral("--time"),
                                time, QStringLiteral("--text"), text}),
             0);
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

MainWindow *programWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<MainWindow *>(widget))
            return window;
    }
    return nullptr;
}

// The rows of the comparison in the order shown: file name and direction.
QStringList compareRows(QDialog *dialog)
{
    QStringList rows;
    QLayout *layout = dialog->findChild<QLayout *>(QStringLiteral("layMain"));
    for (int i = 0; i < layout->count(); ++i) {
        auto *row = qobject_cast<ArchiveCompareItem *>(layout->itemAt(i)->widget());
        if (!row)
            continue;
        const ArchiveRecordPtr record =
            row->phoneArchive() ? row->phoneArchive() : row->pcArchive();
        rows.append(record->fileName() + QLatin1Char(' ') +
                    QString::number(kindNumber(row->operation())));
    }
    return rows;
}

// The archive rows of the main window: name line and time line as shown.
QStringList archiveRows(const MainWindow *window)
{
    QStringList rows;
    const ArchiveListView *archives = archiveList(window);
    for (int i = 0; i < archives->model()->rowCount(); ++i) {
        const QStringList texts = archiveRowText(archives, i).split(QLatin1Char('|'));
        rows.append(texts.first() + QLatin1Char(' ') + texts.last());
    }
    return rows;
}

int vaultArchiveCount()
{
    return QDir(StorageFolders::vaultFolder())
        .entryList({QStringLiteral("*.dat")}, QDir::Files)
        .size();
}
} // namespace

class TestPhoneSync : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void wholeExchange();
    void comparisonClosedMidRun_data();
    void comparisonClosedMidRun();

private:
    void makeArchives();
    void answerPairing();
    void answerComparison();
    void closeWhenListed();
    bool syncReported() const;

    std::unique_ptr<TestHttpServer> pairingService;
    std::unique_ptr<DialogScript> dialogs;
    std::unique_ptr<QTemporaryDir> phoneFolder;
    QProcess phone;
    QList<UserPrompt::Request> prompts;
    QList<bool> windowVisibleDuringPairing;
    QStringList comparison;
    QStringList listed;
    QString listedCount;
    QString syncStatusAtStart;
    bool syncStatusShownAtTheEnd = true;
};

void TestPhoneSync::init()
{
    TestFolders::resetVaultAndTemp();
    prompts.clear();
    windowVisibleDuringPairing.clear();
    listed.clear();
    syncStatusAtStart.clear();
    QTRY_VERIFY2_WITH_TIMEOUT(syncPortFree(), syncPortTaken, 30000);
    pairingService = std::make_unique<TestHttpServer>();
    pairingService->useAsCloudService();
    pairingService->setResponder([](int, httplib::Response &response) {
        response.set_content(R"({"errorcode":0,"data":{"token":"tokenA"}})", "application/json");
    });
    UserPrompt::setResponder([this](const UserPrompt::Request &request) {
        prompts.append(request);
        return request.kind == UserPrompt::Question ? UserPrompt::yes : QString();
    });
    dialogs = std::make_unique<DialogScript>();
    phoneFolder = std::make_unique<QTemporaryDir>();
}

void TestPhoneSync::cleanup()
{
    phone.kill();
    phone.waitForFinished();
    UserPrompt::setResponder({});
    dialogs.reset();
    pairingService.reset();
}

// The phone scans the code shown and announces its folder.
void TestPhoneSync::answerPairing()
{
    dialogs->on("QRCodeDialog", [this](QDialog *dialog) {
        windowVisibleDuringPairing.append(programWindow()->isVisible());
        dialog->show();
        phone.start(QStringLiteral(PHONE_PROGRAM),
                    {QStringLiteral("--token"), QStringLiteral("ZORVA") + shownPairingToken(dialog),
                     QStringLiteral("--folder"), phoneFolder->path(), QStringLiteral("--interval"),
                     QStringLiteral("100"), QStringLiteral("--timeout"), QStringLiteral("60000")});
        if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 20000))
            dialog->reject();
        return dialog->result();
    });
}

// Notes the rows, starts the sync and lets it run to its end.
void TestPhoneSync::answerComparison()
{
    dialogs->on("ArchivesCompareDialog", [this](QDialog *dialog) {
        dialog->show();
        comparison = compareRows(dialog);
        dialog->findChild<QToolButton *>(QStringLiteral("toolSyncStart"))->click();
        if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 30000))
            dialog->reject();
        return dialog->result();
    });
}

// Once the archive list holds a row for every archive of the vault, notes it and closes the
// window, which ends the program. The list grows a row at a time, letting events through.
void TestPhoneSync::closeWhenListed()
{
    auto *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll] {
        MainWindow *window = programWindow();
        const auto *count =
            window ? window->findChild<QLabel *>(QStringLiteral("countLabel")) : nullptr;
        if (!count || !count->text().startsWith(QStringLiteral("共有")) || !syncReported() ||
            archiveRows(window).size() != vaultArchiveCount())
            return;
        listed = archiveRows(window);
        listedCount = count->text();
        syncStatusShownAtTheEnd =
            window->findChild<QLabel *>(QStringLiteral("syncLabel"))->isVisible();
        poll->deleteLater();
        window->close();
    });
    poll->start(50);
    QTimer::singleShot(90000, poll, [] {
        if (MainWindow *window = programWindow())
            window->close();
    });
}

bool TestPhoneSync::syncReported() const
{
    return std::any_of(prompts.cbegin(), prompts.cend(), [](const UserPrompt::Request &prompt) {
        return prompt.title == QStringLiteral("同步");
    });
}

// The phone has the travel archive newer and the websites archive alone; the desktop has the
// work archive alone.
void TestPhoneSync::makeArchives()
{
    const QString phoneDir = phoneFolder->path() + QLatin1Char('/');
    QDir().mkpath(StorageFolders::vaultFolder());
    makeArchive(phoneDir + travel, QStringLiteral("旅行资料"),
                QStringLiteral("2024-05-02 09:30:00"), QStringLiteral("酒店.txt=京都"));
    makeArchive(phoneDir + websites, QStringLiteral("网站密码"),
                QStringLiteral("2024-04-20 18:05:00"), QStringLiteral("邮箱.txt=me@example.com"));
    makeArchive(vaultFile(travel), QStringLiteral("旅行资料"),
                QStringLiteral("2024-03-15 08:00:00"), QStringLiteral("护照.txt=E1"));
    makeArchive(vaultFile(work), QStringLiteral("工作笔记"), QStringLiteral("2024-05-01 17:45:00"),
                QStringLiteral("周报.txt=同步"));
}

void TestPhoneSync::wholeExchange()
{
    makeArchives();
    const QString phoneDir = phoneFolder->path() + QLatin1Char('/');
    const QByteArray phoneTravel = contentOf(phoneDir + travel);
    const QByteArray phoneWebsites = contentOf(phoneDir + websites);
    const QByteArray desktopWork = contentOf(vaultFile(work));
    answerPairing();
    answerComparison();
    closeWhenListed();

    QCOMPARE(Program::run(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(phone.state(), QProcess::NotRunning, 10000);

    QCOMPARE(windowVisibleDuringPairing, QList<bool>{false});
    QCOMPARE(comparison, QStringList({websites + " 1", travel + " 1", work + " 2"}));
    QCOMPARE(phone.exitCode(), 0);
    QCOMPARE(contentOf(vaultFile(travel)), phoneTravel);
    QCOMPARE(contentOf(vaultFile(websites)), phoneWebsites);
    QCOMPARE(contentOf(phoneDir + work), desktopWork);
    QCOMPARE(QDir(StorageFolders::vaultFolder()).entryList(QDir::Files),
             QStringList({websites, travel, work}));
    QVERIFY(std::any_of(prompts.cbegin(), prompts.cend(), [](const UserPrompt::Request &prompt) {
        return prompt.kind == UserPrompt::Information && prompt.title == QStringLiteral("同步") &&
               prompt.text == completion;
    }));
    // The phone's newer copy of the travel archive, and its new archive added after the
    // desktop's.
    QCOMPARE(listed, QStringList({"旅行资料  (1个文件) 修改日期：2024-05-02 09:30:00",
                                  "工作笔记  (1个文件) 修改日期：2024-05-01 17:45:00",
                                  "网站密码  (1个文件) 修改日期：2024-04-20 18:05:00"}));
    QCOMPARE(listedCount, QStringLiteral("共有文件夹3个"));
}

void TestPhoneSync::comparisonClosedMidRun_data()
{
    QTest::addColumn<bool>("uploadFails");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("every transfer succeeds")
        << false << completion
        << QStringList({"旅行资料  (1个文件) 修改日期：2024-05-02 09:30:00",
                        "工作笔记  (1个文件) 修改日期：2024-05-01 17:45:00",
                        "网站密码  (1个文件) 修改日期：2024-04-20 18:05:00"});
    QTest::newRow("the new archive arrives cut short")
        << true << QStringLiteral("同步失败：网站密码")
        << QStringList({"旅行资料  (1个文件) 修改日期：2024-05-02 09:30:00",
                        "工作笔记  (1个文件) 修改日期：2024-05-01 17:45:00"});
}

// Closed as soon as the run starts, the comparison leaves the run going: the status bar follows
// it, its end is reported all the same, and the list follows each archive the phone placed.
void TestPhoneSync::comparisonClosedMidRun()
{
    QFETCH(bool, uploadFails);
    QFETCH(QString, report);
    QFETCH(QStringList, rows);
    makeArchives();
    const QString phoneWebsites = phoneFolder->path() + QLatin1Char('/') + websites;
    answerPairing();
    dialogs->on("ArchivesCompareDialog", [&](QDialog *dialog) {
        // The phone has listed it whole; what it sends is half of it.
        if (uploadFails)
            QFile(phoneWebsites).resize(QFileInfo(phoneWebsites).size() / 2);
        dialog->show();
        dialog->findChild<QToolButton *>(QStringLiteral("toolSyncStart"))->click();
        const auto *status = programWindow()->findChild<QLabel *>(QStringLiteral("syncLabel"));
        syncStatusAtStart = status->isVisible() ? status->text() : QString();
        return int(QDialog::Rejected);
    });
    closeWhenListed();

    QCOMPARE(Program::run(), 0);

    QCOMPARE(syncStatusAtStart, QStringLiteral("正在与手机端同步：0/3"));
    const auto reports =
        std::count_if(prompts.cbegin(), prompts.cend(), [](const UserPrompt::Request &prompt) {
            return prompt.title == QStringLiteral("同步");
        });
    QCOMPARE(reports, 1);
    const auto shown =
        std::find_if(prompts.cbegin(), prompts.cend(), [](const UserPrompt::Request &prompt) {
            return prompt.title == QStringLiteral("同步");
        });
    QCOMPARE(shown->text, report);
    QCOMPARE(shown->kind, uploadFails ? UserPrompt::Critical : UserPrompt::Information);
    QCOMPARE(listed, rows);
    QVERIFY(!syncStatusShownAtTheEnd);
}

QTEST_MAIN(TestPhoneSync)
#include "tst_phonesync.moc"
