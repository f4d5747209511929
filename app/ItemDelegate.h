#ifndef ITEMDELEGATE_H
#define ITEMDELEGATE_H

#include "RowDelegate.h"
#include <QCache>
#include <QPixmap>

// Paints a row of the item list: the kind icon or the photo's thumbnail, the name with the
// buttons "重命名" and "删除" beside it, and below them size and time; 70 pixels high.
// Thumbnails are decoded when their row is first painted and kept for the rows painted next.
class ItemDelegate : public RowDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 70;

    explicit ItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where a row's picture and buttons lie within the row's rect.
    static QRect pictureRect(const QRect &row);
    static QRect renameButtonRect(const QRect &row);
    static QRect deleteButtonRect(const QRect &row);

signals:
    void renameClicked(const QModelIndex &index);
    void deleteClicked(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    QPixmap picture(const QModelIndex &index) const;
    void paintTexts(QPainter *painter, const QStyleOptionViewItem &option,
                    const QModelIndex &index) const;
    static void paintButton(QPainter *painter, const QStyleOptionViewItem &option,
                            const QRect &rect, const QString &icon);

    // Keyed by the thumbnail's data, so an item whose photo changed is decoded again.
    mutable QCache<QString, QPixmap> thumbnails;
};

#endif // ITEMDELEGATE_H
