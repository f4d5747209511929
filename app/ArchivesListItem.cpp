/*
 * Fills a row's labels from an archive's record and turns a right click into one of five signals.
 * setRecord() keeps the record and calls refresh(), which reads it anew, so a record changed in
 * place shows after another refresh(). The signals carry no argument; record() tells which archive
 * the row stands for.
 */
#include "ArchivesListItem.h"
#include "ui_ArchivesListItem.h"

#include "KindIcons.h"
#include "RowContextMenu.h"
#include "RowPicture.h"
#include "TimeText.h"

ArchivesListItem::ArchivesListItem(QWidget *parent) : QWidget(parent), ui(new Ui::ArchivesListItem)
{
    ui->setupUi(this);
    // Without this policy Qt does not emit the signal connected below.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            &ArchivesListItem::onCustomContextMenuRequested);
}

ArchivesListItem::~ArchivesListItem()
{
    // The form object is not a QObject, so no parent deletes it.
    delete ui;
}

void ArchivesListItem::setRecord(const ArchiveRecordPtr &record)
{
    m_record = record;
    refresh();
}

ArchiveRecordPtr ArchivesListItem::record() const
{
    return m_record;
}

void ArchivesListItem::refresh()
{
    if (!m_record)
        return;
    ui->lbPcSize->setText(QStringLiteral("大小：%1k").arg(m_record->size() / 1024));
    // One arg() call, so a "%2" inside the name stays text.
    ui->lbPcName->setText(QStringLiteral("%1  (%2个文件)")
                              .arg(m_record->name(), QString::number(m_record->itemCount())));
    // The count stands beside the name, so this label stays blank.
    ui->lbPcNumber->clear();
    ui->lbPcTime->setText(QStringLiteral("修改日期：") + TimeText::of(m_record->lastTime()));
    RowPicture::show(ui->lbPicPC, QPixmap(KindIcons::archiveKindIcon(m_record->type(), true)));
}

void ArchivesListItem::onCustomContextMenuRequested(QPoint)
{
    // The lambdas capture the row itself, so it must still exist when one runs.
    RowContextMenu::exec(
        this, {
                  {QStringLiteral("重命名"), QStringLiteral(":/image/folder.png"),
                   [this] { emit renameItem(); }},
                  RowContextMenu::separator(),
                  {QStringLiteral("删除"), QStringLiteral(":/image/delete.png"),
                   [this] { emit deleteItem(); }},
                  RowContextMenu::separator(),
                  {QStringLiteral("压缩文件夹"), QStringLiteral(":/image/compress.png"),
                   [this] { emit compressItem(); }},
                  RowContextMenu::separator(),
                  {QStringLiteral("恢复旧版本"), QStringLiteral(":/image/action-undo.png"),
                   [this] { emit restoreItem(); }},
                  RowContextMenu::separator(),
                  {QStringLiteral("导出密码…"), QStringLiteral(":/image/save.png"),
                   [this] { emit exportItem(); }},
              });
}
