/*
 * Shows message boxes, questions and file dialogs, or lets an installed function answer in their
 * place. Each prompt packs its kind and texts into a Request and gives answer() a lambda that
 * would show the real dialog; the lambda runs only while no responder is set. Modal dialogs take a
 * similar fork in exec(), with a driver of their own. Both functions are process-wide and stay
 * installed until replaced.
 */
#include "UserPrompt.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
UserPrompt::Responder &currentResponder()
{
    // Built on the first call, so a responder can be installed at any point of start-up. The
    // reference lets setResponder() assign to the same object that answer() reads.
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
    // The box was made with NoButton, so this is its only button, and Qt then lets Escape close
    // the box through it.
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.exec();
}

// True when goOnText was clicked. A stop button with NoRole is also the escape button.
bool askBox(QWidget *parent, const QString &title, const QString &text, const QString &goOnText,
            const QString &stopText, QMessageBox::ButtonRole stopRole)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton *goOn = box.addButton(goOnText, QMessageBox::YesRole);
    box.addButton(stopText, stopRole);
    box.setDefaultButton(goOn);
    box.exec();
    // Compared by pointer, so leaving through the stop button, or through Escape where it stands
    // for that button, gives false.
    return box.clickedButton() == goOn;
}
} // namespace

// The one text that counts as agreement: a responder's "Yes" or "true" would be taken as a
// refusal.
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
    if (currentDialogDriver())
        return currentDialogDriver()(dialog);
    return dialog->exec();
}

QString UserPrompt::answer(const Request &request, const std::function<QString()> &realDialog)
{
    if (currentResponder())
        return currentResponder()(request);
    // Runs before this returns, so callers' lambdas may capture their arguments by reference.
    return realDialog();
}

void UserPrompt::critical(QWidget *parent, const QString &title, const QString &text)
{
    // The returned text is dropped, as a message has no answer, but a responder still sees the
    // request.
    answer({Critical, title, text}, [&] {
        showBox(parent, QMessageBox::Critical, title, text);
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

bool UserPrompt::question(QWidget *parent, const QString &title, const QString &text)
{
    return answer({Question, title, text}, [&] {
               return askBox(parent, title, text, QStringLiteral("是"), QStringLiteral("否"),
                             QMessageBox::NoRole)
                          ? yes
                          : QString();
           }) == yes;
}

bool UserPrompt::choose(QWidget *parent, const QString &title, const QString &text,
                        const QString &goOnText, const QString &stopText)
{
    // The request carries neither button text: a responder can tell this from question() only by
    // the title and text.
    return answer({Question, title, text}, [&] {
               return askBox(parent, title, text, goOnText, stopText, QMessageBox::ActionRole)
                          ? yes
                          : QString();
           }) == yes;
}

QString UserPrompt::openFileName(QWidget *parent, const QString &caption, const QString &filter)
{
    // On cancel Qt returns a null string, which compares equal to a responder's "".
    return answer({OpenFile, caption, filter},
                  [&] { return QFileDialog::getOpenFileName(parent, caption, QString(), filter); });
}

QString UserPrompt::saveFileName(QWidget *parent, const QString &caption, const QString &filter,
                                 const QString &proposedName)
{
    return answer({SaveFile, caption, filter, proposedName}, [&] {
        // Qt takes a file name in its directory argument as the name to preselect.
        return QFileDialog::getSaveFileName(parent, caption, proposedName, filter);
    });
}
