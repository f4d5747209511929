#ifndef DIALOGSCRIPT_H
#define DIALOGSCRIPT_H

#include <QHash>
#include <QStringList>
#include <functional>

class QDialog;
class QPushButton;
class QWidget;

// Answers the program's modal dialogs by their class while it lives: each dialog run through
// UserPrompt::exec goes to the handler for its class; a dialog without one is rejected.
class DialogScript
{
public:
    using Handler = std::function<int(QDialog *)>;

    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript &) = delete;
    DialogScript &operator=(const DialogScript &) = delete;

    void on(const char *className, Handler handler);
    // The class names of the dialogs run so far, in order.
    QStringList seen() const { return m_seen; }
    int count(const char *className) const;

    // Runs the dialog's own exec(); it ends with -1 after timeoutMs, so a test that goes
    // wrong fails instead of waiting for a click.
    static int execWithTimeout(QDialog *dialog, int timeoutMs = 20000);
    // The dialog's push button with that text; null when it has none.
    static QPushButton *pushButton(const QWidget *dialog, const QString &text);

private:
    QHash<QString, Handler> handlers;
    QStringList m_seen;
};

#endif // DIALOGSCRIPT_H
