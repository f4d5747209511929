/*
 * Holds the time in one form at once, value or text; each setter clears the other.
 */
#include "ItemRecord.h"

#include "TimeText.h"

QDateTime ItemRecord::lastTime() const
{
    return m_lastTimeText.isNull() ? m_lastTime : TimeText::timeOf(m_lastTimeText);
}

void ItemRecord::setLastTime(const QDateTime &lastTime)
{
    m_lastTime = lastTime;
    m_lastTimeText = QString();
}

void ItemRecord::setLastTimeText(const QString &text)
{
    m_lastTime = QDateTime();
    // A null text would count as not set.
    m_lastTimeText = text.isNull() ? QStringLiteral("") : text;
}
