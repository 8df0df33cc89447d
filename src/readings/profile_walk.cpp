#include "readings/profile_walk.h"

#include "readings/readout_format.h"
#include "util/iec_value_helpers.h"
#include "util/text_helpers.h"

#include <algorithm>

namespace {

constexpr qint64 kDayMs = 86400000;

qint64 floorDiv(qint64 value, qint64 by)
{
    return value >= 0 ? value / by : -((-value + by - 1) / by);
}

qint64 plainMSecs(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
}

} // namespace

ProfileWalk::ProfileWalk(const ProfileLines &lines, int periodMin, int channels, const QDateTime &now)
    : m_lines(lines), m_periodMin(periodMin), m_channels(channels), m_now(now)
{
    m_values.resize(std::max(channels, 0));
}

ProfileWalk::Item ProfileWalk::next()
{
    while (++m_index < m_lines.size()) {
        const QStringView line = m_lines.at(m_index);
        if (line.isEmpty())
            continue;
        if (line.front() == u'(') {
            if (!m_hasTime)
                continue;
            period();
            return Item::Period;
        }
        if (line.front() == u'P') {
            blockHeader();
            return Item::BlockHeader;
        }
    }
    return Item::End;
}

QDateTime ProfileWalk::firstPeriodTime() const
{
    return QDateTime::fromMSecsSinceEpoch(stepped(m_time), Qt::UTC);
}

QDateTime ProfileWalk::time() const
{
    return QDateTime::fromMSecsSinceEpoch(m_time, Qt::UTC);
}

// The block start, one period early; the meters' all-zero placeholder date
// does not read.
void ProfileWalk::blockHeader()
{
    m_stamp = TextBetweenNth(line().toString(), u'(', u')', 1);
    m_repeated.blockHeader(m_stamp);
    const QString normal = NormalizeIecDateTime(m_stamp, QStringLiteral("DT"));
    QDate date;
    QTime time;
    m_startRead = !normal.isEmpty() && ReadoutFormat::parser().tryReadDateTimeParts(normal, date, time) &&
                  date != zeroDay();
    if (m_startRead) {
        m_time = plainMSecs(date, time) - 60000LL * m_periodMin;
        m_hasTime = true;
    } else if (!m_hasTime) {
        // The block goes on from the last period, or from now.
        m_time = plainMSecs(m_now.date(), m_now.time());
        m_hasTime = true;
    }
}

void ProfileWalk::period()
{
    m_time = stepped(m_time);
    m_storedText = m_texts.text(m_repeated.periodMSecs(m_time));
    bracketFieldViews(line(), m_channels, m_fields);
    for (int k = 0; k < m_channels; ++k)
        m_values[k] = readReadoutNumber(m_fields[k]);
}

// RoundUpToInterval and one period more, on the plain clock: a time on the
// period's minute keeps its seconds, any other goes to the end of its
// interval (the next full hour for periods over 45 minutes); milliseconds
// go either way. A period of 0 or less leaves the time as it is.
qint64 ProfileWalk::stepped(qint64 msecs) const
{
    const qint64 step = 60000LL * m_periodMin;
    if (m_periodMin <= 0)
        return msecs + step;
    const qint64 day = floorDiv(msecs, kDayMs);
    const qint64 ofDay = msecs - day * kDayMs;
    const qint64 minuteOfDay = ofDay / 60000;
    const int r = static_cast<int>(minuteOfDay % 60) % m_periodMin;
    if (r == 0)
        return day * kDayMs + ofDay / 1000 * 1000 + step;
    const qint64 end = m_periodMin <= 45 ? minuteOfDay - r + m_periodMin : (minuteOfDay / 60 + 1) * 60;
    return day * kDayMs + end * 60000 + step;
}
