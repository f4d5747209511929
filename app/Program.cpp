#include "Program.h"

#include "MainWindow.h"
#include "StorageFolders.h"
#include "UserPrompt.h"

#include <QApplication>

int Program::run()
{
    // Qt's own rule would end the program as soon as the pairing dialog closes, while the
    // main window is still hidden; the program ends with its main window instead.
    QApplication::setQuitOnLastWindowClosed(false);
    // An installed program may have to keep its vault away from its own folder: say where.
    const QString notice = StorageFolders::notice();
    if (!notice.isEmpty())
        UserPrompt::information(nullptr, QStringLiteral("Brisallo"), notice);
    auto *window = new MainWindow;
    QObject::connect(window, &QObject::destroyed, qApp, &QCoreApplication::quit);
    return QApplication::exec();
}
