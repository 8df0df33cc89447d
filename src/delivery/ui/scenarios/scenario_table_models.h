/*
 * Declares table models that are thin views over one presenter, which they reference but do not
 * own. The presenter must therefore outlive them, and whoever changes its rows must call reload()
 * on the model concerned, since the models do not watch it. Two of them only read; the rule model
 * takes a presenter it may change, because ticking a box is stored through it.
 */
#pragma once

#include "delivery/scenarios/scenario_manager_presenter.h"

#include <QAbstractTableModel>

#include <functional>

// The three grids of the scenario manager window over the presenter's rows.

class ScenarioGridModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScenarioGridModel)

public:
    explicit ScenarioGridModel(const ScenarioManagerPresenter &presenter, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // To be called after the presenter's scenario rows have changed; until then the views may hold
    // a stale row count.
    void reload();

private:
    const ScenarioManagerPresenter &m_presenter;
};

class ScenarioMeterModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScenarioMeterModel)

public:
    explicit ScenarioMeterModel(const ScenarioManagerPresenter &presenter, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Needed after the meter rows change, for instance when they are filled for another scenario.
    void reload();

private:
    const ScenarioManagerPresenter &m_presenter;
};

// The rules grid: the name, then six check box columns that post at once.
class ScenarioRuleModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScenarioRuleModel)

public:
    explicit ScenarioRuleModel(ScenarioManagerPresenter &presenter, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void reload();
    // Where a failure to store a rule is shown (the click is not taken then).
    void setErrorSink(std::function<void(const QString &)> sink) { m_errorSink = std::move(sink); }

private:
    // Not const, unlike in the two models above: setData() stores through it.
    ScenarioManagerPresenter &m_presenter;
    // May be empty; a failed store is then reported only by setData() returning false. It is
    // called from within setData(), so it runs before the view learns the result.
    std::function<void(const QString &)> m_errorSink;
};
