/*
 * Feeds three grids from the presenter's row lists without keeping a copy: each data() call looks
 * up the row by position at that moment. Since the models hold no rows, reload() only resets the
 * attached views so that they read counts and cells again. The rule grid also writes: setData()
 * changes one flag in a copy of the rule and hands the whole rule to the presenter. Its reading
 * and writing share one column-to-flag mapping, ruleFlag().
 */
#include "delivery/ui/scenarios/scenario_table_models.h"

#include "util/lang_res.h"

#include <exception>

namespace {

// The rule flag of a check box column (1 to 6).
bool &ruleFlag(TOkumaKural &rule, int column)
{
    // Returns a reference so that data() can read and setData() can assign through the same
    // mapping. Any column outside 1 to 5 ends at WebPostRaw, so callers must turn column 0 away
    // first.
    switch (column) {
    case 1: return rule.ExceleKaydet;
    case 2: return rule.ExcelGoster;
    case 3: return rule.VTKaydet;
    case 4: return rule.HamVeriKaydet;
    case 5: return rule.EkrandaGoster;
    default: return rule.WebPostRaw;
    }
}

} // namespace

ScenarioGridModel::ScenarioGridModel(const ScenarioManagerPresenter &presenter, QObject *parent)
    : QAbstractTableModel(parent), m_presenter(presenter)
{
}

int ScenarioGridModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so Qt expects 0 for every valid parent.
    return parent.isValid() ? 0 : int(m_presenter.scenarioRows().size());
}

int ScenarioGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 5;
}

QVariant ScenarioGridModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    // The position is looked up in the presenter's present list, so indexes from before a change
    // of the rows must not be used: reload() makes the views drop them.
    const ScenarioGridRow &row = m_presenter.scenarioRows().at(index.row());
    switch (index.column()) {
    case 0: return row.id;
    case 1: return row.name;
    case 2: return row.cron;
    case 3: return row.meterCount;
    default: return row.status;
    }
}

QVariant ScenarioGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    // The leading 0 only fills the place of section 0, whose caption is a literal. The array has
    // one entry per column, so a new column needs a new entry here as well as in columnCount() and
    // data().
    static constexpr quint16 texts[] = {0, 97, 204, 22, 23};
    return section == 0 ? QStringLiteral("No") : GetLangResText(texts[section]);
}

void ScenarioGridModel::reload()
{
    // Nothing stands between the two calls because the rows live in the presenter. The reset alone
    // makes the views discard their indexes and ask for everything again.
    beginResetModel();
    endResetModel();
}

ScenarioMeterModel::ScenarioMeterModel(const ScenarioManagerPresenter &presenter, QObject *parent)
    : QAbstractTableModel(parent), m_presenter(presenter)
{
}

int ScenarioMeterModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_presenter.meterRows().size());
}

int ScenarioMeterModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 5;
}

QVariant ScenarioMeterModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    const ScenarioMeterRow &row = m_presenter.meterRows().at(index.row());
    switch (index.column()) {
    case 0: return row.meterId;
    case 1: return row.serial;
    case 2: return row.meterCode;
    case 3: return row.connection;
    default: return row.comType;
    }
}

QVariant ScenarioMeterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    static constexpr quint16 texts[] = {0, 28, 30, 202, 32};
    return section == 0 ? QStringLiteral("ID") : GetLangResText(texts[section]);
}

void ScenarioMeterModel::reload()
{
    beginResetModel();
    endResetModel();
}

namespace {

// A caption broken at its blank nearest the middle, so that the six check
// box columns stay narrow enough for the longer languages.
QString inTwoLines(const QString &caption)
{
    // For "ab cd ef" the middle is 8 / 2 = 4 and the blanks are at 2 and 5, so the break goes to 5
    // and gives "ab cd" over "ef". Of two blanks equally near, the first wins, as the comparison
    // is strict.
    const qsizetype middle = caption.size() / 2;
    qsizetype best = -1;
    for (qsizetype i = caption.indexOf(u' '); i >= 0; i = caption.indexOf(u' ', i + 1))
        if (best < 0 || qAbs(i - middle) < qAbs(best - middle))
            best = i;
    if (best < 0)
        return caption;
    QString lines = caption;
    lines[best] = u'\n';
    return lines;
}

} // namespace

ScenarioRuleModel::ScenarioRuleModel(ScenarioManagerPresenter &presenter, QObject *parent)
    : QAbstractTableModel(parent), m_presenter(presenter)
{
}

int ScenarioRuleModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_presenter.ruleRows().size());
}

int ScenarioRuleModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 7;
}

QVariant ScenarioRuleModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const ScenarioRuleRow &row = m_presenter.ruleRows().at(index.row());
    if (index.column() == 0)
        return role == Qt::DisplayRole ? QVariant(row.name) : QVariant();
    // The six flag columns answer the check state only, so no text appears beside a box.
    if (role != Qt::CheckStateRole)
        return {};
    // ruleFlag() needs a rule it may change, and the row is const here, hence the copy.
    TOkumaKural rule = row.rule;
    return ruleFlag(rule, index.column()) ? Qt::Checked : Qt::Unchecked;
}

bool ScenarioRuleModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() == 0 || role != Qt::CheckStateRole)
        return false;
    // The change is made on a copy, so a store that throws leaves the presenter's row untouched by
    // this method. The other five flags travel along with the values they had.
    TOkumaKural rule = m_presenter.ruleRows().at(index.row()).rule;
    // Only Qt::Checked sets the flag; a partially checked value counts as off.
    ruleFlag(rule, index.column()) = value.toInt() == Qt::Checked;
    try {
        m_presenter.setRuleFlags(index.row(), rule);
    } catch (const std::exception &error) {
        if (m_errorSink)
            m_errorSink(QString::fromUtf8(error.what()));
        // False tells the view that the edit was not taken, and without dataChanged the box goes
        // on showing the stored flag.
        return false;
    }
    Q_EMIT dataChanged(index, index);
    return true;
}

Qt::ItemFlags ScenarioRuleModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Without ItemIsUserCheckable a click would not reach setData(). ItemIsSelectable is left out
    // in both cases, so the cells of this grid cannot be selected.
    return index.column() == 0 ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
}

QVariant ScenarioRuleModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    switch (section) {
    case 0: return GetLangResText(161);
    case 1: return inTwoLines(GetLangResText(261));
    case 2: return inTwoLines(GetLangResText(262));
    case 3: return inTwoLines(GetLangResText(263));
    case 4: return inTwoLines(QStringLiteral("Ham Veri"));
    case 5: return inTwoLines(GetLangResText(264));
    default: return QStringLiteral("WebeGönder");
    }
}

void ScenarioRuleModel::reload()
{
    beginResetModel();
    endResetModel();
}
