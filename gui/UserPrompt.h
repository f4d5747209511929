#ifndef USERPROMPT_H
#define USERPROMPT_H

#include <QString>
#include <functional>

class QDialog;
class QSystemTrayIcon;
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
        SaveFile,
        Notification
    };

    // Question boxes show their buttons in the order given, whatever the desktop's habit.
    // How a question box may be closed other than through its buttons.
    enum Closing
    {
        ButtonsOnly, // Esc and the title bar's button do nothing
        ClosingStops // Esc and the title bar's button answer the stopping button
    };

    struct Request
    {
        Kind kind;
        QString title;
        QString text;                   // message text, or the file filter for file dialogs
        QString proposedName = {};      // save-file dialogs: the name offered to start with
        Closing closing = ClosingStops; // questions
        bool stopIsDefault = false;     // questions: the stopping answer is the default
    };

    // The answer: for Question, "yes" goes on; for file dialogs, the chosen path ("" cancels).
    using Responder = std::function<QString(const Request &)>;

    static void critical(QWidget *parent, const QString &title, const QString &text);
    static void information(QWidget *parent, const QString &title, const QString &text);
    // Buttons "是" (first, the default) and "否"; true only for "是".
    static bool question(QWidget *parent, const QString &title, const QString &text,
                         Closing closing = ClosingStops);
    // Before a step that loses something: "是" and "否", the latter the default and the answer
    // to Esc and the title bar's button, so that a reflex Enter stops. True only for "是".
    static bool questionDefaultNo(QWidget *parent, const QString &title, const QString &text);
    // A question with buttons of its own: goOnText (first, the default) and stopText; the box
    // closes only through one of them. True only for goOnText; a responder answers it as a
    // Question.
    static bool choose(QWidget *parent, const QString &title, const QString &text,
                       const QString &goOnText, const QString &stopText);
    // Before an editor drops what the user changed: "是否放弃修改？" with "放弃" and
    // "继续编辑", the latter the default and the answer to Esc and the title bar's button.
    // True only for "放弃"; a responder answers it as a Question.
    static bool discardChanges(QWidget *parent, const QString &title);
    // A message on the desktop from the program's tray icon, for when its window is out of
    // sight; failure shows it as an error.
    static void notify(QSystemTrayIcon *tray, const QString &title, const QString &text,
                       bool failure);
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
    static QString startFolder();
    struct Choice;
    static bool ask(QWidget *parent, const QString &title, const QString &text,
                    const Choice &choice);
    static bool askBox(QWidget *parent, const QString &title, const QString &text,
                       const Choice &choice);
    static QString answer(const Request &request, const std::function<QString()> &realDialog);
};

#endif // USERPROMPT_H
