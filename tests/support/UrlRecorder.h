#ifndef URLRECORDER_H
#define URLRECORDER_H

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

// While it lives, takes the desktop's opening of URLs of one scheme and records them instead,
// so that a test starts no browser or other program.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    explicit UrlRecorder(const QString &scheme);
    ~UrlRecorder() override;

    QList<QUrl> opened;

public slots:
    void open(const QUrl &url);

private:
    QString m_scheme;
};

#endif // URLRECORDER_H
