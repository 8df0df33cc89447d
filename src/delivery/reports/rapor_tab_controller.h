#pragma once

#include "delivery/reports/report_table.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class DmConnection;
class ReportQueryRunner;

// The logic of the main window's report tab: the report list, one page per
// opened report, "RAPOR GÖSTER", delete and Excel. The page statement and the
// Excel file run on the controller's worker (its own connection from the
// main connection's parameters); the page is filled when the result comes
// back on the window thread. The widget listens to the signals and shows
// pages(); the ribbon's dates and interval are written into its fields.
class RaporTabController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RaporTabController)

public:
    struct Report
    {
        int id = 0;
        QString name;
    };
    struct Page
    {
        int id = 0;
        QString caption;
        ReportTable table; // no columns: the page is empty
        int generation = 0;
    };
    struct Hooks
    {
        std::function<void(const QString &line)> log;           // TfMain.AddOtoLog
        std::function<bool(const QString &question)> ask;       // yes / no
        std::function<void(const QString &message)> showError; // one message box
        std::function<void(const QString &path)> open;          // acKlzExecute
    };

    RaporTabController(DmConnection &connection, Hooks hooks, QObject *parent = nullptr);
    ~RaporTabController() override;

    // The ribbon's "Başlangıç", "Bitiş" and "Aralık".
    QDate dateFrom;
    QDate dateTo;
    QString interval = QStringLiteral("15");

    void LoadRaporList();
    const QList<Report> &reports() const { return m_reports; }
    int currentReport() const { return m_current; } // index into reports(), -1 none

    // RaporListFocusChanged: the list's current entry moved.
    void setCurrentReport(int index);
    void ShowRapor(int raporId, bool rebuild);
    void acRaporGosterClick();
    void acRaporSilClick();
    void RaporExcelAktarClick(const QDateTime &now = QDateTime::currentDateTime());
    void activatePage(int raporId);
    void closePage(int raporId); // the tab's close button

    const QList<Page> &pages() const { return m_pages; }
    const Page *page(int raporId) const;
    int activePage() const { return m_active; } // report id, 0 none
    // Statements started since creation (for tests and the status).
    int queriesStarted() const { return m_queriesStarted; }
    // Page statements and files still on the worker.
    int pendingWork() const;

Q_SIGNALS:
    void listChanged();
    void pageAdded(int raporId);
    void pageRemoved(int raporId);
    void pageActivated(int raporId);
    void pageFilled(int raporId);
    void excelWritten(const QString &path);

private:
    enum class Outcome { Rows, NoColumns, FormulaFails, NoMeter };
    struct QueryResult
    {
        Outcome outcome = Outcome::Rows;
        ReportTable table;
    };
    static QueryResult runPageQuery(Database &db, int raporId, const QString &from, const QString &to,
                                    const QString &interval);
    void pageQueryFinished(int raporId, int generation, const QueryResult &result, const QString &error);
    Page *findPage(int raporId);
    void log(const QString &line) const;
    void guarded(const std::function<void()> &work) const;

    DmConnection &m_connection;
    Hooks m_hooks;
    ReportQueryRunner *m_runner;
    QList<Report> m_reports;
    int m_current = -1;
    QList<Page> m_pages;
    int m_active = 0;
    int m_queriesStarted = 0;
};
