#ifndef SOURCEFILE_H
#define SOURCEFILE_H

#include <QString>

// A file from disk that is to be stored as an item. It is opened before anything about it is
// decided, so that its type and size are those of the file that is read, whatever the path
// names by then; and it counts only when it was read to its end at the size it reported.
class SourceFile
{
public:
    explicit SourceFile(const QString &path);
    ~SourceFile();
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;

    // False, with refusal() saying why, when the path names no plain file that can be read:
    // nothing, a broken link, a folder, a device, a pipe or a socket, or a file without
    // read permission.
    bool open();
    QString refusal() const { return m_refusal; }
    // The file name without folder.
    QString name() const;
    // The size the open file reports.
    qint64 size() const { return m_size; }

    // Reads exactly length bytes; false when the file ended before.
    bool read(char *buffer, qint64 length);
    // After size() bytes have been read: true when nothing follows and the file still reports
    // that size.
    bool finishReading();
    // Whether reading found the file other than its reported size; refusal() then says so.
    bool changed() const { return m_changed; }

private:
    QString refusalOfPath() const;
    QString refusalOfType(unsigned mode) const;
    void markChanged();

    QString m_path;
    QString m_refusal;
    int m_fd = -1;
    qint64 m_size = 0;
    bool m_changed = false;
};

#endif // SOURCEFILE_H
