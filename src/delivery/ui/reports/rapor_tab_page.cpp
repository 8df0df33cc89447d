/*
 * Shows the report list and one tab per opened report, while the controller keeps the reports and
 * pages. User actions go to the controller, and its signals come back to add, fill, activate or
 * remove the widgets. Pages are matched by report id, stored as a property on each tab's splitter
 * and as the key of the widget table. Charts are built lazily, when they are switched on and their
 * page is seen or filled. A loading flag keeps selection changes made by the code itself from
 * being sent back to the controller as user actions.
 */
#include "delivery/ui/reports/rapor_tab_page.h"

#include "db/dm_connection.h"
#include "delivery/ui/reports/rapor_chart_view.h"
#include "delivery/ui/reports/rapor_yonetici_window.h"
#include "delivery/ui/reports/text_table_model.h"
#include "platform/ui/header_fit.h"
#include "util/lang_res.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

// The opener is copied into m_opener by the initializer list before the body moves it into the
// hooks, so both the page and the controller have one.
RaporTabPage::RaporTabPage(DmConnection &connection, Log log, Opener opener, QWidget *parent)
    : QWidget(parent)
    , m_connection(connection)
    , m_opener(opener)
{
    RaporTabController::Hooks hooks;
    hooks.log = std::move(log);
    hooks.open = std::move(opener);
    // The hook looks at m_ask on each call, so a replacement set after construction still takes
    // effect.
    hooks.ask = [this](const QString &question) {
        if (m_ask)
            return m_ask(question);
        return QMessageBox::question(this, GetLangResText(319), question, QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes;
    };
    hooks.showError = [this](const QString &message) {
        if (m_showError)
            m_showError(message);
        else
            QMessageBox::critical(this, GetLangResText(319), message);
    };
    m_controller = new RaporTabController(connection, hooks, this);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setHandleWidth(4);
    auto *left = new QWidget(split);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(u' ' + GetLangResText(319), left);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    caption->setFixedHeight(22);
    leftLayout->addWidget(caption);
    m_list = new QTableView(left);
    elideHeaderCaptions(m_list->horizontalHeader());
    m_listModel = new TextTableModel(m_list);
    m_list->setModel(m_listModel);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->setVisible(false);
    m_list->horizontalHeader()->setStretchLastSection(true);
    leftLayout->addWidget(m_list);
    left->setMinimumWidth(160);

    m_pages = new QTabWidget(split);
    m_pages->setTabsClosable(true);
    m_pages->setDocumentMode(true);
    // Adding the two again fixes their order, list left and pages right, which the sizes and the
    // stretch index below rely on.
    split->addWidget(left);
    split->addWidget(m_pages);
    split->setSizes({220, 800});
    split->setStretchFactor(1, 1);
    layout->addWidget(split);

    connect(m_controller, &RaporTabController::listChanged, this, &RaporTabPage::showList);
    connect(m_controller, &RaporTabController::pageAdded, this, &RaporTabPage::addPage);
    connect(m_controller, &RaporTabController::pageRemoved, this, &RaporTabPage::removePage);
    connect(m_controller, &RaporTabController::pageActivated, this, &RaporTabPage::activate);
    connect(m_controller, &RaporTabController::pageFilled, this, &RaporTabPage::fillPage);
    // Closing only asks the controller. The tab itself goes in removePage, when pageRemoved
    // arrives.
    connect(m_pages, &QTabWidget::tabCloseRequested, this, [this](int index) {
        m_controller->closePage(m_pages->widget(index)->property("raporId").toInt());
    });
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        // Index -1 means that the last tab is gone; there is no widget to read an id from.
        if (m_loading || index < 0)
            return;
        const int raporId = m_pages->widget(index)->property("raporId").toInt();
        m_controller->activatePage(raporId);
        // RaporPageChange: a chart is built when its page is first seen.
        if (m_chartsShown && !m_widgets.value(raporId).chart->hasDiagram())
            BuildRaporChart(raporId);
    });
    // The view gets its selection model from setModel, so this connection has to come after it. An
    // invalid row is passed on as -1, meaning no report.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (!m_loading)
                    m_controller->setCurrentReport(current.isValid() ? current.row() : -1);
            });
}

RaporTabPage::~RaporTabPage() = default;

QStringList RaporTabPage::intervalChoices()
{
    return {QStringLiteral("15"), QStringLiteral("30"), GetLangResText(408), GetLangResText(409), GetLangResText(410)};
}

void RaporTabPage::setRange(const QDate &from, const QDate &to)
{
    m_controller->dateFrom = from;
    m_controller->dateTo = to;
}

void RaporTabPage::setInterval(const QString &interval)
{
    m_controller->interval = interval;
}

void RaporTabPage::LoadRaporList()
{
    m_controller->LoadRaporList();
}

void RaporTabPage::showList()
{
    // Guards the refill, so that row changes it causes do not overwrite the controller's current
    // report, which is read just below to restore the selection.
    m_loading = true;
    QList<QVariantList> rows;
    for (const auto &report : m_controller->reports())
        rows << QVariantList{report.name};
    m_listModel->setTable({GetLangResText(320)}, rows);
    if (m_controller->currentReport() >= 0)
        m_list->setCurrentIndex(m_listModel->index(m_controller->currentReport(), 0));
    m_loading = false;
}

void RaporTabPage::acRaporGosterClick()
{
    m_controller->acRaporGosterClick();
}

void RaporTabPage::acRaporSilClick()
{
    m_controller->acRaporSilClick();
}

void RaporTabPage::RaporExcelAktarClick()
{
    m_controller->RaporExcelAktarClick();
}

void RaporTabPage::acRaporYonetClick()
{
    RaporYoneticiWindow::ShowFor(window(), m_connection, m_opener);
    // The manager window can change the reports, so the list is loaded again once ShowFor returns.
    m_controller->LoadRaporList();
}

void RaporTabPage::RaporChartToggleClick(bool pressed)
{
    m_chartsShown = pressed;
    // Switching off only hides the charts. Their diagrams stay and need no rebuilding when shown
    // again.
    for (const PageWidgets &page : std::as_const(m_widgets))
        page.chart->setVisible(pressed);
    // An active page of 0 means none. Only this page is built now; the others wait until they are
    // selected.
    const int active = m_controller->activePage();
    if (pressed && active && !m_widgets.value(active).chart->hasDiagram())
        BuildRaporChart(active);
}

RaporChartView *RaporTabPage::chartOf(int raporId) const
{
    return m_widgets.value(raporId).chart;
}

int RaporTabPage::pageIndex(int raporId) const
{
    // Tab positions shift, so the id is searched each time: with ids 5, 9 and 12, closing 5 moves
    // 9 from index 1 to 0.
    for (int i = 0; i < m_pages->count(); ++i) {
        if (m_pages->widget(i)->property("raporId").toInt() == raporId)
            return i;
    }
    return -1;
}

void RaporTabPage::addPage(int raporId)
{
    const auto *page = m_controller->page(raporId);
    if (!page)
        return;
    PageWidgets widgets;
    widgets.split = new QSplitter(Qt::Vertical, m_pages);
    widgets.split->setHandleWidth(4);
    // pageIndex and the tab handlers identify the page by this property, so it must be set on the
    // very widget that becomes the tab.
    widgets.split->setProperty("raporId", raporId);
    widgets.grid = new QTableView(widgets.split);
    elideHeaderCaptions(widgets.grid->horizontalHeader());
    widgets.grid->setObjectName(QStringLiteral("raporGrid_%1").arg(raporId));
    // The models are children of the grid and the grid is a child of the splitter, so deleting the
    // splitter frees the whole page.
    widgets.model = new TextTableModel(widgets.grid);
    auto *sorted = new QSortFilterProxyModel(widgets.grid);
    sorted->setSourceModel(widgets.model);
    // Sorting compares the data under this role instead of the displayed text.
    sorted->setSortRole(Qt::UserRole);
    widgets.grid->setModel(sorted);
    widgets.grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    widgets.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    widgets.grid->setSortingEnabled(true);
    widgets.grid->sortByColumn(-1, Qt::AscendingOrder); // result order until a header is clicked
    widgets.chart = new RaporChartView(widgets.split);
    widgets.chart->setObjectName(QStringLiteral("raporChart_%1").arg(raporId));
    widgets.chart->setMinimumHeight(240);
    widgets.chart->setVisible(m_chartsShown);
    widgets.split->addWidget(widgets.grid);
    widgets.split->addWidget(widgets.chart);
    widgets.split->setStretchFactor(0, 1);
    m_widgets.insert(raporId, widgets);
    // The first tab added becomes current at once, and the guard keeps that from activating a page
    // in the controller.
    m_loading = true;
    m_pages->addTab(widgets.split, page->caption);
    m_loading = false;
}

void RaporTabPage::removePage(int raporId)
{
    const int index = pageIndex(raporId);
    // The entry leaves the table before the tab does. For an unknown id take() gives null
    // pointers, and the delete below does nothing.
    const PageWidgets widgets = m_widgets.take(raporId);
    m_loading = true;
    if (index >= 0)
        m_pages->removeTab(index);
    m_loading = false;
    // removeTab only detaches the widget, so the page has to be deleted here.
    delete widgets.split;
}

void RaporTabPage::activate(int raporId)
{
    const int index = pageIndex(raporId);
    // Stops the round trip after a user's click: if activatePage signals back, the tab is already
    // current.
    if (index < 0 || m_pages->currentIndex() == index)
        return;
    m_loading = true;
    m_pages->setCurrentIndex(index);
    m_loading = false;
    // The guard above also silenced the handler that builds a chart on first sight, so that is
    // done here.
    if (m_chartsShown && !m_widgets.value(raporId).chart->hasDiagram())
        BuildRaporChart(raporId);
}

void RaporTabPage::fillPage(int raporId)
{
    const auto *page = m_controller->page(raporId);
    if (!page || !m_widgets.contains(raporId))
        return;
    const PageWidgets &widgets = m_widgets[raporId];
    widgets.model->setTable(page->table.columns, page->table.rows);
    // The first column gets 145 pixels and the others 90.
    for (int i = 0; i < page->table.columns.size(); ++i)
        widgets.grid->setColumnWidth(i, i == 0 ? 145 : 90);
    // Clearing a hidden chart matters: hasDiagram() turns false, so the chart is rebuilt from the
    // new table when next shown instead of keeping the old lines.
    if (m_chartsShown)
        BuildRaporChart(raporId);
    else
        widgets.chart->clear();
}

void RaporTabPage::BuildRaporChart(int raporId)
{
    const auto *page = m_controller->page(raporId);
    if (!page || !m_widgets.contains(raporId))
        return;
    m_widgets[raporId].chart->build(raporChartSeries(page->table));
}
