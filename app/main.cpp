#include "Program.h"

#include <QApplication>
#include <QTranslator>

namespace {
// Installed whether or not the catalogue loads: an unloaded one simply translates nothing.
void installTranslator(QApplication &app, const QString &resource)
{
    auto *translator = new QTranslator(&app);
    translator->load(resource, QString(), QString(), QString());
    QApplication::installTranslator(translator);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication app(argc, argv);
    installTranslator(app, QStringLiteral(":/qt_zh_CN.qm"));
    installTranslator(app, QStringLiteral(":/widgets.qm"));
    return Program::run();
}
