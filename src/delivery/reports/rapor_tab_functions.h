#pragma once

#include <QDateTime>
#include <QString>
#include <QList>
#include <QVariant>

#include <optional>

// Plain functions of the main window's report tab: the chart's arguments and
// values, its hint, and the Excel file of a page.

// The chart argument of a "Tarih" value: a date-time gives itself; a text
// gives year (characters 1-4), month (6-7) and day (9-10), with hour (12-13)
// and minute (15-16) when it has at least 16 characters. A text shorter than
// 10 characters, a zero or unreadable year, month or day, or an impossible
// date or time gives no argument (the chart's 0).
std::optional<QDateTime> raporChartArgument(const QVariant &tarih);

// The value of a cell on the chart: 0 for an empty cell; a text read as a
// number with "." as decimal separator (0 when it is none); else the number.
double raporChartValue(const QVariant &cell);

// The point of the first series under the mouse at x in a chart of the given
// width with pointCount points: the plot runs from 60 to width - 20; outside
// it by more than 5 % of its width, or without points, none. Halves round to
// the even neighbour.
std::optional<int> raporHintIndex(double x, double chartWidth, int pointCount);

// A value of the hint in the form "#,##0.###": grouped thousands, at most
// three decimals, no trailing zeros.
QString formatHintValue(double value, QChar groupSeparator, QChar decimalPoint);
QString formatHintValue(double value); // with the user's separators

// A chart argument as the hint and the axis show it: "dd.MM.yyyy HH:mm".
QString raporArgumentText(const QDateTime &argument);

struct ReportTable;

// One line of a page's chart: the column's name and one point per row (the
// argument as milliseconds since the epoch; a row without argument stands
// at 30.12.1899 00:00).
struct RaporChartSeries
{
    QString name;
    QList<qint64> arguments;
    QList<QString> argumentTexts;
    QList<double> values;
};

// The series of a page: one per column after "Tarih", none when the table
// has no row or fewer than two columns.
QList<RaporChartSeries> raporChartSeries(const ReportTable &table);

// The hint of the chart at point index: the argument text, then for each
// visible series holding that point CR LF, its name, ": " and the value.
QString raporChartHint(const QList<RaporChartSeries> &series, const QList<bool> &visible, int index);
