/*
 * Turns the chosen rows into a count and a text block per direction, plus two maps keyed by
 * archive file name. The direction decides which record is the target, so one routine serves both
 * ways. The question is built on demand from the counts and texts gathered so far.
 */
#include "SyncPlan.h"

void SyncPlan::add(SyncOperation operation, const ArchiveRecordPtr &phoneArchive,
                   const ArchiveRecordPtr &pcArchive)
{
    if (operation == SyncOperation::PcToPhone) {
        ++toPhone;
        queue(operation, phoneArchive, pcArchive, phoneText);
    } else if (operation == SyncOperation::PhoneToPc) {
        ++toPc;
        queue(operation, pcArchive, phoneArchive, pcText);
    }
}

// The target side's archive is updated; without one the source's archive is new there.
void SyncPlan::queue(SyncOperation operation, const ArchiveRecordPtr &target,
                     const ArchiveRecordPtr &source, QString &text)
{
    const QString indent = QStringLiteral("     ");
    QString fileName;
    if (target) {
        text += indent + target->name() + QLatin1Char('\n');
        fileName = target->fileName();
    } else if (source) {
        text += indent + QStringLiteral("新增：") + source->name() + QLatin1Char('\n');
        fileName = source->fileName();
    } else {
        return;
    }
    // A file name queued twice keeps only its later operation here, though both rows stay in the
    // count and the text.
    m_operations.insert(fileName, operation);
    QString name = source ? source->name() : QString();
    if (name.isEmpty() && target)
        name = target->name();
    m_names.insert(fileName, name.isEmpty() ? fileName : name);
}

QString SyncPlan::question() const
{
    // Only the total goes through arg(); archive names are appended afterwards, so a "%1" inside a
    // name stays as it is.
    QString text = QStringLiteral("共有%1个文件夹需要同步更新！列表如下：\n").arg(total());
    if (toPhone > 0)
        text += QStringLiteral("手机端将被更新：\n") + phoneText;
    if (toPc > 0)
        text += QStringLiteral("电脑端将被更新：\n") + pcText;
    return text + QStringLiteral("\n是否开始同步？");
}
