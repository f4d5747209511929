/*
 * Stands in for the user at modal dialogs: the constructor installs itself as the driver of
 * UserPrompt, which then hands over each dialog, and the destructor takes it out again.
 */
#include "DialogScript.h"

#include "UserPrompt.h"

#include <QDialog>
#include <QPushButton>
#include <QTimer>

DialogScript::DialogScript()
{
    UserPrompt::setDialogDriver([this](QDialog *dialog) {
        const QString className = QLatin1String(dialog->metaObject()->className());
        m_seen.append(className);
        // value() gives an empty Handler for an unlisted class, which tests false and leads to the
        // rejection.
        const Handler handler = handlers.value(className);
        return handler ? handler(dialog) : int(QDialog::Rejected);
    });
}

DialogScript::~DialogScript()
{
    UserPrompt::setDialogDriver({});
}

void DialogScript::on(const char *className, Handler handler)
{
    handlers.insert(QLatin1String(className), std::move(handler));
}

int DialogScript::count(const char *className) const
{
    return m_seen.count(QLatin1String(className));
}

int DialogScript::execWithTimeout(QDialog *dialog, int timeoutMs)
{
    // With the dialog as context, the timer dies with it and cannot touch a deleted dialog.
    QTimer::singleShot(timeoutMs, dialog, [dialog] { dialog->done(-1); });
    return dialog->exec();
}

QPushButton *DialogScript::pushButton(const QWidget *dialog, const QString &text)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}
