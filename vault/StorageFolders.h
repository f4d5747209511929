#ifndef STORAGEFOLDERS_H
#define STORAGEFOLDERS_H

#include <QString>

// Decides where the vault folder "data" and the folder for exported items live. The vault
// belongs beside the program file. When the program's folder cannot hold it (a program
// installed under /usr/local/bin, say), it moves to a folder of the user's own, and notice()
// tells the user where. Exports go to the user's private runtime folder, which the system
// clears at logout; only where there is none do they go to "temp" beside the vault.
class StorageFolders
{
public:
    static const QString vaultFolderName;
    static const QString tempFolderName;

    // The folder that holds "data" (and "temp") for a program in programFolder: programFolder
    // itself when both can be kept there, fallbackBase() otherwise.
    static QString baseFor(const QString &programFolder);
    // "Brisallo" in the user's data folder ($XDG_DATA_HOME, ~/.local/share by default).
    static QString fallbackBase();
    // The folder under which exports of a program in programFolder go:
    // $XDG_RUNTIME_DIR/brisallo-<uid> when the runtime folder is usable, "temp" beside the
    // vault otherwise.
    static QString exportRootFor(const QString &programFolder);
    // What the user is told when the folders are not beside the program; empty when they are.
    static QString noticeFor(const QString &programFolder);

    // The same for the running program.
    static QString base();
    static QString exportRoot();
    static QString notice();
    // The running program's vault folder: "data" in base().
    static QString vaultFolder();
    // The path of the vault's file of that name.
    static QString vaultFile(const QString &fileName);
    // The path of the vault file of that name in folder, for the catalogue and the versions
    // that are given their folder. A name that looks like a path of its own stays inside
    // folder, unlike with QDir::filePath.
    static QString fileIn(const QString &folder, const QString &fileName);

    // Why folder may not hold the vault or exports, in words for the user: a link, not a
    // folder, someone else's folder, one that other users may write to, or one inside such a
    // folder without the sticky bit. Empty when it may, and when nothing is there yet in a
    // place that is safe.
    static QString refusalOf(const QString &folder);
    // Creates folder and every missing folder above it, each readable by the owner only. True
    // when folder is there afterwards.
    static bool makePrivateFolder(const QString &folder);
};

#endif // STORAGEFOLDERS_H
