#include "ProgramWideShortcut.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>

ProgramWideShortcut::ProgramWideShortcut(QAction *action) : QObject(action), m_action(action)
{
    QCoreApplication::instance()->installEventFilter(this);
}

// The key goes no further once it has triggered the action: it meant nothing else.
bool ProgramWideShortcut::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !m_action->isEnabled())
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (QKeySequence(key->key() | int(key->modifiers())) != m_action->shortcut())
        return QObject::eventFilter(watched, event);
    m_action->trigger();
    return true;
}
