#ifndef VAULTINSTANCE_H
#define VAULTINSTANCE_H

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

// One running copy of the program per vault. The copy that claims the vault holds a lock file in
// it, which the system lets go with the process (a lock a killed copy left is taken over), and
// listens on a local socket of the user's alone, named after the vault and the user. A later start
// on the same vault changes nothing there: it asks the holder to come to the front instead.
class VaultInstance : public QObject
{
    Q_OBJECT
public:
    // Hidden, so that neither the vault scan nor the clean-up of leftovers sees it.
    static const QString lockFileName;

    explicit VaultInstance(const QString &vaultFolder, QObject *parent = nullptr);

    // Takes the vault's lock and, holding it, listens for later starts. False when another
    // running copy holds the vault (or the lock cannot be taken): nothing of the vault was
    // touched.
    bool claim();
    // Asks the copy that holds the vault to come to the front; true when it answered within a
    // short time.
    bool askHolderToFront() const;

signals:
    // A later start asked for the program's window.
    void frontRequested();

private:
    void listen();
    void answer();

    QString m_vaultFolder;
    // In the temporary folder: a sticky folder, where no other user can replace it.
    QString m_socketPath;
    QLockFile m_lock;
    QLocalServer m_server;
};

#endif // VAULTINSTANCE_H
