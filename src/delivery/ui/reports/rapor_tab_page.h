#pragma once

#include "delivery/reports/rapor_tab_controller.h"

#include <QHash>
#include <QWidget>

#include <functional>

class DmConnection;
class QChartView;
class QLabel;
class QTabWidget;
class QTableView;
class QSplitter;
class RaporChartView;
class TextTableModel;

// The main window's report tab ("Rapor" dock panel): the report list on the
// left, one closable page per opened report with its grid and, while the
// ribbon's "GRAFİK GOSTER" is pressed, its line chart. The main window owns
// the ribbon and forwards its buttons, dates and interval here; statements
// and Excel files run on the controller's worker.
class RaporTabPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RaporTabPage)

public:
    using Log = std::function<void(const QString &line)>;
    using Opener = std::function<void(const QString &path)>;

    // log: TfMain.AddOtoLog; opener: TfMain.acKlzExecute.
    RaporTabPage(DmConnection &connection, Log log, Opener opener, QWidget *parent = nullptr);
    ~RaporTabPage() override;

    // The items of the ribbon's "Aralık" combo: "15", "30" and the texts
    // 408, 409, 410 of the interface language.
    static QStringList intervalChoices();

    // The ribbon's "Başlangıç", "Bitiş" and "Aralık", taken over at once.
    void setRange(const QDate &from, const QDate &to);
    void setInterval(const QString &interval);

    void LoadRaporList();
    void acRaporGosterClick();
    void acRaporSilClick();
    void RaporExcelAktarClick();
    // "RAPOR YÖNET": the manager window (modal); the list is reloaded after.
    void acRaporYonetClick();
    void RaporChartToggleClick(bool pressed);

    // For tests: questions and errors without message boxes.
    void setAsk(std::function<bool(const QString &)> ask) { m_ask = std::move(ask); }
    void setShowError(std::function<void(const QString &)> showError) { m_showError = std::move(showError); }
    RaporTabController &controller() { return *m_controller; }
    QTabWidget *pages() const { return m_pages; }
    QTableView *reportList() const { return m_list; }
    // The chart of a report's page (null when it has no page).
    RaporChartView *chartOf(int raporId) const;

private:
    struct PageWidgets
    {
        QSplitter *split = nullptr;
        QTableView *grid = nullptr;
        TextTableModel *model = nullptr;
        RaporChartView *chart = nullptr;
    };
    void showList();
    void addPage(int raporId);
    void removePage(int raporId);
    void fillPage(int raporId);
    void activate(int raporId);
    void BuildRaporChart(int raporId);
    int pageIndex(int raporId) const;

    RaporTabController *m_controller = nullptr;
    DmConnection &m_connection;
    Opener m_opener;
    std::function<bool(const QString &)> m_ask;
    std::function<void(const QString &)> m_showError;
    QTableView *m_list = nullptr;
    TextTableModel *m_listModel = nullptr;
    QTabWidget *m_pages = nullptr;
    QHash<int, PageWidgets> m_widgets;
    bool m_chartsShown = false;
    bool m_loading = false;
};
