/*
 * Words the end of a sync run and shows it: an empty failed list gives an information box, any
 * failed name a critical one.
 */
#include "SyncReport.h"

#include "UserPrompt.h"

const QString SyncReport::title = QStringLiteral("同步");

QString SyncReport::text(const QStringList &failed, bool phoneSilent)
{
    if (failed.isEmpty())
        return QStringLiteral("与手机端同步完成！\n如果需要刷新手机端，请在手机端重新打开保险箱。");
    QString text = QStringLiteral("同步失败：") + failed.join(QStringLiteral("、"));
    // Added only after failed names; with an empty list the flag changes nothing.
    if (phoneSilent)
        text += QStringLiteral("\n同步中断：手机端没有响应");
    return text;
}

void SyncReport::show(QWidget *parent, const QStringList &failed, bool phoneSilent)
{
    if (failed.isEmpty())
        UserPrompt::information(parent, title, text(failed, phoneSilent));
    else
        UserPrompt::critical(parent, title, text(failed, phoneSilent));
}
