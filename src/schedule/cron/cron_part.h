#pragma once

#include <QString>

#include <stdexcept>
#include <vector>

// A malformed element of a cron plan (not an integer, an empty element, a
// step below 1). The text names the element and its field.
class CronPlanError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The seven fields of a plan, in the order of the plan text.
enum class TPartKind { ckMinute, ckHour, ckDayOfTheMonth, ckMonth, ckDayOfTheWeek, ckYear, ckSecond };

constexpr int kCronPartCount = 7;

// The field's name in messages ("minute", "hour", ...).
QString partKindName(TPartKind kind);

// One field of a plan: the set of values it allows, kept sorted. An empty set
// (an empty field, or one whose every value fell outside the valid range)
// allows every value, as "*" does. The day-of-month field also knows "L", the
// last day of the month.
class TCronPart
{
public:
    explicit TCronPart(TPartKind kind);

    TPartKind PartKind() const { return m_kind; }
    int ValidFrom() const { return m_validFrom; }
    int ValidTo() const { return m_validTo; }

    const QString &Data() const { return m_data; }
    // Stores and parses the field's text. Throws CronPlanError for a
    // malformed element.
    void parse(const QString &text);
    // Empties the value set and forgets "*"; the text stays.
    void Clear();

    bool Fullrange() const { return m_fullRange || (m_values.empty() && !m_lastDay); }
    // "L" was given (day of month only).
    bool lastDayOfMonth() const { return m_lastDay; }
    // Elements were given, but every value fell outside the valid range, so
    // the field allows every value.
    bool lostEveryValue() const { return m_droppedValue && m_values.empty() && !m_fullRange && !m_lastDay; }
    const std::vector<int> &values() const { return m_values; }

    // v when the field allows it; else the smallest allowed value above v,
    // else the smallest allowed value (wrap-around).
    int NextVal(int v) const;
    // The same for the day of the month, where "L" stands for `monthLastDay`.
    int nextDay(int day, int monthLastDay) const;
    // Inserts v in order unless it is outside the valid range or present.
    void AddValue(qint64 v);
    // Binary search: true with its index, or false with the insertion index.
    bool FindValue(int v, int &index) const;

private:
    void parseElement(const QString &element);
    int toInt(const QString &text, const QString &element) const;
    [[noreturn]] void fail(const QString &element, const char *why) const;

    TPartKind m_kind;
    int m_validFrom;
    int m_validTo;
    QString m_data;
    bool m_fullRange = false;
    bool m_lastDay = false;
    bool m_droppedValue = false;
    std::vector<int> m_values;
};
