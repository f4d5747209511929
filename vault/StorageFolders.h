#ifndef STORAGEFOLDERS_H
#define STORAGEFOLDERS_H

#include <QString>

// Decides where the vault folder "data" and the temporary folder "temp" live. They belong
// beside the program file. When the program's folder cannot hold them (a program installed
// under /usr/local/bin, say), both move together to a folder of the user's own, and notice()
// tells the user where.
class StorageFolders
{
public:
    // The folder that holds "data" and "temp" for a program in programFolder: programFolder
    // itself when both can be kept there, fallbackBase() otherwise.
    static QString baseFor(const QString &programFolder);
    // "Brisallo" in the user's data folder ($XDG_DATA_HOME, ~/.local/share by default).
    static QString fallbackBase();
    // What the user is told when the folders are not beside the program; empty when they are.
    static QString noticeFor(const QString &programFolder);

    // The same for the running program.
    static QString base();
    static QString notice();
};

#endif // STORAGEFOLDERS_H
