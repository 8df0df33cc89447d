/*
 * Turns a schedule text and a date-type code into the date range a run reads, and the range into
 * the operand text of a channel job. An empty code lets the schedule decide: the run interval is
 * worked out from the text, cached per thread, and picks how far back the range starts, with the
 * end left open. A given code fixes the start and a closed end.
 */
#include "schedule/groups/okuma_araligi.h"

#include "platform/delphi_conversions.h"
#include "util/work_count.h"

#include <QHash>
#include <QStringList>

namespace {

// The N of "*/N" when it is a whole number above 0, else 0.
int stepOf(const QString &field)
{
    if (field.size() <= 2 || !field.startsWith(QStringLiteral("*/")))
        return 0;
    const std::optional<int> n = strictStrToInt(field.mid(2));
    return n && *n > 0 ? *n : 0;
}

bool isInteger(const QString &text)
{
    return strictStrToInt(text).has_value();
}

QString yymmddhhnn(const WallTime &t)
{
    return t.toString(QStringLiteral("yyMMddHHmm"));
}

// Whole minutes between runs, taken from the text (see CronIntervalMinutes).
int intervalMinutesOf(const QString &cronExpr)
{
    if (cronExpr.trimmed().isEmpty())
        return 0;
    WorkCount::add(WorkCount::Kind::ScheduleParses);
    const QStringList pieces = cronExpr.split(u' ');
    if (pieces.size() < 6)
        return 0;
    const QString minute = pieces.at(1).trimmed();
    const QString hour = pieces.at(2).trimmed();
    const QString dayOfMonth = pieces.at(3).trimmed();
    const QString dayOfWeek = pieces.at(5).trimmed();

    // Tested before the other forms, so a day of month wins: "0 0 3 1 * *" gives 43200 (30 days),
    // not 1440.
    if (dayOfMonth != u"*" && dayOfMonth != u"?")
        return 43200;
    if (minute == u"*" && hour == u"*")
        return 1;
    if (hour == u"*" && stepOf(minute) > 0)
        return stepOf(minute);
    if (minute == u"0" && hour == u"*")
        return 60;
    if (minute == u"0" && stepOf(hour) > 0)
        return stepOf(hour) * 60;
    // Must precede the daily test, which would match too: "0 0 3 * * 1" gives 10080, "0 0 3 * * *"
    // falls through to 1440.
    if (minute == u"0" && isInteger(hour) && dayOfWeek != u"*")
        return 10080;
    if (minute == u"0" && isInteger(hour))
        return 1440;
    return 0;
}

} // namespace

int CronIntervalMinutes(const QString &cronExpr)
{
    // Thousands of groups fire with a few schedules: each text is taken
    // apart once (per thread), not at every firing.
    thread_local QHash<QString, int> known;
    const auto found = known.constFind(cronExpr);
    if (found != known.constEnd())
        return *found;
    // Keeps the cache bounded; a dropped text is simply parsed again.
    if (known.size() >= 4096)
        known.clear();
    const int minutes = intervalMinutesOf(cronExpr);
    known.insert(cronExpr, minutes);
    return minutes;
}

OkumaAraligi CalcOkumaAraligi(const QString &cronExpr, const QString &tarihTipi, const WallTime &now)
{
    const QDate today = now.date();
    const QDate firstOfMonth(today.year(), today.month(), 1);
    OkumaAraligi range;
    range.OkuBit = now;
    if (tarihTipi.isEmpty()) {
        const int interval = CronIntervalMinutes(cronExpr);
        range.OkuBit = WallTime();
        if (interval <= 30)
            range.OkuBas = makeWallTime(today);
        else if (interval < 10080)
            range.OkuBas = makeWallTime(today.addDays(-1));
        else if (interval < 43200)
            range.OkuBas = makeWallTime(today.addDays(-7));
        else
            range.OkuBas = makeWallTime(firstOfMonth);
    } else if (tarihTipi == u"BUGUN") {
        range.OkuBas = makeWallTime(today);
    } else if (tarihTipi == u"AY_BASI") {
        range.OkuBas = makeWallTime(firstOfMonth);
    } else if (tarihTipi == u"GECEN_AY") {
        // On 15 March the range runs from 1 February 00:00 to 1 March 00:00.
        range.OkuBas = makeWallTime(firstOfMonth.addMonths(-1));
        range.OkuBit = makeWallTime(firstOfMonth);
    } else {
        // The whole of yesterday, from midnight to midnight.
        range.OkuBas = makeWallTime(today.addDays(-1));
        range.OkuBit = makeWallTime(today);
    }
    return range;
}

QString FormatTrhKomut(const WallTime &okuBas, const WallTime &okuBit)
{
    if (!okuBit.isValid())
        return QStringLiteral("(%1;)").arg(yymmddhhnn(okuBas));
    return QStringLiteral("(%1;%2)").arg(yymmddhhnn(okuBas), yymmddhhnn(okuBit));
}

QString FormatTrhKomut(const OkumaAraligi &range)
{
    return FormatTrhKomut(range.OkuBas, range.OkuBit);
}
