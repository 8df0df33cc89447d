/*
 * Moves the winter copy of a repeated hour one millisecond on, from two pieces of state: the
 * season of the last block header and the latest summer time seen. Both build up in readout order,
 * so each header must come before its periods.
 */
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
    const qint64 at = wall.toMSecsSinceEpoch();
    return wall.addMSecs(periodMSecs(at) - at);
}

qint64 RepeatedHourMark::periodMSecs(qint64 wallMSecs)
{
    if (!m_season)
        return wallMSecs;
    if (*m_season == 1) {
        if (!m_lastSummer || wallMSecs > *m_lastSummer)
            m_lastSummer = wallMSecs;
        return wallMSecs;
    }
    if (m_lastSummer) {
        // Whole seconds behind the last summer period, cut toward zero.
        const qint64 behind = (*m_lastSummer - wallMSecs) / 1000;
        // After a summer 02:45, a winter 02:00 is 2700 seconds behind and moves; a winter 01:45 is
        // 3600 behind and stays.
        if (behind >= 0 && behind < 3600)
            return wallMSecs + 1;
    }
    return wallMSecs;
}
