/*
 * Turns a page's table into chart lines and into the text shown under the mouse. raporChartSeries
 * reads the first column as time and the others as values; raporHintIndex maps a mouse position to
 * a point, and raporChartHint writes that point's text from the same series. The functions keep no
 * state between calls, and unreadable cells become fallback values instead of errors.
 */
#include "delivery/reports/rapor_tab_functions.h"

#include "delivery/reports/report_table.h"

#include <QLocale>

#include <algorithm>
#include <cfenv>
#include <cmath>

namespace {

// An empty result keeps unreadable text apart from a real 0, which the caller tests separately.
std::optional<int> digits(const QString &text, qsizetype from, qsizetype count)
{
    bool ok = false;
    const int value = text.mid(from, count).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

// Fields are read by position, so the characters between them are not checked. "2024-03-05
// 14:30:59" gives 5 March 2024 14:30 with the seconds dropped; the date-only text of a daily or
// monthly bucket gives midnight.
std::optional<QDateTime> raporChartArgument(const QVariant &tarih)
{
    if (tarih.typeId() == QMetaType::QDateTime)
        return tarih.toDateTime();
    if (tarih.isNull())
        return std::nullopt;
    const QString text = tarih.toString();
    if (text.size() < 10)
        return std::nullopt;
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    if (!year || !month || !day || *year == 0 || *month == 0 || *day == 0)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    if (!date.isValid())
        return std::nullopt;
    QTime time(0, 0);
    // With 10 to 15 characters a started time is ignored and midnight stays.
    if (text.size() >= 16) {
        const auto hour = digits(text, 11, 2);
        const auto minute = digits(text, 14, 2);
        if (!hour || !minute)
            return std::nullopt;
        time = QTime(*hour, *minute);
        if (!time.isValid())
            return std::nullopt;
    }
    return QDateTime(date, time);
}

double raporChartValue(const QVariant &cell)
{
    if (cell.isNull())
        return 0;
    if (cell.typeId() == QMetaType::QString) {
        bool ok = false;
        const double value = QLocale::c().toDouble(cell.toString().trimmed(), &ok);
        return ok ? value : 0;
    }
    return cell.toDouble();
}

std::optional<int> raporHintIndex(double x, double chartWidth, int pointCount)
{
    if (pointCount <= 0)
        return std::nullopt;
    const double width = chartWidth - 20 - 60;
    if (width <= 0)
        return std::nullopt;
    // For a chart 580 wide the plot is 500 wide. With 11 points, x = 285 gives f = 0.45 and 4.5,
    // which rounds to index 4.
    double f = (x - 60) / width;
    if (f < -0.05 || f > 1.05)
        return std::nullopt;
    // Positions inside the 5 % margin are pulled to the first or last point.
    f = std::clamp(f, 0.0, 1.0);
    // nearbyint follows the current rounding mode, so that mode is set for this one call and then
    // put back for the rest of the thread.
    const int previousMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(f * (pointCount - 1));
    std::fesetround(previousMode);
    return std::clamp(static_cast<int>(rounded), 0, pointCount - 1);
}

QString formatHintValue(double value, QChar groupSeparator, QChar decimalPoint)
{
    if (!std::isfinite(value))
        return QString::number(value);
    const bool negative = value < 0;
    // Rounding to thousandths comes before the split so that a carry reaches the whole part:
    // 0.9996 becomes 1000 thousandths, hence whole 1 and fraction 0.
    const double scaled = std::round(std::fabs(value) * 1000.0);
    const double whole = std::floor(scaled / 1000.0);
    const int fraction = static_cast<int>(scaled - whole * 1000.0);
    QString digitsText = QString::number(whole, 'f', 0);
    QString grouped;
    for (qsizetype i = 0; i < digitsText.size(); ++i) {
        // A separator goes in where the digits still to come are a multiple of three: 1234567 is
        // split before the 2 and the 5.
        if (i > 0 && (digitsText.size() - i) % 3 == 0)
            grouped += groupSeparator;
        grouped += digitsText[i];
    }
    if (fraction > 0) {
        // Padding to three places keeps leading zeros: a fraction of 50 becomes "050" and, after
        // the trailing zero is cut, "05".
        QString decimals = QStringLiteral("%1").arg(fraction, 3, 10, QLatin1Char('0'));
        while (decimals.endsWith(u'0'))
            decimals.chop(1);
        grouped += decimalPoint + decimals;
    }
    // The sign is dropped when nothing is left after rounding, so -0.0004 shows as "0".
    return negative && (whole > 0 || fraction > 0) ? u'-' + grouped : grouped;
}

QString formatHintValue(double value)
{
    const QLocale locale;
    return formatHintValue(value, locale.groupSeparator().at(0), locale.decimalPoint().at(0));
}

QString raporArgumentText(const QDateTime &argument)
{
    return argument.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QList<RaporChartSeries> raporChartSeries(const ReportTable &table)
{
    QList<RaporChartSeries> result;
    if (table.rows.isEmpty() || table.columns.size() < 2)
        return result;
    QList<qint64> arguments;
    QList<QString> texts;
    // A row without a readable argument stands at the day count's zero.
    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    // Arguments and texts are worked out once per row and then given to each series, so point i
    // means the same row in all of them.
    for (const QVariantList &row : table.rows) {
        const QDateTime argument = raporChartArgument(row.value(0)).value_or(zero);
        arguments << argument.toMSecsSinceEpoch();
        texts << raporArgumentText(argument);
    }
    for (qsizetype column = 1; column < table.columns.size(); ++column) {
        RaporChartSeries series;
        series.name = table.columns[column];
        series.arguments = arguments;
        series.argumentTexts = texts;
        // A row shorter than the column list yields an empty value here, which counts as 0.
        for (const QVariantList &row : table.rows)
            series.values << raporChartValue(row.value(column));
        result << series;
    }
    return result;
}

QString raporChartHint(const QList<RaporChartSeries> &series, const QList<bool> &visible, int index)
{
    // The first series decides whether the index exists.
    if (series.isEmpty() || index < 0 || index >= series.first().values.size())
        return {};
    const RaporChartSeries &first = series.first();
    QString hint = first.argumentTexts.value(index);
    if (hint.isEmpty())
        hint = raporArgumentText(QDateTime::fromMSecsSinceEpoch(first.arguments.value(index)));
    for (qsizetype i = 0; i < series.size(); ++i) {
        // A series without an entry in `visible` counts as visible; one too short for the index is
        // left out of the hint.
        if (!visible.value(i, true) || index >= series[i].values.size())
            continue;
        hint += QStringLiteral("\r\n") + series[i].name + QStringLiteral(": ") + formatHintValue(series[i].values[index]);
    }
    return hint;
}
