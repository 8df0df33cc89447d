/*
 * Draws report columns as lines over a shared time axis and value axis. Building first clears the
 * old diagram, then keeps a copy of the series, which later serves the hint and tells whether a
 * diagram exists. The chart's series, the legend markers and the kept copy share one order, so a
 * single index addresses the same column in each. Mouse movement asks for the hint of the visible
 * series and shows it as a tooltip.
 */
#include "delivery/ui/reports/rapor_chart_view.h"

#include "util/lang_res.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QToolTip>
#include <QValueAxis>

#include <limits>

RaporChartView::RaporChartView(QWidget *parent)
    : QChartView(new QChart, parent)
{
    setRenderHint(QPainter::Antialiasing);
    // Without tracking, move events would come only while a button is pressed, and the hint would
    // not follow the mouse.
    setMouseTracking(true);
    chart()->legend()->setVisible(true);
    chart()->legend()->setAlignment(Qt::AlignRight);
    chart()->setMargins(QMargins(4, 4, 4, 4));
}

void RaporChartView::clear()
{
    // This also deletes the line objects, which the chart owns.
    chart()->removeAllSeries();
    // A removed axis is handed back to the caller, who must delete it.
    for (QAbstractAxis *axis : chart()->axes()) {
        chart()->removeAxis(axis);
        delete axis;
    }
    m_series.clear();
}

void RaporChartView::build(const QList<RaporChartSeries> &series)
{
    clear();
    if (series.isEmpty())
        return;
    m_series = series;
    auto *axisX = new QDateTimeAxis(chart());
    axisX->setFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    axisX->setTitleText(GetLangResText(174));
    auto *axisY = new QValueAxis(chart());
    axisY->setTitleText(GetLangResText(393));
    chart()->addAxis(axisX, Qt::AlignBottom);
    chart()->addAxis(axisY, Qt::AlignLeft);
    // The limits start reversed, so the first point replaces both ends.
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    qint64 first = std::numeric_limits<qint64>::max();
    qint64 last = std::numeric_limits<qint64>::lowest();
    for (const RaporChartSeries &column : series) {
        auto *line = new QLineSeries(chart());
        line->setName(column.name);
        line->setPointsVisible(true);
        line->setMarkerSize(6);
        // The loop is bounded by the values alone, so a column needs at least as many arguments as
        // values.
        for (qsizetype i = 0; i < column.values.size(); ++i) {
            line->append(static_cast<qreal>(column.arguments[i]), column.values[i]);
            low = std::min(low, column.values[i]);
            high = std::max(high, column.values[i]);
            first = std::min(first, column.arguments[i]);
            last = std::max(last, column.arguments[i]);
        }
        chart()->addSeries(line);
        // A line can be attached to an axis only once both belong to the chart, hence addSeries
        // first.
        line->attachAxis(axisX);
        line->attachAxis(axisY);
    }
    // Equal values would give the axis no height; a constant 5 is shown from 4 to 6.
    if (low == high) {
        low -= 1;
        high += 1;
    }
    axisY->setRange(low, high);
    // Arguments are milliseconds, so the axis spans at least one minute even when there is a
    // single point.
    axisX->setRange(QDateTime::fromMSecsSinceEpoch(first), QDateTime::fromMSecsSinceEpoch(std::max(last, first + 60000)));
    // The tick count grows with the points of the first column up to 6: 1 point gives 2 ticks, 3
    // give 4, and 24 give 6.
    axisX->setTickCount(std::min<int>(6, static_cast<int>(series.first().values.size()) + 1));
    const auto markers = chart()->legend()->markers();
    for (qsizetype i = 0; i < markers.size(); ++i) {
        // Each line has one marker, so the marker's position is also the series index that
        // toggleSeries expects.
        connect(markers[i], &QLegendMarker::clicked, this, [this, i] { toggleSeries(static_cast<int>(i)); });
    }
}

void RaporChartView::toggleSeries(int index)
{
    const auto all = chart()->series();
    if (index < 0 || index >= all.size())
        return;
    QAbstractSeries *series = all[index];
    series->setVisible(!series->isVisible());
    // The legend keeps its marker, greyed while the series is hidden.
    for (QLegendMarker *marker : chart()->legend()->markers(series)) {
        // Qt hides a marker together with its series; it is shown again so that there is something
        // left to click.
        marker->setVisible(true);
        QColor color = marker->labelBrush().color();
        color.setAlphaF(series->isVisible() ? 1.0 : 0.4);
        marker->setLabelBrush(color);
    }
}

bool RaporChartView::seriesVisible(int index) const
{
    const auto all = chart()->series();
    return index >= 0 && index < all.size() && all[index]->isVisible();
}

QString RaporChartView::hintAt(double x) const
{
    if (m_series.isEmpty())
        return {};
    const auto index = raporHintIndex(x, width(), static_cast<int>(m_series.first().values.size()));
    if (!index)
        return {};
    // The flags are gathered in the order of m_series, because raporChartHint receives both lists
    // side by side.
    QList<bool> visible;
    for (int i = 0; i < m_series.size(); ++i)
        visible << seriesVisible(i);
    return raporChartHint(m_series, visible, *index);
}

void RaporChartView::mouseMoveEvent(QMouseEvent *event)
{
    const QString hint = hintAt(event->position().x());
    if (hint.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), hint, this);
    QChartView::mouseMoveEvent(event);
}
