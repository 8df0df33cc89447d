/*
 * Splits a plan text into fields and searches for the next second that all seven allow. Parse
 * hands each field to its TCronPart. FindNextScheduleDate then moves one candidate time forward
 * through the checks, from year down to second. A move to a later value sets the finer units to
 * their start, which the later checks then adjust. A wrap into the next coarser unit starts the
 * pass again, because fields already checked may no longer fit.
 */
#include "schedule/cron/cron_plan.h"

#include "platform/delphi_conversions.h"

namespace {

// Ends the search for a plan that no date can meet, such as day 31 of month 2, which would
// otherwise go on without end.
constexpr int kLastYear = 3000;

WallTime at(QDate date, int hour = 0, int minute = 0, int second = 0)
{
    return makeWallTime(date, QTime(hour, minute, second));
}

bool isTrimmed(QChar ch)
{
    return ch.unicode() <= u' ';
}

QString trimControls(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isTrimmed(text.at(from)))
        ++from;
    while (to > from && isTrimmed(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

} // namespace

void TPlan::reset()
{
    for (int i = 0; i < 6; ++i)
        parts[size_t(i)].clear();
    // A five-field plan has no seconds field. "0" makes it match once in an allowed minute, where
    // an empty field would allow all 60 seconds.
    parts[6] = QStringLiteral("0");
    parts[7] = QStringLiteral("0");
}

void TokenizeCronPlan(TPlan &plan, const QString &text)
{
    plan.reset();
    QString s = text;
    // The blank before each "*" separates stars that run together: "0 12***" becomes "0 12 * * *".
    // The next two replacements remove the surplus, so "1,*" stays one field and "0 *" gains no
    // empty one.
    s.replace(u'*', QStringLiteral(" *"));
    s.replace(QStringLiteral(", "), QStringLiteral(","));
    s.replace(QStringLiteral("  "), QStringLiteral(" "));
    // A leading "*" now has a blank before it, which would split off an empty first field.
    s = trimControls(s);
    const QStringList fields = s.split(u' ');
    for (qsizetype i = 0; i < fields.size() && i < 8; ++i)
        plan.parts[size_t(i)] = fields.at(i);
}

QString planTextOfStoredCron(const QString &storedCron)
{
    QStringList pieces = storedCron.split(u' ');
    if (pieces.size() < 2)
        return storedCron;
    pieces.removeFirst();
    return pieces.join(u' ');
}

TCronSchedulePlan::TCronSchedulePlan()
{
    for (int i = 0; i < kCronPartCount; ++i)
        m_parts[size_t(i)] = std::make_unique<TCronPart>(TPartKind(i));
}

void TCronSchedulePlan::Clear()
{
    m_executionLimit = 0;
    for (auto &part : m_parts)
        part->Clear();
}

void TCronSchedulePlan::Parse(const QString &cronPlan)
{
    Clear();
    TPlan plan;
    TokenizeCronPlan(plan, cronPlan);
    // The index doubles as the TPartKind, so the enumerators must keep the order of the plan text.
    // A malformed field throws here, with the fields before it already replaced.
    for (int i = 0; i < kCronPartCount; ++i)
        mutablePart(TPartKind(i)).parse(plan.parts[size_t(i)]);
    m_executionLimit = 0;
    if (plan.parts[7] != u"*") {
        // Text that is no integer leaves the limit at 0 and does not throw, unlike the seven
        // fields.
        if (const std::optional<int> limit = strictStrToInt(plan.parts[7]))
            m_executionLimit = static_cast<quint32>(*limit);
    }
}

QStringList TCronSchedulePlan::fieldsThatLostEveryValue() const
{
    QStringList names;
    for (const auto &p : m_parts) {
        if (p->lostEveryValue())
            names << partKindName(p->PartKind());
    }
    return names;
}

bool TCronSchedulePlan::FindNextScheduleDate(const WallTime &baseDate, WallTime &next, const WallTime &validFrom,
                                             const WallTime &validTo) const
{
    WallTime t = baseDate;
    if (validFrom.isValid() && validFrom > t)
        t = validFrom;
    // Fractions of a second are dropped before one is added: 10:00:00.700 gives 10:00:01, so the
    // search begins after the start time.
    t = at(t.date(), t.time().hour(), t.time().minute(), t.time().second()).addSecs(1);

    for (;;) {
        next = t;
        if (validTo.isValid() && t > validTo)
            return false;
        if (checkYear(t) == Check::NoRun) {
            next = t;
            return false;
        }
        // The checks run in this order and stop at the first that moved the
        // candidate past a boundary.
        if (checkMonth(t) == Check::StartOver || checkDayOfMonth(t) == Check::StartOver
            || checkDayOfWeek(t) == Check::StartOver || checkHour(t) == Check::StartOver
            || checkMinute(t) == Check::StartOver || checkSecond(t) == Check::StartOver)
            continue;
        next = t;
        return true;
    }
}

TCronSchedulePlan::Check TCronSchedulePlan::checkYear(WallTime &t) const
{
    const int year = t.date().year();
    if (year > kLastYear)
        return Check::NoRun;
    const TCronPart &p = Year();
    if (p.Fullrange())
        return Check::Pass;
    const int n = p.NextVal(year);
    // A smaller year means NextVal wrapped round: no allowed year is left.
    if (n < year)
        return Check::NoRun;
    if (n > year)
        t = at(QDate(n, 1, 1));
    return Check::Pass;
}

TCronSchedulePlan::Check TCronSchedulePlan::checkMonth(WallTime &t) const
{
    const TCronPart &p = Month();
    if (p.Fullrange())
        return Check::Pass;
    const QDate d = t.date();
    const int n = p.NextVal(d.month());
    if (n == d.month())
        return Check::Pass;
    if (n > d.month()) {
        t = at(QDate(d.year(), n, 1));
        return Check::Pass;
    }
    t = at(QDate(d.year() + 1, n, 1));
    return Check::StartOver;
}

TCronSchedulePlan::Check TCronSchedulePlan::checkDayOfMonth(WallTime &t) const
{
    const TCronPart &p = Day_of_the_Month();
    if (p.Fullrange())
        return Check::Pass;
    const QDate d = t.date();
    const int last = d.daysInMonth();
    const int n = p.nextDay(d.day(), last);
    if (n == d.day())
        return Check::Pass;
    if (n > d.day() && n <= last) {
        t = at(QDate(d.year(), d.month(), n));
        return Check::Pass;
    }
    const QDate firstOfNext = QDate(d.year(), d.month(), 1).addMonths(1);
    // Day 31 in April moves to 1 May, where the next pass finds the 31st. A wrapped day is cut to
    // the month's length to keep the date valid: 30 on 31 January gives 28 February, and the next
    // pass moves on to 1 March.
    if (n > last)
        t = at(firstOfNext);
    else
        t = at(QDate(firstOfNext.year(), firstOfNext.month(), std::min(n, firstOfNext.daysInMonth())));
    return Check::StartOver;
}

TCronSchedulePlan::Check TCronSchedulePlan::checkDayOfWeek(WallTime &t) const
{
    const TCronPart &p = Day_of_the_Week();
    if (p.Fullrange())
        return Check::Pass;
    const QDate d = t.date();
    const int w = d.dayOfWeek(); // 1 Monday .. 7 Sunday
    const int n = p.NextVal(w);
    if (n == w)
        return Check::Pass;
    // From Wednesday (3), Friday (5) is 2 days ahead and Monday (1) is 7 - 3 + 1 = 5. Even a move
    // within the week starts over, since the new date must fit the month and day fields too.
    t = at(d.addDays(n > w ? n - w : 7 - w + n));
    return Check::StartOver;
}

TCronSchedulePlan::Check TCronSchedulePlan::checkHour(WallTime &t) const
{
    const TCronPart &p = Hour();
    if (p.Fullrange())
        return Check::Pass;
    const QDate d = t.date();
    const int h = t.time().hour();
    const int n = p.NextVal(h);
    if (n == h)
        return Check::Pass;
    if (n > h) {
        t = at(d, n);
        return Check::Pass;
    }
    t = at(d.addDays(1), n);
    return Check::StartOver;
}

TCronSchedulePlan::Check TCronSchedulePlan::checkMinute(WallTime &t) const
{
    const TCronPart &p = Minute();
    if (p.Fullrange())
        return Check::Pass;
    const QTime time = t.time();
    const int n = p.NextVal(time.minute());
    if (n == time.minute())
        return Check::Pass;
    if (n > time.minute()) {
        t = at(t.date(), time.hour(), n);
        return Check::Pass;
    }
    // With only minute 15 allowed, 23:40 becomes 23:15, and the added hour gives 00:15 of the next
    // day, so hour and date need checking again.
    t = at(t.date(), time.hour(), n).addSecs(3600);
    return Check::StartOver;
}

TCronSchedulePlan::Check TCronSchedulePlan::checkSecond(WallTime &t) const
{
    const TCronPart &p = Second();
    if (p.Fullrange())
        return Check::Pass;
    const QTime time = t.time();
    const int n = p.NextVal(time.second());
    if (n == time.second())
        return Check::Pass;
    if (n > time.second()) {
        t = at(t.date(), time.hour(), time.minute(), n);
        return Check::Pass;
    }
    // With only second 0 allowed, 10:15:20 becomes 10:15:00 and then 10:16:00.
    t = at(t.date(), time.hour(), time.minute(), n).addSecs(60);
    return Check::StartOver;
}
