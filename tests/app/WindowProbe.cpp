/*
 * Finds the widgets of a window by type or object name and returns what they hold, so that tests
 * can compare the displayed state. The finders use the child they look up without a null check, so
 * the window has to contain it; only the pairing token is waited for.
 */
#include "WindowProbe.h"

#include "ArchiveListView.h"
#include "ArchiveModel.h"
#include "ItemListView.h"
#include "PaintWidget.h"
#include "StorageFolders.h"

#include <QDialog>
#include <QLabel>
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
    // The probe server closes when it goes out of scope, which leaves the port free for the real
    // one.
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
            // A code that is only the prefix counts as not there yet. With the prefix of five
            // characters, "ZORVAab1" yields the token "ab1".
            return code.size() > codePrefix.size();
        },
        10000);
    return shown ? code.mid(codePrefix.size()) : QString();
}

ArchiveListView *archiveList(const QWidget *window)
{
    return window->findChild<ArchiveListView *>(QStringLiteral("archiveList"));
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
    QStringList names;
    for (const ArchiveRecordPtr &record : archiveList(window)->archives()->records())
        names.append(record->name());
    return names;
}

QString archiveRowText(const ArchiveListView *archives, int row)
{
    const QModelIndex index = archives->model()->index(row, 0);
    return QStringList{index.data().toString(), index.data(ArchiveModel::SizeTextRole).toString(),
                       index.data(ArchiveModel::TimeTextRole).toString()}
        .join(QLatin1Char('|'));
}

QString vaultFile(const QString &fileName)
{
    return StorageFolders::vaultFolder() + QLatin1Char('/') + fileName;
}

} // namespace WindowProbe
