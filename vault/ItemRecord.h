#ifndef ITEMRECORD_H
#define ITEMRECORD_H

#include "Kinds.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

// One item of an archive as the item list shows it. An empty record has no id (-1) and the
// kind "any other file".
class ItemRecord
{
public:
    int itemId() const { return m_itemId; }
    void setItemId(int itemId) { m_itemId = itemId; }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QDateTime lastTime() const;
    void setLastTime(const QDateTime &lastTime);
    // The time as the archive writes it, made a local time only when asked for: that looks
    // at the time zone each time, which a listing of thousands of rows would feel.
    void setLastTimeText(const QString &text);
    qint64 size() const { return m_size; }
    void setSize(qint64 size) { m_size = size; }
    ItemKind type() const { return m_type; }
    void setType(ItemKind type) { m_type = type; }
    QString image() const { return m_image; }
    void setImage(const QString &image) { m_image = image; }

private:
    int m_itemId = -1;
    QString m_name;
    QDateTime m_lastTime;
    // Null unless the time was set as text.
    QString m_lastTimeText;
    qint64 m_size = 0;
    ItemKind m_type = ItemKind::OtherFile;
    QString m_image;
};

Q_DECLARE_METATYPE(ItemRecord)

#endif // ITEMRECORD_H
