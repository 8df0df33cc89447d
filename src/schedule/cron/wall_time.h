#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <functional>

// The scheduler counts on the local wall clock as it reads, without a time
// zone: a moment is a date and a time of day, carried in a QDateTime of the
// UTC spec so that adding seconds and days never meets a summer-time gap or
// a repeated hour. A run due at 02:30 on the night the clocks go forward
// fires at the first tick after it (03:00 on the wall), not an hour late or
// never; the repeated hour of the autumn night does not make a run fire twice.
using WallTime = QDateTime;

// Where the scheduler reads "now". Tests pass a clock of their own.
using WallClock = std::function<WallTime()>;

WallTime makeWallTime(QDate date, QTime time = QTime(0, 0));
// The wall-clock reading of a local date-time (its date and time of day).
WallTime wallTimeOf(const QDateTime &local);
// The system's local time as a wall-clock reading.
WallTime currentWallTime();
// The clock of the system (currentWallTime).
WallClock systemWallClock();
