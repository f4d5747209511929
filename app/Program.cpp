#include "Program.h"

#include "MainWindow.h"

#include <QApplication>

int Program::run()
{
    // Qt's own rule would end the program as soon as the pairing dialog closes, while the
    // main window is still hidden; the program ends with its main window instead.
    QApplication::setQuitOnLastWindowClosed(false);
    auto *window = new MainWindow;
    QObject::connect(window, &QObject::destroyed, qApp, &QCoreApplication::quit);
    return QApplication::exec();
}
