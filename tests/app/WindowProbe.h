#ifndef WINDOWPROBE_H
#define WINDOWPROBE_H

#include <QString>
#include <QStringList>

class ArchiveListView;
class ItemModel;
class QDialog;
class QWidget;

// Reads what the main window and the pairing dialog show, for the tests of the program shell.
namespace WindowProbe {
// True when nothing listens on the sync port, so a new sync server can take it.
bool syncPortFree();
// Why a test of the program's own sync port cannot run while syncPortFree() is false.
extern const char *const syncPortTaken;
// The token the pairing dialog shows in its code, once the pairing service has answered
// (waits up to ten seconds); empty when none appeared.
QString shownPairingToken(QDialog *dialog);
ArchiveListView *archiveList(const QWidget *window);
// The items of the window's item list.
ItemModel *items(const QWidget *window);
QString labelText(const QWidget *widget, const char *name);
// The names of the archive rows, in list order.
QStringList archiveRowNames(const QWidget *window);
// The texts the archive list's row shows, unshortened: name line, size and time, joined by "|".
QString archiveRowText(const ArchiveListView *archives, int row);
QString vaultFile(const QString &fileName);
} // namespace WindowProbe

#endif // WINDOWPROBE_H
