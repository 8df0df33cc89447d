/*
 * Turns the text of one plan field into a sorted set of allowed numbers and finds the next allowed
 * one. parse splits the text at commas, and parseElement turns a piece into a single value or a
 * stepped range, which AddValue inserts with the help of FindValue. NextVal and nextDay search the
 * same set. A field left without values or "L" allows everything, so a flag remembers dropped
 * values to tell such a field from an empty one.
 */
#include "schedule/cron/cron_part.h"

#include "platform/delphi_conversions.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace {

struct Range
{
    int from;
    int to;
};

Range validRange(TPartKind kind)
{
    switch (kind) {
    case TPartKind::ckMinute: return {0, 59};
    case TPartKind::ckHour: return {0, 23};
    case TPartKind::ckDayOfTheMonth: return {1, 31};
    case TPartKind::ckMonth: return {1, 12};
    case TPartKind::ckDayOfTheWeek: return {1, 7};
    case TPartKind::ckYear: return {1900, 3000};
    case TPartKind::ckSecond: return {0, 59};
    }
    return {0, 0};
}

const std::array<const char *, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const std::array<const char *, 7> kDayNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// Every occurrence of each name, letter case ignored, in the order of the
// list, becomes its number (1 upwards).
template<size_t N>
QString replaceNames(QString text, const std::array<const char *, N> &names)
{
    for (size_t i = 0; i < N; ++i)
        text.replace(QLatin1String(names[i]), QString::number(i + 1), Qt::CaseInsensitive);
    return text;
}

} // namespace

QString partKindName(TPartKind kind)
{
    switch (kind) {
    case TPartKind::ckMinute: return QStringLiteral("minute");
    case TPartKind::ckHour: return QStringLiteral("hour");
    case TPartKind::ckDayOfTheMonth: return QStringLiteral("day of month");
    case TPartKind::ckMonth: return QStringLiteral("month");
    case TPartKind::ckDayOfTheWeek: return QStringLiteral("day of week");
    case TPartKind::ckYear: return QStringLiteral("year");
    case TPartKind::ckSecond: return QStringLiteral("second");
    }
    return {};
}

TCronPart::TCronPart(TPartKind kind)
    : m_kind(kind)
    , m_validFrom(validRange(kind).from)
    , m_validTo(validRange(kind).to)
{
    parse(QStringLiteral("*"));
}

void TCronPart::Clear()
{
    m_values.clear();
    m_fullRange = false;
    m_lastDay = false;
    m_droppedValue = false;
}

void TCronPart::parse(const QString &text)
{
    m_data = text;
    Clear();
    if (text == u"*") {
        m_fullRange = true;
        return;
    }
    // A comma ends an element, which counts even when empty; the text after
    // the last comma counts only when it is not empty.
    QStringList elements;
    QString current;
    for (QChar ch : text) {
        if (ch == u',') {
            elements << current;
            current.clear();
        } else {
            current += ch;
        }
    }
    if (!current.isEmpty())
        elements << current;

    for (const QString &element : std::as_const(elements)) {
        // The other elements are still parsed, so "*,x" throws although "*" already allows every
        // value.
        if (element == u"*")
            m_fullRange = true;
        else
            parseElement(element);
    }
}

void TCronPart::parseElement(const QString &original)
{
    if (original.isEmpty())
        fail(original, "empty element");
    QString element = original;
    // Names are replaced inside the element, so "Mon-Fri" becomes "1-5" and is then read as a
    // range.
    if (m_kind == TPartKind::ckMonth)
        element = replaceNames(element, kMonthNames);
    else if (m_kind == TPartKind::ckDayOfTheWeek)
        element = replaceNames(element, kDayNames);

    if (m_kind == TPartKind::ckDayOfTheMonth && element.compare(u"L", Qt::CaseInsensitive) == 0) {
        m_lastDay = true;
        return;
    }

    const qsizetype dash = element.indexOf(u'-') + 1; // 1-based, 0 when absent
    // A dash in first place counts as a sign, so "-5" goes to toInt whole. Stepping needs a range
    // or "*": "5/10" also lands here and fails as no integer.
    if (dash <= 1 && !element.startsWith(u'*')) {
        AddValue(toInt(element, original));
        return;
    }

    // 64 bits keep from + step in range: a bound of 65535 with a step of 2147483647 would overflow
    // int.
    qint64 step = 1;
    const qsizetype slash = element.indexOf(u'/');
    if (slash >= 1) {
        step = toInt(element.mid(slash + 1), original);
        element.truncate(slash);
    }
    if (step < 1)
        fail(original, "step below 1");

    qint64 from = m_validFrom;
    qint64 to = m_validTo;
    if (dash != 0) {
        // Range bounds are 16-bit unsigned values: "65537-3" is 1-3.
        from = quint16(toInt(element.left(dash - 1), original));
        to = quint16(toInt(element.mid(dash), original));
    }
    // Values above the valid range are dropped anyway: the loop stops there.
    AddValue(from);
    // "10-20/5" gives 10, 15 and 20. The first value is added without comparing the bounds, so
    // "5-3" gives 5 alone.
    for (qint64 v = from + step; v <= std::min<qint64>(to, m_validTo); v += step)
        AddValue(v);
}

int TCronPart::toInt(const QString &text, const QString &element) const
{
    const std::optional<int> value = strictStrToInt(text);
    if (!value)
        fail(element, "not an integer");
    return *value;
}

void TCronPart::fail(const QString &element, const char *why) const
{
    // arg() with three values fills the markers in one pass, so an element containing "%2" is
    // shown as typed.
    throw CronPlanError(QStringLiteral("Cron plan: element \"%1\" of the %2 field: %3")
                            .arg(element, partKindName(m_kind), QLatin1String(why))
                            .toStdString());
}

void TCronPart::AddValue(qint64 v)
{
    if (v < m_validFrom || v > m_validTo) {
        m_droppedValue = true;
        return;
    }
    int index = 0;
    if (!FindValue(int(v), index))
        m_values.insert(m_values.begin() + index, int(v));
}

bool TCronPart::FindValue(int v, int &index) const
{
    const auto it = std::lower_bound(m_values.begin(), m_values.end(), v);
    // In {5, 20} the value 10 gets index 1, the place where inserting it keeps the order.
    index = int(it - m_values.begin());
    return it != m_values.end() && *it == v;
}

int TCronPart::NextVal(int v) const
{
    if (Fullrange())
        return v;
    int index = 0;
    if (FindValue(v, index))
        return v;
    if (index < int(m_values.size()))
        return m_values[size_t(index)];
    // Reached when v lies above every value: {10, 40} gives 40 for 15 but 10 for 50, and callers
    // read a result below v as a wrap. The set must not be empty here, so a field with "L" has to
    // go through nextDay.
    return m_values.front();
}

int TCronPart::nextDay(int day, int monthLastDay) const
{
    if (!m_lastDay)
        return NextVal(day);
    if (m_fullRange)
        return day;
    int index = 0;
    if (FindValue(day, index) || day >= monthLastDay)
        return day;
    // The last day always lies ahead of a day before it.
    const int next = index < int(m_values.size()) ? m_values[size_t(index)] : monthLastDay;
    // With 31 and "L" in the field, day 10 of a 28-day month gives 28. With "L" the result is
    // never below the day passed in, so there is no wrap.
    return std::min(next, monthLastDay);
}
