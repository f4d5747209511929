#ifndef VIEWERDIALOG_H
#define VIEWERDIALOG_H

#include <QDialog>
#include <QString>
#include <memory>

class ItemStore;

// A dialog that shows an item of an archive, reached through the archive's open store. When
// the vault locks, a viewer without changes forgets what it showed and lets go of the store
// (and with it the key) before it closes. An editor holding changes the user has not stored
// keeps only those, in memory (never on disk): it lets go of the store, hides, and shows again
// once the vault is unlocked and hands it the archive's store back, for the user to store or
// drop them.
class ViewerDialog : public QDialog
{
    Q_OBJECT
public:
    ViewerDialog(std::shared_ptr<ItemStore> store, QWidget *parent = nullptr);

    // The archive file the viewer shows an item of.
    QString archivePath() const { return m_archivePath; }
    void closeForLock();
    // True while an editor hidden by the lock waits for its store.
    bool waitsForUnlock() const { return hiddenForLock; }
    void showAfterUnlock(std::shared_ptr<ItemStore> store);
    virtual bool hasChanges() const { return false; }

protected:
    // Null only while the vault is locked, when the viewer cannot be used.
    ItemStore *store() const { return m_store.get(); }
    std::shared_ptr<ItemStore> sharedStore() const { return m_store; }
    // Empties every field and picture that holds something of the item.
    virtual void forgetContent() = 0;

private:
    std::shared_ptr<ItemStore> m_store;
    QString m_archivePath;
    bool hiddenForLock = false;
};

#endif // VIEWERDIALOG_H
