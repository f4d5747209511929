#ifndef EXPORTFOLDER_H
#define EXPORTFOLDER_H

#include <QString>
#include <QStringList>

class QFile;

// Where one run of the program puts the decrypted copies of items that it hands to outside
// programs: a folder of its own, "run-" and a random suffix, inside a root folder shared by
// every run of the user. The run holds a lock on its folder while it lives, so another run
// can tell a folder in use from one left behind by a run that ended without its clean-up.
// A run deletes only the files it exported, and the folders of runs that have ended.
class ExportFolder
{
public:
    explicit ExportFolder(const QString &root);
    // The exports go with the object at the latest.
    ~ExportFolder();
    ExportFolder(const ExportFolder &) = delete;
    ExportFolder &operator=(const ExportFolder &) = delete;

    QString root() const { return m_root; }
    // Why the root may not hold exports (StorageFolders::refusalOf); empty when it may.
    QString refusal() const;
    // This run's folder, made (owner only, like a missing root) when it is not there; empty
    // when the root is refused or nothing can be made there.
    QString path();
    // Creates name (a file name without folder, made safe by safeFileName) in this run's
    // folder as a new file that only the owner may read, replacing an earlier export of that
    // name, and opens file on it for writing. Its path, or empty when it could not be made.
    QString createFile(QFile &file, const QString &name);
    // Deletes the files this run exported, and its folder when nothing else is left in it.
    void removeExports();
    // Deletes the folders that runs which have ended left in the root, with the files in
    // them. Folders of runs still going, and anything else in the root, stay.
    void removeLeftovers();

    // name as a file name the system takes as it is: control characters and "/" become "_",
    // a name of dots only (or none) gets a "_" in front, and a name too long for the system is
    // shortened before its suffix.
    static QString safeFileName(const QString &name);

private:
    bool makeRunFolder();
    void releaseRunFolder();
    // Runs action with the root locked against other runs; false when the root is refused
    // or cannot be opened.
    template <typename Action> bool withRootLocked(Action action);

    QString m_root;
    QString m_path;
    int m_lock = -1; // this run's folder, open and locked while it is in use
    QStringList m_exported;
};

#endif // EXPORTFOLDER_H
