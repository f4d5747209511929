#include "SyncReport.h"

#include "UserPrompt.h"

void SyncReport::show(QWidget *parent, const QStringList &failed, bool phoneSilent)
{
    const QString title = QStringLiteral("同步");
    if (failed.isEmpty()) {
        UserPrompt::information(
            parent, title,
            QStringLiteral("与手机端同步完成！\n如果需要刷新手机端，请在手机端重新打开保险箱。"));
        return;
    }
    QString text = QStringLiteral("同步失败：") + failed.join(QStringLiteral("、"));
    if (phoneSilent)
        text += QStringLiteral("\n同步中断：手机端没有响应");
    UserPrompt::critical(parent, title, text);
}
