/*
 * Draws one comparison row and cycles its direction on each click of the tool button. Both sides
 * run the same code through Side, a short-lived bundle of one side's labels and its record.
 * setOperation stores the direction, then marks the source side as active and the other as
 * inactive. Set the records before the direction, because a side without a record is skipped when
 * marking.
 */
#include "ArchiveCompareItem.h"
#include "KindIcons.h"
#include "ui_ArchiveCompareItem.h"

#include "SizeText.h"
#include "TimeText.h"

#include <QIcon>
#include <QPixmap>

// The labels that show one side's record.
struct ArchiveCompareItem::Side
{
    QLabel *picture;
    QLabel *name;
    QLabel *number;
    QLabel *size;
    QLabel *time;
    // Refers to the row's own member, so a Side must not outlive its row; it is built afresh for
    // each use.
    const ArchiveRecordPtr &record;

    void fill() const;
    void mark(bool highlighted) const;
    void showKindIcon(bool active) const;
};

namespace {
const QString highlightStyle = QStringLiteral("color: rgb(0, 0, 255);");

struct OperationLook
{
    SyncOperation operation;
    const char *icon;
    const char *text;
};

const OperationLook operationLooks[] = {
    {SyncOperation::None, ":/image/no.png", "不同步"},
    {SyncOperation::PhoneToPc, ":/image/right_green.png", "手机->电脑"},
    {SyncOperation::PcToPhone, ":/image/left_red.png", "手机<-电脑"},
};
} // namespace

void ArchiveCompareItem::Side::fill() const
{
    name->setText(record->name());
    size->setText(QStringLiteral("大小：") + SizeText::of(record->size()));
    number->setText(QStringLiteral("文件%1个").arg(record->itemCount()));
    time->setText(QStringLiteral("修改日期：") + TimeText::of(record->lastTime()));
    showKindIcon(true);
}

void ArchiveCompareItem::Side::mark(bool highlighted) const
{
    // A side with no archive has no kind to draw an icon for, and reading its record would
    // dereference null.
    if (!record)
        return;
    showKindIcon(highlighted);
    for (QLabel *label : {name, number, size, time}) {
        label->setEnabled(highlighted);
        // An empty style sheet takes the highlight colour off again.
        label->setStyleSheet(highlighted ? highlightStyle : QString());
    }
}

void ArchiveCompareItem::Side::showKindIcon(bool active) const
{
    const QPixmap icon(KindIcons::archiveKindIcon(record->type(), active));
    picture->setPixmap(icon.scaled(picture->size(), Qt::KeepAspectRatio, Qt::FastTransformation));
}

ArchiveCompareItem::ArchiveCompareItem(QWidget *parent)
    : QWidget(parent), ui(new Ui::ArchiveCompareItem), m_operation(SyncOperation::None)
{
    ui->setupUi(this);
    connect(ui->toolOperation, &QToolButton::clicked, this, &ArchiveCompareItem::changeOperation);
}

ArchiveCompareItem::~ArchiveCompareItem()
{
    delete ui;
}

ArchiveCompareItem::Side ArchiveCompareItem::phoneSide() const
{
    return {ui->lbPicPhone,  ui->lbPhoneName, ui->lbPhoneNumber,
            ui->lbPhoneSize, ui->lbPhoneTime, m_phoneArchive};
}

ArchiveCompareItem::Side ArchiveCompareItem::pcSide() const
{
    return {ui->lbPicPC, ui->lbPcName, ui->lbPcNumber, ui->lbPcSize, ui->lbPcTime, m_pcArchive};
}

void ArchiveCompareItem::setPhoneArchive(const ArchiveRecordPtr &record)
{
    m_phoneArchive = record;
    if (record)
        phoneSide().fill();
}

void ArchiveCompareItem::setPcArchive(const ArchiveRecordPtr &record)
{
    m_pcArchive = record;
    if (record)
        pcSide().fill();
}

void ArchiveCompareItem::setOperation(SyncOperation op)
{
    m_operation = op;
    for (const OperationLook &look : operationLooks) {
        // A value missing from the table matches no entry, so the button and the marks keep their
        // previous look.
        if (look.operation != op)
            continue;
        ui->toolOperation->setIcon(QIcon(QString::fromLatin1(look.icon)));
        ui->toolOperation->setText(QString::fromUtf8(look.text));
        phoneSide().mark(op == SyncOperation::PhoneToPc);
        pcSide().mark(op == SyncOperation::PcToPhone);
    }
}

// Steps from None to PhoneToPc, PcToPhone and back to None, so three clicks restore the starting
// direction; any other stored value stays put.
void ArchiveCompareItem::changeOperation()
{
    switch (m_operation) {
    case SyncOperation::None:
        setOperation(SyncOperation::PhoneToPc);
        break;
    case SyncOperation::PhoneToPc:
        setOperation(SyncOperation::PcToPhone);
        break;
    case SyncOperation::PcToPhone:
        setOperation(SyncOperation::None);
        break;
    default:
        break;
    }
}
