#ifndef USERPROMPT_H
#define USERPROMPT_H

#include <QString>
#include <functional>

class QDialog;
class QWidget;

// Every message box, file dialog and modal dialog of the program goes through here, so that
// tests can answer them instead of a user (setResponder, setDialogDriver) and no test ever
// waits for a click.
class UserPrompt
{
public:
    enum Kind
    {
        Critical,
        Information,
        Question,
        OpenFile,
        SaveFile
    };

    struct Request
    {
        Kind kind;
        QString title;
        QString text;              // message text, or the file filter for file dialogs
        QString proposedName = {}; // save-file dialogs: the name offered to start with
    };

    // The answer: for Question, "yes" goes on; for file dialogs, the chosen path ("" cancels).
    using Responder = std::function<QString(const Request &)>;

    static void critical(QWidget *parent, const QString &title, const QString &text);
    static void information(QWidget *parent, const QString &title, const QString &text);
    // Buttons "是" (default) and "否"; true only for "是".
    static bool question(QWidget *parent, const QString &title, const QString &text);
    // A question with buttons of its own: goOnText (first, the default) and stopText. Neither
    // is an escape button, so the box closes only through one of them. True only for goOnText;
    // a responder answers it as a Question.
    static bool choose(QWidget *parent, const QString &title, const QString &text,
                       const QString &goOnText, const QString &stopText);
    static QString openFileName(QWidget *parent, const QString &caption, const QString &filter);
    static QString saveFileName(QWidget *parent, const QString &caption, const QString &filter,
                                const QString &proposedName = QString());

    // Runs a modal dialog: dialog->exec(), or the installed driver. Returns the dialog result.
    static int exec(QDialog *dialog);

    // Installs a test responder; an empty function restores the real dialogs.
    static void setResponder(Responder responder);
    // Installs a test driver for exec(): it fills in or clicks the dialog (or runs its exec()
    // with timers of its own) and returns the result; an empty function restores exec().
    using DialogDriver = std::function<int(QDialog *)>;
    static void setDialogDriver(DialogDriver driver);
    static const QString yes;

private:
    static QString answer(const Request &request, const std::function<QString()> &realDialog);
};

#endif // USERPROMPT_H
