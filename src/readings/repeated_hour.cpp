#include "readings/repeated_hour.h"

std::optional<int> meterSeasonDigit(const QString &stamp)
{
    const QString text = stamp.trimmed();
    if (text.size() != 13)
        return std::nullopt;
    if (text.at(0) == u'1')
        return 1;
    if (text.at(0) == u'0')
        return 0;
    return std::nullopt;
}

void RepeatedHourMark::blockHeader(const QString &stamp)
{
    m_season = meterSeasonDigit(stamp);
}

QDateTime RepeatedHourMark::periodTime(const QDateTime &wall)
{
    if (!wall.isValid() || !m_season)
        return wall;
    if (*m_season == 1) {
        if (!m_lastSummer.isValid() || wall > m_lastSummer)
            m_lastSummer = wall;
        return wall;
    }
    if (m_lastSummer.isValid()) {
        const qint64 behind = wall.secsTo(m_lastSummer);
        if (behind >= 0 && behind < 3600)
            return wall.addMSecs(1);
    }
    return wall;
}
