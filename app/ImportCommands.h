#ifndef IMPORTCOMMANDS_H
#define IMPORTCOMMANDS_H

#include <QString>

#include <memory>

class ArchiveView;
class ClipboardGuard;
class ItemStore;
class PasswordImport;
class QWidget;

// Moving in and out: importing another safe's or a browser's CSV export into a new archive or
// the selected one, exporting an archive's password entries, and the check-up of every
// password of the vault. Made for one command.
class ImportCommands
{
public:
    ImportCommands(ArchiveView &view, ClipboardGuard &clipboardGuard);

    void importPasswords();
    // Acts on the archive given by its file name, as the other commands of an archive do.
    void exportArchive(const QString &fileName);
    void checkup();

    // Files larger than this show the progress of their reading.
    static const qint64 quietFileSize;

private:
    QWidget *window() const;
    // Reads the file, showing the progress for a large one; false (after the message) when
    // nothing can be imported from it.
    bool readFile(const QString &path, PasswordImport &import);
    void importIntoNewArchive(const PasswordImport &import);
    void importIntoSelected(const PasswordImport &import);
    // Stores the entries; false (after the message) when nothing was stored.
    bool store(const PasswordImport &import, ItemStore &target);

    ArchiveView &view;
    ClipboardGuard &clipboardGuard;
};

#endif // IMPORTCOMMANDS_H
