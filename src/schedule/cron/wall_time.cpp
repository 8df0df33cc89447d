/*
 * Turns local date-times into wall-clock readings by keeping date and time of day and dropping the
 * zone.
 */
#include "schedule/cron/wall_time.h"

WallTime makeWallTime(QDate date, QTime time)
{
    return QDateTime(date, time, Qt::UTC);
}

WallTime wallTimeOf(const QDateTime &local)
{
    return makeWallTime(local.date(), local.time());
}

WallTime currentWallTime()
{
    return wallTimeOf(QDateTime::currentDateTime());
}

WallClock systemWallClock()
{
    return &currentWallTime;
}
