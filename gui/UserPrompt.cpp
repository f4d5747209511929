/*
 * Puts up message boxes, file dialogs and tray messages so that an installed function can answer
 * in their place. Each prompt packs its wording into a Request and its real dialog into a lambda;
 * answer() hands the first to the responder or else runs the second. The question variants differ
 * only in the Choice they pass to ask(), which turns the string answer into a bool. Responder and
 * driver are shared by the whole process, so they must be installed before the prompt they are to
 * answer.
 */
#include "UserPrompt.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>

struct UserPrompt::Choice
{
    QString goOnText;
    QString stopText;
    bool stopIsDefault;
    Closing closing;
};

namespace {
// Being local to the function, the responder is constructed on first use, so a call during static
// initialisation finds it ready. It starts empty, which means real dialogs.
UserPrompt::Responder &currentResponder()
{
    static UserPrompt::Responder responder;
    return responder;
}

UserPrompt::DialogDriver &currentDialogDriver()
{
    static UserPrompt::DialogDriver driver;
    return driver;
}

void showBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    // Texts may come from the network: never let them render as rich text.
    box.setTextFormat(Qt::PlainText);
    // As the sole button it also answers Esc and the title bar's button.
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.exec();
}
} // namespace

// The one answer that ask() takes as going on; whatever else a responder returns, "" or "no"
// alike, stops.
const QString UserPrompt::yes = QStringLiteral("yes");

void UserPrompt::setResponder(Responder responder)
{
    currentResponder() = std::move(responder);
}

void UserPrompt::setDialogDriver(DialogDriver driver)
{
    currentDialogDriver() = std::move(driver);
}

int UserPrompt::exec(QDialog *dialog)
{
    // The driver gets the dialog before it has been run, and its return value passes for the
    // dialog's result.
    if (currentDialogDriver())
        return currentDialogDriver()(dialog);
    return dialog->exec();
}

QString UserPrompt::answer(const Request &request, const std::function<QString()> &realDialog)
{
    // With a responder installed the lambda never runs: no widget is built, and neither parent nor
    // tray is touched.
    if (currentResponder())
        return currentResponder()(request);
    return realDialog();
}

void UserPrompt::critical(QWidget *parent, const QString &title, const QString &text)
{
    answer({Critical, title, text}, [&] {
        showBox(parent, QMessageBox::Critical, title, text);
        // There is nothing to answer; the empty string only fits the lambda to answer()'s
        // signature.
        return QString();
    });
}

void UserPrompt::information(QWidget *parent, const QString &title, const QString &text)
{
    answer({Information, title, text}, [&] {
        showBox(parent, QMessageBox::Information, title, text);
        return QString();
    });
}

void UserPrompt::notify(QSystemTrayIcon *tray, const QString &title, const QString &text,
                        bool failure)
{
    // The lambda dereferences tray unchecked, so without a responder it must not be null. The
    // failure flag is not part of the request.
    answer({Notification, title, text}, [&] {
        tray->showMessage(title, text,
                          failure ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information);
        return QString();
    });
}

bool UserPrompt::question(QWidget *parent, const QString &title, const QString &text,
                          Closing closing)
{
    return ask(parent, title, text, {QStringLiteral("是"), QStringLiteral("否"), false, closing});
}

bool UserPrompt::questionDefaultNo(QWidget *parent, const QString &title, const QString &text)
{
    return ask(parent, title, text,
               {QStringLiteral("是"), QStringLiteral("否"), true, ClosingStops});
}

bool UserPrompt::choose(QWidget *parent, const QString &title, const QString &text,
                        const QString &goOnText, const QString &stopText)
{
    return ask(parent, title, text, {goOnText, stopText, false, ButtonsOnly});
}

bool UserPrompt::discardChanges(QWidget *parent, const QString &title)
{
    return ask(parent, title, QStringLiteral("是否放弃修改？"),
               {QStringLiteral("放弃"), QStringLiteral("继续编辑"), true, ClosingStops});
}

bool UserPrompt::ask(QWidget *parent, const QString &title, const QString &text,
                     const Choice &choice)
{
    // The click is put into the responder's terms and back: going on gives "yes", hence true;
    // stopping gives "", hence false.
    return answer({Question, title, text, {}, choice.closing, choice.stopIsDefault},
                  [&] { return askBox(parent, title, text, choice) ? yes : QString(); }) == yes;
}

// True when the going-on button was clicked. Both buttons take the one role that no desktop's
// button layout reverses, so they stand in the order added everywhere; Esc and the title bar's
// button answer only through an escape button set here.
bool UserPrompt::askBox(QWidget *parent, const QString &title, const QString &text,
                        const Choice &choice)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton *goOn = box.addButton(choice.goOnText, QMessageBox::ActionRole);
    QPushButton *stop = box.addButton(choice.stopText, QMessageBox::ActionRole);
    box.setDefaultButton(choice.stopIsDefault ? stop : goOn);
    // Left unset for ButtonsOnly: Qt finds no escape button of its own between two buttons of this
    // role, so the box stays open.
    if (choice.closing == ClosingStops)
        box.setEscapeButton(stop);
    box.exec();
    // After Esc under ClosingStops the clicked button is stop, which gives false.
    return box.clickedButton() == goOn;
}

// The user's own files, not the program's folder with its vault.
QString UserPrompt::startFolder()
{
    return QDir::homePath();
}

QString UserPrompt::openFileName(QWidget *parent, const QString &caption, const QString &filter)
{
    return answer({OpenFile, caption, filter}, [&] {
        // Cancelling gives a null string, which callers see as empty.
        return QFileDialog::getOpenFileName(parent, caption, startFolder(), filter);
    });
}

QString UserPrompt::saveFileName(QWidget *parent, const QString &caption, const QString &filter,
                                 const QString &proposedName)
{
    return answer({SaveFile, caption, filter, proposedName}, [&] {
        // The name is joined to the home folder; an empty one leaves just the folder, and an
        // absolute path would replace it.
        return QFileDialog::getSaveFileName(parent, caption,
                                            QDir(startFolder()).filePath(proposedName), filter);
    });
}
