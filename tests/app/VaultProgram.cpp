// The program as it starts, for tst_vaultinstance, which runs two of it on one vault. Its
// standard output tells the test what it does, a line each:
//   "dialog <class>"    a modal dialog ran, "box <title>: <text>" a message box was shown,
//   "pairing <token>"   the pairing dialog shows its code (when a phone is to pair),
//   "ready"             the main window lists the vault after the pairing, nothing modal
//                       over it,
//   "raised <class>"    a window came to the front, "held" the re-encryption waits.
// Its standard input carries the test's commands, a line each: "set <new passphrase>",
// "change <current> <new>", "lock", "release" (the held re-encryption goes on).
// The environment says how it starts:
//   BRISALLO_UNLOCK     the passphrase its first unlock gives;
//   BRISALLO_PHONE=1    a phone pairs and the comparison's sync is started; without it the
//                       pairing dialog is accepted and the comparison closed at once;
//   BRISALLO_HOLD       the archive file name whose re-encryption waits for "release". The
//                       program is not changed for it: SQLite calls a progress handler, set on
//                       each connection of the process, on the re-encrypting thread itself.
// Every question is answered "yes".

#include "DialogScript.h"
#include "MainWindow.h"
#include "Program.h"
#include "UserPrompt.h"
#include "WindowProbe.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>

namespace {
QSemaphore released;
std::atomic<bool> heldOnce{false};
QByteArray holdName;

void say(const QString &line)
{
    QString text = line;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

MainWindow *programWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<MainWindow *>(widget))
            return window;
    }
    return nullptr;
}

// Runs on the job's thread, inside the export of the archive into its re-encrypted copy: the
// copy ".<name>.rekey" is there, the archives before it are under the new key.
int holdRekey(void *connection)
{
    auto *database = static_cast<sqlite3 *>(connection);
    const char *main = sqlite3_db_filename(database, "main");
    const char *target = sqlite3_db_filename(database, "rekeyed");
    if (!main || !target || !*target || !QByteArray(main).endsWith("/" + holdName) ||
        heldOnce.exchange(true))
        return 0;
    say(QStringLiteral("held"));
    released.acquire();
    return 0;
}

int watchConnection(sqlite3 *database, const char **, const sqlite3_api_routines *)
{
    sqlite3_progress_handler(database, 1, holdRekey, database);
    return SQLITE_OK;
}

void fill(QDialog *dialog, const char *field, const QString &text)
{
    if (auto *edit = dialog->findChild<QLineEdit *>(QLatin1String(field)))
        QTest::keyClicks(edit, text);
}

// Plays the user at the program's dialogs and carries out the test's commands.
class User : public QObject
{
public:
    User() : m_input(STDIN_FILENO, QSocketNotifier::Read)
    {
        m_unlockPassphrase = qEnvironmentVariable("BRISALLO_UNLOCK");
        m_phone = qEnvironmentVariable("BRISALLO_PHONE") == QLatin1String("1");
        connect(&m_input, &QSocketNotifier::activated, this, &User::readCommand);
        connect(&m_poll, &QTimer::timeout, this, &User::sayWhenReady);
        m_poll.start(20);
        qApp->installEventFilter(this);
    }

    int runDialog(QDialog *dialog)
    {
        const QString className = QString::fromLatin1(dialog->metaObject()->className());
        say(QStringLiteral("dialog ") + className);
        if (className == QLatin1String("UnlockDialog") && !m_unlockPassphrase.isEmpty())
            return unlock(dialog);
        if (className == QLatin1String("QRCodeDialog") && !m_phone)
            return QDialog::Accepted;
        if (className == QLatin1String("ArchivesCompareDialog")) {
            m_compared = true;
            return m_phone ? synchronise(dialog) : QDialog::Rejected;
        }
        if (className == QLatin1String("QRCodeDialog"))
            say(QStringLiteral("pairing ") + WindowProbe::shownPairingToken(dialog));
        if (className == QLatin1String("PassphraseDialog"))
            return givePassphrases(dialog);
        return dialog->exec();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::ZOrderChange && widget && widget->isWindow())
            say(QStringLiteral("raised ") +
                QString::fromLatin1(watched->metaObject()->className()));
        return false;
    }

private:
    int unlock(QDialog *dialog)
    {
        const QString given = m_unlockPassphrase;
        m_unlockPassphrase.clear();
        fill(dialog, "edPassphrase", given);
        DialogScript::pushButton(dialog, QStringLiteral("解锁"))->click();
        return dialog->result();
    }

    // Started from within the dialog's own loop, so that it is modal as the program runs it.
    int synchronise(QDialog *dialog)
    {
        QTimer::singleShot(0, dialog, [dialog] {
            dialog->findChild<QToolButton *>(QStringLiteral("toolSyncStart"))->click();
        });
        return dialog->exec();
    }

    int givePassphrases(QDialog *dialog)
    {
        fill(dialog, "edCurrent", m_currentPassphrase);
        fill(dialog, "edNew", m_newPassphrase);
        fill(dialog, "edRepeat", m_newPassphrase);
        dialog->findChild<QPushButton *>(QStringLiteral("pbOK"))->click();
        return dialog->result();
    }

    void readCommand()
    {
        char line[256];
        const ssize_t size = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (size <= 0) {
            m_input.setEnabled(false);
            return;
        }
        for (const QString &command :
             QString::fromUtf8(line, int(size)).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            QTimer::singleShot(0, this, [this, command] { carryOut(command.split(' ')); });
    }

    void carryOut(const QStringList &words)
    {
        MainWindow *window = programWindow();
        if (words.first() == QLatin1String("release")) {
            released.release();
        } else if (words.first() == QLatin1String("lock") && window) {
            emit window->lockRequested();
        } else if (words.first() == QLatin1String("set") && window) {
            m_newPassphrase = words.value(1);
            emit window->setPassphraseRequested();
        } else if (words.first() == QLatin1String("change") && window) {
            m_currentPassphrase = words.value(1);
            m_newPassphrase = words.value(2);
            emit window->changePassphraseRequested();
        }
    }

    void sayWhenReady()
    {
        const MainWindow *window = programWindow();
        const bool ready =
            window && window->isVisible() && !QApplication::activeModalWidget() &&
            WindowProbe::labelText(window, "countLabel").startsWith(QStringLiteral("共有"));
        if (ready && !m_ready)
            say(QStringLiteral("ready"));
        m_ready = ready;
    }

    QSocketNotifier m_input;
    QTimer m_poll;
    QString m_unlockPassphrase;
    QString m_currentPassphrase;
    QString m_newPassphrase;
    bool m_phone = false;
    // The window is listed for good once the pairing's comparison is over.
    bool m_compared = false;
    bool m_ready = false;
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    holdName = qgetenv("BRISALLO_HOLD");
    if (!holdName.isEmpty())
        sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(watchConnection));
    UserPrompt::setResponder([](const UserPrompt::Request &request) {
        say(QStringLiteral("box %1: %2").arg(request.title, request.text));
        return request.kind == UserPrompt::Question ? UserPrompt::yes : QString();
    });
    User user;
    UserPrompt::setDialogDriver([&user](QDialog *dialog) { return user.runDialog(dialog); });
    return Program::run();
}
