#include "WindowProbe.h"

#include "ArchivesListItem.h"
#include "ItemListView.h"
#include "PaintWidget.h"
#include "StorageFolders.h"

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QTcpServer>
#include <QtTest>

namespace WindowProbe {

namespace {
const QString codePrefix = QStringLiteral("ZORVA");
}

const char *const syncPortTaken =
    "port 10086 is taken by another program: this test starts the program's own sync server "
    "there and cannot run until the port is free";

bool syncPortFree()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::AnyIPv4, 10086);
}

QString shownPairingToken(QDialog *dialog)
{
    QString code;
    const bool shown = QTest::qWaitFor(
        [&] {
            auto *paint = dialog->findChild<PaintWidget *>();
            code = paint ? paint->text() : QString();
            return code.size() > codePrefix.size();
        },
        10000);
    return shown ? code.mid(codePrefix.size()) : QString();
}

QListWidget *list(const QWidget *window, const char *name)
{
    return window->findChild<QListWidget *>(QLatin1String(name));
}

ItemModel *items(const QWidget *window)
{
    return window->findChild<ItemListView *>(QStringLiteral("itemList"))->items();
}

QString labelText(const QWidget *widget, const char *name)
{
    return widget->findChild<QLabel *>(QLatin1String(name))->text();
}

QStringList archiveRowNames(const QWidget *window)
{
    const QListWidget *archives = list(window, "archiveList");
    QStringList names;
    for (int i = 0; i < archives->count(); ++i) {
        auto *row = qobject_cast<ArchivesListItem *>(archives->itemWidget(archives->item(i)));
        names.append(row ? row->record()->name() : QStringLiteral("<no row>"));
    }
    return names;
}

QString vaultFile(const QString &fileName)
{
    return StorageFolders::vaultFolder() + QLatin1Char('/') + fileName;
}

} // namespace WindowProbe
