#ifndef IMPORTCOMMANDS_H
#define IMPORTCOMMANDS_H

#include "PasswordImport.h"

#include <QString>

#include <memory>

class ArchiveView;
class ClipboardGuard;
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

private:
    QWidget *window() const;
    // Reads the file, showing its progress; false (after the message, if not canceled) when
    // nothing can be imported from it.
    bool readFile(const QString &path, PasswordImport &import);
    bool previewAccepted(PasswordImport &import, const QString &selected, bool &intoNewArchive);
    void importIntoNewArchive(PasswordImport &import);
    void importIntoSelected(PasswordImport &import);
    struct Stored
    {
        PasswordImport::Outcome outcome;
        bool canceled = false;
    };
    // Stores the entries into the archive at the path, showing the progress, and wipes them.
    Stored store(PasswordImport &import, const QString &archivePath);
    // Says what storing did; nothing when it was canceled.
    void report(const Stored &stored);

    ArchiveView &view;
    ClipboardGuard &clipboardGuard;
};

#endif // IMPORTCOMMANDS_H
