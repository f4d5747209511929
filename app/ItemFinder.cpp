#include "ItemFinder.h"
#include "ui_MainWindow.h"

#include "ArchivesListItem.h"
#include "CommonUtils.h"
#include "ListRows.h"
#include "MainWindow.h"
#include "RowListWidget.h"
#include "SingleFileListItem.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "StatusNotice.h"
#include "VaultCatalogue.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QShortcut>
#include <QSignalBlocker>

ItemFinder::ItemFinder(MainWindow &window)
    : QObject(&window), window(window), field(window.ui->edSearch),
      everywhere(window.ui->cbAllArchives),
      results(window.createList(window.ui->frameItems, window.ui->layItems,
                                QStringLiteral("resultList")))
{
    results->hide();
    connect(results, &QListWidget::itemDoubleClicked, &window, &MainWindow::openFileItem);
    connect(field, &QLineEdit::textChanged, this, &ItemFinder::filter);
    connect(everywhere, &QCheckBox::toggled, this, &ItemFinder::searchEverywhere);
    field->installEventFilter(this);
    auto *find = new QShortcut(QKeySequence::Find, &window);
    connect(find, &QShortcut::activated, this, &ItemFinder::focusField);
    // A click on an archive lists that archive, even when it has no rows to add.
    connect(window.archiveList, &QListWidget::itemClicked, this, &ItemFinder::showArchiveItems);
    // Results of archives that left the list (deleted, or a new pairing) are stale.
    connect(window.archiveList->model(), &QAbstractItemModel::rowsRemoved, this,
            &ItemFinder::showArchiveItems);
    connect(window.archiveList->model(), &QAbstractItemModel::modelReset, this,
            &ItemFinder::showArchiveItems);
    connect(window.itemList->model(), &QAbstractItemModel::rowsRemoved, this,
            &ItemFinder::itemRowsChanged);
}

bool ItemFinder::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::KeyPress ||
        static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
        return false;
    field->clear();
    return true;
}

void ItemFinder::focusField()
{
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
}

void ItemFinder::filter()
{
    QListWidget *list = showsResults() ? results : window.itemList;
    reportMatches(filterEntries(list));
}

// Rows added or removed under a search text: the rest are filtered again, so that the count
// of matches holds.
void ItemFinder::itemRowsChanged()
{
    if (showsResults())
        showArchiveItems();
    else if (!field->text().isEmpty())
        filter();
}

void ItemFinder::itemAdded()
{
    if (!showsResults()) {
        itemRowsChanged();
        return;
    }
    listEverywhere();
    filter();
}

int ItemFinder::filterEntries(QListWidget *list) const
{
    const QString text = field->text();
    int shown = 0;
    for (int i = 0; i < list->count(); ++i) {
        auto *row = ListRows::rowOf<SingleFileListItem>(list, list->item(i));
        if (!row)
            continue;
        const bool match = row->record()->name().contains(text, Qt::CaseInsensitive);
        RowListWidget::setEntryShown(list->item(i), match);
        shown += match ? 1 : 0;
    }
    return shown;
}

void ItemFinder::reportMatches(int shown)
{
    const QString text = field->text();
    QString message;
    if (text.isEmpty() && !showsResults())
        window.noticeLabel->clearMessage();
    else if (text.isEmpty())
        message = QStringLiteral("所有文件夹中共有文件%1个").arg(shown);
    else if (shown == 0)
        message = QStringLiteral("没有找到名称包含“%1”的文件").arg(text);
    else if (showsResults())
        message = QStringLiteral("在所有文件夹中找到%1个名称包含“%2”的文件").arg(shown).arg(text);
    else
        message = QStringLiteral("找到%1个名称包含“%2”的文件").arg(shown).arg(text);
    if (!message.isEmpty())
        window.noticeLabel->showMessage(message);
}

void ItemFinder::searchEverywhere(bool on)
{
    if (!on) {
        showArchiveItems();
        return;
    }
    listEverywhere();
    window.itemList->hide();
    results->show();
    filter();
}

// The results' rows stay until the next search of every archive: one of them may be the row
// whose signal led here.
void ItemFinder::showArchiveItems()
{
    const QSignalBlocker blocker(everywhere);
    everywhere->setChecked(false);
    results->hide();
    window.itemList->show();
    filter();
}

bool ItemFinder::showsResults() const
{
    return everywhere->isChecked();
}

void ItemFinder::listEverywhere()
{
    results->clear();
    const QString key = window.catalogue.key();
    for (int i = 0; i < window.archiveList->count(); ++i) {
        const auto *archive =
            ListRows::rowOf<ArchivesListItem>(window.archiveList, window.archiveList->item(i));
        if (archive)
            window.placeItemRows(results, rowsOfArchive(*archive->record(), key));
    }
}

QList<SingleFileListItem *> ItemFinder::rowsOfArchive(const ArchiveRecord &archive,
                                                      const QString &key)
{
    const QString path = CommonUtils::vaultFolderPath() + QLatin1Char('/') + archive.fileName();
    QList<SingleFileListItem *> rows;
    SqliteDatabase database;
    if (!QFileInfo::exists(path) || !database.open(path, key))
        return rows;
    SqliteWrapper wrapper(&database);
    if (!wrapper.execute(QStringLiteral("select * from ItemLists order by ItemID")))
        return rows;
    while (wrapper.next()) {
        auto *row = new SingleFileListItem(results);
        CommonUtils::fillItemRecord(wrapper, *row->record());
        row->setFile(path);
        row->setKey(key);
        row->setArchiveName(archive.name());
        rows.append(row);
    }
    return rows;
}

QListWidgetItem *ItemFinder::entryInArchive(QListWidgetItem *entry)
{
    if (!entry || entry->listWidget() != results)
        return entry;
    auto *found = ListRows::rowOf<SingleFileListItem>(results, entry);
    QListWidgetItem *archive = found ? window.archiveEntryOf(found->archiveFile()) : nullptr;
    if (!archive)
        return nullptr;
    const int itemId = found->record()->itemId();
    showArchiveItems();
    window.archiveList->setCurrentItem(archive);
    window.archiveListItemClicked(archive);
    QListWidget *items = window.itemList;
    for (int i = 0; i < items->count(); ++i) {
        auto *row = ListRows::rowOf<SingleFileListItem>(items, items->item(i));
        if (row && row->record()->itemId() == itemId)
            return items->item(i);
    }
    return nullptr;
}
