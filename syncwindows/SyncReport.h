#ifndef SYNCREPORT_H
#define SYNCREPORT_H

#include <QString>
#include <QStringList>

class QWidget;

// Tells the user how a sync run ended, whatever window is open: "与手机端同步完成！" only when
// every planned transfer succeeded, otherwise "同步失败：" with the archives whose transfer
// failed or never happened.
class SyncReport
{
public:
    static const QString title;
    // What the user is told; the desktop's notification says the same as the box.
    static QString text(const QStringList &failed, bool phoneSilent);
    static void show(QWidget *parent, const QStringList &failed, bool phoneSilent);
};

#endif // SYNCREPORT_H
