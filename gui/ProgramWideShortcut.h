#ifndef PROGRAMWIDESHORTCUT_H
#define PROGRAMWIDESHORTCUT_H

#include <QObject>

class QAction;

// Makes an action's shortcut work in every window of the program. Qt's own shortcut reaches
// only the windows the action is added to, and none behind a modal dialog such as a viewer:
// this takes the key on its way to any window and triggers the action, while it is enabled.
// It belongs to the action and goes with it.
class ProgramWideShortcut : public QObject
{
    Q_OBJECT
public:
    explicit ProgramWideShortcut(QAction *action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *m_action;
};

#endif // PROGRAMWIDESHORTCUT_H
