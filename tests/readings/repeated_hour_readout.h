#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <algorithm>

// A meter that gives the hour repeated at the end of summer time (25 October
// 2026: 03:00 summer time back to 02:00 winter time) as a block of its own:
// 12 periods from 00:00 summer time, the 4 periods 02:00 to 02:45 again in
// winter time, then 8 periods from 03:00. The summer periods carry the
// values 1 to 12, the winter copies 101 to 104, the last block 201 to 208.
namespace repeated_hour {

// A zone that repeats that hour and one without summer time.
inline const char *const kZones[] = {"Europe/Berlin", "UTC"};

struct Period
{
    QTime time;
    bool winterCopy = false;
    int value = 0;
};

inline QString header(const QString &stamp)
{
    return QStringLiteral("P.01(%1)(00)(15)(2)(1.29.0)(kWh)(2.29.0)(kWh)").arg(stamp);
}

inline QStringList readout()
{
    QStringList lines{header(QStringLiteral("1261025000000"))};
    for (int i = 1; i <= 12; ++i)
        lines << QStringLiteral("(%1)(0.5)").arg(i);
    lines << header(QStringLiteral("0261025020000"));
    for (int i = 1; i <= 4; ++i)
        lines << QStringLiteral("(%1)(0.5)").arg(100 + i);
    lines << header(QStringLiteral("0261025030000"));
    for (int i = 1; i <= 8; ++i)
        lines << QStringLiteral("(%1)(0.5)").arg(200 + i);
    return lines;
}

// The periods in the order the meter sent them.
inline QList<Period> sentOrder()
{
    QList<Period> periods;
    for (int i = 0; i < 12; ++i)
        periods.append({QTime(0, 0).addSecs(900 * i), false, i + 1});
    for (int i = 0; i < 4; ++i)
        periods.append({QTime(2, 0).addSecs(900 * i), true, 101 + i});
    for (int i = 0; i < 8; ++i)
        periods.append({QTime(3, 0).addSecs(900 * i), false, 201 + i});
    return periods;
}

// The same periods in the order of their stored times: each winter copy one
// millisecond after its summer twin.
inline QList<Period> storedOrder()
{
    QList<Period> periods = sentOrder();
    std::stable_sort(periods.begin(), periods.end(), [](const Period &a, const Period &b) {
        return a.time != b.time ? a.time < b.time : (!a.winterCopy && b.winterCopy);
    });
    return periods;
}

// "2026-10-25 02:00:00", or "2026-10-25 02:00:00.001" for a winter copy.
inline QString storedTime(const Period &period)
{
    return QStringLiteral("2026-10-25 ") + period.time.toString(QStringLiteral("HH:mm:ss"))
           + (period.winterCopy ? QStringLiteral(".001") : QString());
}

} // namespace repeated_hour
