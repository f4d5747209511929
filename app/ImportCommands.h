#ifndef IMPORTCOMMANDS_H
#define IMPORTCOMMANDS_H

#include <QString>

#include <memory>

class ArchiveRecord;
class ArchiveView;
class ClipboardGuard;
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
    // Acts on the archive list's current row, as the other commands of an archive's row do.
    void exportCurrent();
    void checkup();

private:
    QWidget *window() const;
    // Reads the file, showing its progress; false (after the message, if not canceled) when
    // nothing can be imported from it.
    bool readFile(const QString &path, PasswordImport &import);
    void importIntoNewArchive(PasswordImport &import);
    void importIntoSelected(PasswordImport &import);
    // Stores the entries into the archive at the path, and wipes them; with record, reads the
    // archive's record into it as well. False (after the message, if not canceled) when nothing
    // was stored.
    bool store(PasswordImport &import, const QString &archivePath, ArchiveRecord *record = nullptr);

    ArchiveView &view;
    ClipboardGuard &clipboardGuard;
};

#endif // IMPORTCOMMANDS_H
