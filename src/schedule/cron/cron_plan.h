#pragma once

#include "schedule/cron/cron_part.h"
#include "schedule/cron/wall_time.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>

// The tokenised plan text: parts 0 to 6 in TPartKind order, part 7 the
// execution limit.
struct TPlan
{
    std::array<QString, 8> parts;
    // Parts 0 to 5 empty, parts 6 and 7 "0".
    void reset();
};

// Fills a plan from its text: a star glued to a neighbour becomes its own
// token, fields are split at single blanks (an empty text between two blanks
// is a field of its own), at most eight fields are taken.
void TokenizeCronPlan(TPlan &plan, const QString &text);

// The plan text of a stored schedule (seconds first, six fields): the stored
// seconds field is dropped, so a run fires at second 0 of its minute. A text
// of one field is taken whole.
QString planTextOfStoredCron(const QString &storedCron);

// One parsed plan: minute, hour, day of month, month, day of week, year,
// second and an execution limit; the calendar search for its next run.
class TCronSchedulePlan
{
public:
    TCronSchedulePlan();
    TCronSchedulePlan(const TCronSchedulePlan &) = delete;
    TCronSchedulePlan &operator=(const TCronSchedulePlan &) = delete;

    // Execution limit 0 and every field emptied.
    void Clear();
    // Throws CronPlanError for a malformed element; the plan must not be
    // used then.
    void Parse(const QString &cronPlan);

    const TCronPart &part(TPartKind kind) const { return *m_parts[size_t(kind)]; }
    const TCronPart &Minute() const { return part(TPartKind::ckMinute); }
    const TCronPart &Hour() const { return part(TPartKind::ckHour); }
    const TCronPart &Day_of_the_Month() const { return part(TPartKind::ckDayOfTheMonth); }
    const TCronPart &Month() const { return part(TPartKind::ckMonth); }
    const TCronPart &Day_of_the_Week() const { return part(TPartKind::ckDayOfTheWeek); }
    const TCronPart &Year() const { return part(TPartKind::ckYear); }
    const TCronPart &Second() const { return part(TPartKind::ckSecond); }
    // 0: no limit.
    quint32 ExecutionLimit() const { return m_executionLimit; }

    // The fields that were given values of which none is valid, so that they
    // allow every value ("minute", "day of week", ...).
    QStringList fieldsThatLostEveryValue() const;

    // The first moment after `baseDate` (from the later of it and
    // `validFrom`, whole seconds, one second on) that the plan allows. False
    // when there is none before `validTo` or the year 3000; `next` then holds
    // the last candidate. An invalid bound means none.
    bool FindNextScheduleDate(const WallTime &baseDate, WallTime &next, const WallTime &validFrom = {},
                              const WallTime &validTo = {}) const;

private:
    enum class Check { Pass, StartOver, NoRun };
    Check checkYear(WallTime &t) const;
    Check checkMonth(WallTime &t) const;
    Check checkDayOfMonth(WallTime &t) const;
    Check checkDayOfWeek(WallTime &t) const;
    Check checkHour(WallTime &t) const;
    Check checkMinute(WallTime &t) const;
    Check checkSecond(WallTime &t) const;

    TCronPart &mutablePart(TPartKind kind) { return *m_parts[size_t(kind)]; }

    std::array<std::unique_ptr<TCronPart>, kCronPartCount> m_parts;
    quint32 m_executionLimit = 0;
};
