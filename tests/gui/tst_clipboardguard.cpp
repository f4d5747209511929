// Passwords on the clipboard: marked as secret, cleared on time or when the guard goes, from
// the clipboard and the primary selection, and only while they still hold them.

#include "ClipboardGuard.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Made up for the test; the checks compare against it whole.
const QString secret = QStringLiteral("s3cret-Pass!");

// The same setting the program reads, in the settings folder of this test.
void setClearSeconds(int seconds)
{
    // The object goes at the end of the function and writes the value out, so it is in place
    // before the guard is next asked to copy.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brisallo"),
                       QStringLiteral("Brisallo"));
    settings.setValue(QStringLiteral("clipboardClearSeconds"), seconds);
}

QClipboard *clipboard()
{
    return QApplication::clipboard();
}
} // namespace

class TestClipboardGuard : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void copiedWithSecretHint();
    void clearedAfterTheSetTime();
    void keepsWhatTheUserCopiedMeanwhile_data();
    void keepsWhatTheUserCopiedMeanwhile();
    void goingGuardClears_data();
    void goingGuardClears();
    void emptyPasswordNotCopied();
    void clearsItsPasswordWithoutTheMark_data();
    void clearsItsPasswordWithoutTheMark();
    void clearsThePrimarySelection();

private:
    // Parent of the guard: deleting it takes the guard along, as at shutdown. A test that does so
    // sets it to null, so that cleanup() does not delete it twice, and leaves guard alone from
    // then on.
    QObject *owner = nullptr;
    ClipboardGuard *guard = nullptr;
};

void TestClipboardGuard::init()
{
    // Without this variable the settings would go to the real configuration of whoever runs the
    // test.
    QVERIFY(!qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
    // A short time by default; tests that must not meet the timed clearing set 30 seconds.
    setClearSeconds(1);
    clipboard()->clear();
    owner = new QObject;
    guard = new ClipboardGuard(owner);
}

void TestClipboardGuard::cleanup()
{
    delete owner;
    // Needed after the guard is gone, because it leaves text that is not its own, such as "kept"
    // or "mine", for the next test to find.
    clipboard()->clear();
}

void TestClipboardGuard::copiedWithSecretHint()
{
    // The guard already exists, so this passes only if it reads the setting after its
    // construction.
    setClearSeconds(30);
    QSignalSpy notices(guard, &ClipboardGuard::notice);
    const QDateTime copiedAt = QDateTime::currentDateTime();

    QVERIFY(guard->copySecret(secret));

    QCOMPARE(clipboard()->text(), secret);
    // The mark by which clipboard managers that know it can keep the password out of their
    // history.
    QCOMPARE(clipboard()->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")),
             QByteArray("secret"));
    QCOMPARE(notices.count(), 1);
    const QString text = notices.first().at(0).toString();
    // The second argument is how long the notice stands, in milliseconds: as long as the password
    // does.
    QCOMPARE(notices.first().at(1).toInt(), 30000);
    // Says when: the clock time thirty seconds on (allowing the second to turn meanwhile).
    const QStringList expected = {copiedAt.addSecs(30).toString("HH:mm:ss"),
                                  copiedAt.addSecs(31).toString("HH:mm:ss")};
    QVERIFY2(text.contains(expected.at(0)) || text.contains(expected.at(1)), qPrintable(text));
    QVERIFY(!text.contains(secret));
}

void TestClipboardGuard::clearedAfterTheSetTime()
{
    QSignalSpy notices(guard, &ClipboardGuard::notice);
    QVERIFY(guard->copySecret(secret));
    // A fifth of the one-second time: the password must still be there to paste.
    QTest::qWait(200);
    QCOMPARE(clipboard()->text(), secret);

    QTRY_VERIFY_WITH_TIMEOUT(clipboard()->text().isEmpty(), 3000);
    QCOMPARE(notices.last().at(0).toString(), QStringLiteral("剪贴板中的密码已清除"));
}

void TestClipboardGuard::keepsWhatTheUserCopiedMeanwhile_data()
{
    QTest::addColumn<QString>("copiedByUser");
    QTest::newRow("other text") << "a note of my own";
    // The clipboard looks the same here whether the guard cleared it or not, so this row rests on
    // the last notice, which must not be the one that reports clearing.
    QTest::newRow("empty text") << "";
}

void TestClipboardGuard::keepsWhatTheUserCopiedMeanwhile()
{
    QFETCH(QString, copiedByUser);
    QSignalSpy notices(guard, &ClipboardGuard::notice);
    QVERIFY(guard->copySecret(secret));

    clipboard()->setText(copiedByUser);
    // Half a second past the set time. Nothing is expected to happen, so there is no condition to
    // wait for.
    QTest::qWait(1500);

    QCOMPARE(clipboard()->text(), copiedByUser);
    // The notice that promised clearing is withdrawn.
    QCOMPARE(notices.last().at(0).toString(), QString());
}

void TestClipboardGuard::goingGuardClears_data()
{
    QTest::addColumn<QString>("copiedByUser");
    QTest::addColumn<QString>("remaining");
    // A null text stands for a user who copied nothing; the test then leaves the password in
    // place.
    QTest::newRow("still ours") << QString() << QString();
    QTest::newRow("user's copy") << "mine"
                                 << "mine";
}

// As at shutdown, long before the set time.
void TestClipboardGuard::goingGuardClears()
{
    QFETCH(QString, copiedByUser);
    QFETCH(QString, remaining);
    // Far longer than the test runs, so only the guard's end can do the clearing.
    setClearSeconds(30);
    QVERIFY(guard->copySecret(secret));
    if (!copiedByUser.isEmpty())
        clipboard()->setText(copiedByUser);

    delete owner;
    owner = nullptr;

    QCOMPARE(clipboard()->text(), remaining);
}

void TestClipboardGuard::emptyPasswordNotCopied()
{
    clipboard()->setText(QStringLiteral("kept"));
    QSignalSpy notices(guard, &ClipboardGuard::notice);

    QVERIFY(!guard->copySecret(QString()));

    QCOMPARE(clipboard()->text(), QStringLiteral("kept"));
    // The refusal is not silent: the one notice says why nothing was copied.
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.first().at(0).toString(), QStringLiteral("密码为空，没有复制"));
}

void TestClipboardGuard::clearsItsPasswordWithoutTheMark_data()
{
    QTest::addColumn<bool>("onTime");
    QTest::newRow("on time") << true;
    QTest::newRow("at exit") << false;
}

// A clipboard manager takes the copy over and offers it again without the mark: it is still
// the password.
void TestClipboardGuard::clearsItsPasswordWithoutTheMark()
{
    QFETCH(bool, onTime);
    // At exit the timer must play no part, so it is set out of reach.
    setClearSeconds(onTime ? 1 : 30);
    QVERIFY(guard->copySecret(secret));

    // setText() replaces the whole clipboard content, and the mark goes with the old content. The
    // next line makes sure of it, as the test would otherwise prove nothing.
    clipboard()->setText(secret);
    QVERIFY(!clipboard()->mimeData()->hasFormat(ClipboardGuard::secretHintFormat));

    if (onTime) {
        QTRY_VERIFY_WITH_TIMEOUT(clipboard()->text().isEmpty(), 3000);
    } else {
        delete owner;
        owner = nullptr;
        QCOMPARE(clipboard()->text(), QString());
    }
}

// Selected in a field, or copied there by a clipboard manager.
void TestClipboardGuard::clearsThePrimarySelection()
{
    if (!clipboard()->supportsSelection())
        QSKIP("This platform has no primary selection (as with offscreen): nothing to clear");
    setClearSeconds(30);
    QVERIFY(guard->copySecret(secret));
    clipboard()->setText(secret, QClipboard::Selection);
    // The clipboard and the selection now differ, so each must be judged by its own content: the
    // selection is cleared and the user's text stays.
    clipboard()->setText(QStringLiteral("mine"));

    delete owner;
    owner = nullptr;

    QCOMPARE(clipboard()->text(QClipboard::Selection), QString());
    QCOMPARE(clipboard()->text(), QStringLiteral("mine"));
}

QTEST_MAIN(TestClipboardGuard)
#include "tst_clipboardguard.moc"
