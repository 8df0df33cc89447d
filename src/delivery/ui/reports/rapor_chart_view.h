#pragma once

#include "delivery/reports/rapor_tab_functions.h"

#include <QChartView>

// The line chart of a report page: one series per report column with a
// marker at every point, a legend whose markers switch their series on and
// off, and a hint with the values under the mouse.
class RaporChartView final : public QChartView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RaporChartView)

public:
    explicit RaporChartView(QWidget *parent = nullptr);

    // Builds the chart from the page's series (none: an empty chart).
    void build(const QList<RaporChartSeries> &series);
    void clear();
    bool hasDiagram() const { return !m_series.isEmpty(); }
    int seriesCount() const { return static_cast<int>(m_series.size()); }
    // Toggles a series as a click on its legend marker does.
    void toggleSeries(int index);
    bool seriesVisible(int index) const;
    // The hint at x (chart coordinates), as the mouse shows it.
    QString hintAt(double x) const;

protected:
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QList<RaporChartSeries> m_series;
};
