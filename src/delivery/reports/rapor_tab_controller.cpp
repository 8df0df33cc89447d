/*
 * Keeps the report list and the open pages of the report tab and moves slow work to a runner.
 * ShowRapor reads the report's name, adds or activates its page and starts runPageQuery on the
 * worker; pageQueryFinished then stores the table in the page and signals it. Worker tasks get
 * copies of what they need, so the pages and fields stay with the window thread. m_current is an
 * index into the report list while m_active is a report id, and the two move separately.
 */
#include "delivery/reports/rapor_tab_controller.h"

#include "db/dm_connection.h"
#include "delivery/reports/rapor_formula.h"
#include "delivery/reports/rapor_query.h"
#include "delivery/reports/rapor_yonetici.h"
#include "delivery/reports/report_query_runner.h"
#include "delivery/reports/report_statement.h"
#include "util/lang_res.h"

#include <exception>
#include <memory>

RaporTabController::RaporTabController(DmConnection &connection, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_hooks(std::move(hooks))
    , m_runner(new ReportQueryRunner(connection.params(), this))
{
    // The range starts as the first of the current month up to today.
    const QDate today = QDate::currentDate();
    dateFrom = QDate(today.year(), today.month(), 1);
    dateTo = today;
}

RaporTabController::~RaporTabController() = default;

int RaporTabController::pendingWork() const
{
    return m_runner->pending();
}

void RaporTabController::log(const QString &line) const
{
    if (m_hooks.log)
        m_hooks.log(line);
}

// A failure ends only the work passed in: it is shown through the hook and not thrown on, so the
// code after the call still runs. LoadRaporList, for one, emits listChanged even when its query
// failed.
void RaporTabController::guarded(const std::function<void()> &work) const
{
    try {
        work();
    } catch (const std::exception &e) {
        if (m_hooks.showError)
            m_hooks.showError(QString::fromUtf8(e.what()));
    }
}

void RaporTabController::LoadRaporList()
{
    guarded([this] {
        ConnectionHold hold(m_connection);
        Statement query = hold.db().prepare("SELECT Id, Ad FROM Rapor ORDER BY Ad");
        // The list is cleared only after the statement was prepared, so a failure before this
        // point leaves the old entries in place.
        m_reports.clear();
        while (query.step())
            m_reports << Report{query.integer(0), query.text(1)};
        m_current = m_reports.isEmpty() ? -1 : 0;
    });
    Q_EMIT listChanged();
}

// An index outside the list becomes -1, meaning no report. With rebuild false, a page that is
// already open is only brought to the front, while a report without a page gets one and is
// queried.
void RaporTabController::setCurrentReport(int index)
{
    m_current = index >= 0 && index < m_reports.size() ? index : -1;
    if (m_current >= 0 && m_reports[m_current].id > 0)
        ShowRapor(m_reports[m_current].id, false);
}

// The pointer leads into m_pages, so it must not be kept across adding or removing a page.
RaporTabController::Page *RaporTabController::findPage(int raporId)
{
    for (Page &candidate : m_pages) {
        if (candidate.id == raporId)
            return &candidate;
    }
    return nullptr;
}

const RaporTabController::Page *RaporTabController::page(int raporId) const
{
    return const_cast<RaporTabController *>(this)->findPage(raporId);
}

void RaporTabController::activatePage(int raporId)
{
    if (!findPage(raporId) || m_active == raporId)
        return;
    // Set before the signal, so a listener that calls back with the same id returns at the check
    // above and no loop arises.
    m_active = raporId;
    Q_EMIT pageActivated(raporId);
}

void RaporTabController::closePage(int raporId)
{
    // Going backwards lets removeAt shift only entries that were already visited.
    for (qsizetype i = m_pages.size() - 1; i >= 0; --i) {
        if (m_pages[i].id != raporId)
            continue;
        m_pages.removeAt(i);
        Q_EMIT pageRemoved(raporId);
    }
    // When the active page was closed, the last remaining one takes over. With no page left the id
    // becomes 0 and no activation is signalled.
    if (m_active == raporId) {
        m_active = m_pages.isEmpty() ? 0 : m_pages.last().id;
        if (m_active)
            Q_EMIT pageActivated(m_active);
    }
}

void RaporTabController::ShowRapor(int raporId, bool rebuild)
{
    if (raporId <= 0)
        return;
    guarded([&] {
        // The inner block ends the statement and the hold on the connection before any signal goes
        // out or the worker is started.
        QString name;
        {
            ConnectionHold hold(m_connection);
            Statement query = hold.db().prepare("SELECT Ad FROM Rapor WHERE Id=:id");
            query.bind(":id", raporId);
            // Without a row for this id no page is added and no query starts.
            if (!query.step())
                return;
            name = query.text(0);
        }
        const QDate today = QDate::currentDate();
        const QString from = dayStartText(dateFrom.isValid() ? dateFrom : QDate(today.year(), today.month(), 1));
        const QString to = dayEndText(dateTo.isValid() ? dateTo : today);

        if (findPage(raporId)) {
            activatePage(raporId);
            if (!rebuild)
                return;
        } else {
            m_pages << Page{raporId, name, {}, 0};
            Q_EMIT pageAdded(raporId);
            activatePage(raporId);
        }
        // Looked up only now, because appending a page and the listeners of the signals above may
        // have moved the entries in memory.
        Page *target = findPage(raporId);
        // Each start raises the page's number, and the callback keeps the number it was started
        // with. If an open page is rebuilt while query 1 still runs, the page stands at 2 and
        // result 1 is dropped when it arrives.
        const int generation = ++target->generation;
        ++m_queriesStarted;
        // Both lambdas share this object: the worker fills it and the finishing callback reads it,
        // so it outlives this call.
        auto result = std::make_shared<QueryResult>();
        const QString intervalText = interval;
        m_runner->run(
            [result, raporId, from, to, intervalText](Database &db) {
                *result = runPageQuery(db, raporId, from, to, intervalText);
            },
            [this, result, raporId, generation](const QString &error) {
                pageQueryFinished(raporId, generation, *result, error);
            });
    });
}

// Runs on the worker; being static, it cannot reach the controller's fields and works on its
// arguments alone. The columns and formulas are checked first so that each cause gets its own
// outcome, which leaves a report without any meter as the reason for an empty statement.
RaporTabController::QueryResult RaporTabController::runPageQuery(Database &db, int raporId, const QString &from,
                                                                 const QString &to, const QString &interval)
{
    QueryResult result;
    const QList<RaporColumn> columns = readRaporColumns(db, raporId);
    if (columns.isEmpty()) {
        result.outcome = Outcome::NoColumns;
        return result;
    }
    for (const RaporColumn &column : columns) {
        if (!RaporFormulaPassesCheck(column.formula)) {
            result.outcome = Outcome::FormulaFails;
            return result;
        }
    }
    const ReportStatement statement = BuildRaporQuery(db, raporId, from, to, interval);
    if (statement.isEmpty()) {
        result.outcome = Outcome::NoMeter;
        return result;
    }
    result.table = runReportTable(db, statement);
    return result;
}

void RaporTabController::pageQueryFinished(int raporId, int generation, const QueryResult &result,
                                           const QString &error)
{
    Page *target = findPage(raporId);
    if (!target || target->generation != generation)
        return; // closed, or shown again since
    if (!error.isEmpty()) {
        if (m_hooks.showError)
            m_hooks.showError(QStringLiteral("Rapor [%1]: %2").arg(target->caption, error));
        // After an error the page keeps the table it had before.
        return;
    }
    switch (result.outcome) {
    case Outcome::NoColumns: log(langResFormat(334, {target->caption})); break;
    case Outcome::FormulaFails:
        log(langPick(QStringLiteral("Rapor [%1]: formülü hatalı, rapor gösterilmedi."),
                     QStringLiteral("Report [%1]: a formula is invalid, the report is not shown."),
                     QStringLiteral("Bericht [%1]: eine Formel ist fehlerhaft, der Bericht wird nicht angezeigt."))
                .arg(target->caption));
        break;
    // This case writes no log line; the page is just filled with an empty table.
    case Outcome::NoMeter: break;
    case Outcome::Rows:
        if (result.table.rows.isEmpty())
            log(langResFormat(335, {target->caption}));
        break;
    }
    // Reached by the outcomes without rows too: their empty table replaces what an earlier run
    // left on the page.
    target->table = result.table;
    Q_EMIT pageFilled(raporId);
}

void RaporTabController::acRaporGosterClick()
{
    if (m_current < 0 || m_current >= m_reports.size()) {
        log(GetLangResText(336));
        return;
    }
    // Rebuild is true here, so an open page is queried again with the current dates and interval.
    ShowRapor(m_reports[m_current].id, true);
}

void RaporTabController::acRaporSilClick()
{
    if (m_current < 0 || m_current >= m_reports.size()) {
        log(GetLangResText(337));
        return;
    }
    // A copy, because LoadRaporList below clears the list while the id is still needed before it.
    const Report report = m_reports[m_current];
    // A missing hook counts as "no", so nothing is deleted without an answer.
    if (!m_hooks.ask || !m_hooks.ask(langResFormat(338, {report.name})))
        return;
    guarded([&] {
        ConnectionHold hold(m_connection);
        hold.db().prepare("DELETE FROM Rapor WHERE Id=:id").bind(":id", report.id).execute();
    });
    closePage(report.id);
    LoadRaporList();
}

void RaporTabController::RaporExcelAktarClick(const QDateTime &now)
{
    const Page *active = page(m_active);
    if (!active) {
        log(GetLangResText(339));
        return;
    }
    guarded([&] {
        const QString path = raporExcelFolder() + u'/' + raporExcelFileName(active->caption, now);
        // The worker writes from its own copy, so refilling or closing the page meanwhile does not
        // affect the file.
        auto table = std::make_shared<ReportTable>(active->table);
        m_runner->run([table, path](Database &) { writeReportTableXlsx(path, *table); },
                      [this, path](const QString &error) {
                          if (!error.isEmpty()) {
                              if (m_hooks.showError)
                                  m_hooks.showError(error);
                              return;
                          }
                          Q_EMIT excelWritten(path);
                          if (m_hooks.open)
                              m_hooks.open(path);
                      });
    });
}
