// The views of stored readings on the main window: the "Veri İncele" page
// and the "Ekran" watch screen, each in the dock site of its tab, following
// the requests that the readings processing makes through the host; and the
// report tab with its ribbon group.

#include "app/main_readings_host.h"
#include "app/main_window.h"
#include "app/reading_engine.h"
#include "app/ribbon_tabs.h"
#include "app/ui/ribbon.h"
#include "db/tf_dm.h"
#include "delivery/ui/reports/rapor_tab_page.h"
#include "readings/osf_export.h"
#include "readings/reading_writers.h"
#include "readings/ui/views/inspection_page.h"
#include "readings/ui/views/watch_screen_widget.h"
#include "util/lang_res.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDockWidget>
#include <QLabel>
#include <QToolBar>

#include <exception>

// Builds the two pages, wraps each in a dock and then joins them to the host. It needs the
// readings host and the reading engine to exist already, since both are dereferenced without a
// test. Without a data module it returns early and builds nothing, which showFirstViews allows for
// by testing the inspection page.
void TfMain::buildViewDocks()
{
    if (!m_dm)
        return;
    DmConnection &connection = m_dm->conQDB1();
    // The callbacks below capture this raw pointer, so the host must live as long as the pages can
    // still call them.
    MainReadingsHost *host = m_readingsHost.get();

    m_inspectionPage = new InspectionPage(connection, this);
    m_inspectionPage->setOpenFile([host](const QString &path) { host->acKlzExecute(path); });
    m_inspectionPage->presenter().setEnsureDisplaySchema([this] { m_dm->EnsureMeterDisplaySchema(); });
    // The request arrives as const, so a copy takes the opener and the log callback before the
    // export runs. An exception derived from std::exception ends as a log line here and does not
    // travel on into the page.
    m_inspectionPage->setOsfSheetExporter([this, host](const OsfExportRequest &request) {
        OsfExportRequest withOpener = request;
        withOpener.open = [host](const QString &path) { host->acKlzExecute(path); };
        withOpener.log = [this](const QString &line) { AddOtoLog(line); };
        try {
            // The hold lives to the end of the try block. If the export throws, it is destroyed
            // before the handler writes its log line.
            ConnectionHold hold(m_dm->conQDB1());
            ExportOsfExcel(hold.db(), withOpener);
        } catch (const std::exception &error) {
            AddOtoLog(QStringLiteral("HATA [OSF]: ") + QString::fromUtf8(error.what()));
        }
    });
    auto *veri = new QDockWidget(GetLangResText(168), this);
    veri->setObjectName(QStringLiteral("dxdckpnlVeri"));
    veri->setWidget(m_inspectionPage);
    addDockWidget(Qt::TopDockWidgetArea, veri);
    // The dock area is the same for every dock made here; this pair is what records the tab site a
    // dock belongs to.
    m_siteDocks.append({veri, DockSite::Veri});

    // The watch screen's write callback captures this reference, so the engine's writers must
    // outlive that screen. The screen hands over a description, the work and a completion
    // callback; both functions are moved on, not copied.
    ReadingWriters &writers = m_readingEngine->writers();
    m_watchScreen = new WatchScreenWidget(
        connection,
        [&writers](const QString &description, std::function<void(Database &)> work,
                   std::function<void(const QString &)> done) {
            writers.RunInWriteTransactionAsync(description, std::move(work), std::move(done));
        },
        this);
    m_watchScreen->setOpenFile([host](const QString &path) { host->acKlzExecute(path); });
    m_watchScreen->setLog([this](const QString &line) { AddOtoLog(line); });
    m_watchScreen->setEnsureDisplaySchema([this] { m_dm->EnsureMeterDisplaySchema(); });
    auto *ekran = new QDockWidget(GetLangResText(341), this);
    ekran->setObjectName(QStringLiteral("dxdckpnlEkran"));
    ekran->setWidget(m_watchScreen);
    addDockWidget(Qt::TopDockWidgetArea, ekran);
    m_siteDocks.append({ekran, DockSite::Ekran});

    InspectionPresenter &presenter = m_inspectionPage->presenter();
    // The traffic runs both ways: the presenter reports the meter it shows to the host, and the
    // host's requests below come back to the presenter.
    connect(&presenter, &InspectionPresenter::meterShown, this, [host](int meterId) { host->setVeriMeterId(meterId); });
    // A positive id picks a meter, and zero or less means the current view is to be read again: 42
    // shows meter 42, while 0 only refreshes.
    connect(host, &MainReadingsHost::veriMeterShowRequested, this, [&presenter](int meterId) {
        if (meterId > 0)
            presenter.showMeter(meterId);
        else
            presenter.refresh();
    });
    connect(host, &MainReadingsHost::veriBildirimRefreshRequested, this,
            [&presenter](int meterId) { presenter.refreshNotifications(meterId); });
    // The watch screen itself is the receiver, so Qt drops this connection when the screen is
    // destroyed.
    connect(host, &MainReadingsHost::ekranGridRefreshRequested, m_watchScreen, &WatchScreenWidget::refresh);
}

// Does the first load of the inspection page, apart from building it, so buildViewDocks has to run
// before. The presenter is set ready first, so the refresh already runs in that state.
void TfMain::showFirstViews()
{
    if (!m_inspectionPage)
        return;
    m_inspectionPage->presenter().setReady(true);
    m_inspectionPage->presenter().refresh();
}

// Creates the report page, then its ribbon controls, and joins the two at the end. The page must
// come first because the start values and the connections below go straight to it; the ribbon must
// already exist.
void TfMain::buildReportTab()
{
    if (!m_dm)
        return;
    MainReadingsHost *host = m_readingsHost.get();
    m_raporPage = new RaporTabPage(
        m_dm->conQDB1(), [this](const QString &line) { AddOtoLog(line); },
        [host](const QString &path) { host->acKlzExecute(path); }, this);
    auto *dock = new QDockWidget(GetLangResText(318), this);
    dock->setObjectName(QStringLiteral("dxdckpnlRapor"));
    dock->setWidget(m_raporPage);
    addDockWidget(Qt::TopDockWidgetArea, dock);
    m_siteDocks.append({dock, DockSite::Rapor});

    const int tab = static_cast<int>(RibbonTab::Rapor);
    // Returns the action so that the caller can connect it further down. The name is read as
    // Latin-1, and caption and hint are language text numbers.
    const auto button = [](QToolBar *bar, const char *name, quint16 caption, quint16 hint) {
        QAction *action = bar->addAction(GetLangResText(caption));
        action->setObjectName(QLatin1String(name));
        action->setToolTip(GetLangResText(hint));
        return action;
    };
    QToolBar *reports = m_ribbon->addGroup(tab, "BarManagerRapor", GetLangResText(319));
    QAction *manage = button(reports, "dxBtnRaporYonet", 323, 324);
    QAction *chart = button(reports, "dxBtnRaporGrafik", 330, 331);
    // Being checkable is what makes the action emit toggled, the signal that drives the chart
    // below.
    chart->setCheckable(true);
    QAction *excel = button(reports, "dxBtnRaporExcel", 332, 333);
    QToolBar *range = m_ribbon->addGroup(tab, "BarManagerRaporTarih", GetLangResText(229));
    // Read once, so both ends of the start range come from the same day even if midnight passes
    // during the build.
    const QDate today = QDate::currentDate();
    // Each caption keeps a gap to the box it names and to the one before.
    const auto label = [range](quint16 caption) {
        auto *text = new QLabel(GetLangResText(caption), range);
        text->setContentsMargins(8, 0, 6, 0);
        range->addWidget(text);
    };
    // Adds the caption before the box, because the tool bar places widgets in the order they are
    // added.
    const auto dateEdit = [range, label](const char *name, quint16 caption, quint16 hint, const QDate &date) {
        label(caption);
        auto *edit = new QDateEdit(date, range);
        edit->setObjectName(QLatin1String(name));
        edit->setToolTip(GetLangResText(hint));
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        range->addWidget(edit);
        return edit;
    };
    // The range starts as the current month so far: on 17 May it runs from 1 May to 17 May, and on
    // the first of a month both ends are the same day.
    QDateEdit *from = dateEdit("dxbrdtRaporBas", 325, 326, QDate(today.year(), today.month(), 1));
    QDateEdit *to = dateEdit("dxbrdtRaporBit", 176, 327, today);
    label(406);
    auto *interval = new QComboBox(range);
    interval->setObjectName(QStringLiteral("cxbrdtRaporIntv"));
    interval->setToolTip(GetLangResText(407));
    // The choices come from the page itself because the selected text, not an index, is what
    // setInterval receives.
    interval->addItems(RaporTabPage::intervalChoices());
    range->addWidget(interval);
    range->addSeparator();
    QAction *show = button(range, "dxBtnRaporGosterTarih", 328, 329);
    // The delete button belongs to neither group.
    QAction *remove = button(m_ribbon->addGroup(tab, "BarManagerRaporSil", QString()), "dxBtnRaporSil", 321, 322);

    // The change signals report later edits only, so the page is given the start values by hand
    // before they are connected.
    m_raporPage->setRange(from->date(), to->date());
    m_raporPage->setInterval(interval->currentText());
    // A change of either date sends both, so the page receives a complete range each time.
    const auto applyRange = [this, from, to] { m_raporPage->setRange(from->date(), to->date()); };
    connect(from, &QDateEdit::dateChanged, this, applyRange);
    connect(to, &QDateEdit::dateChanged, this, applyRange);
    connect(interval, &QComboBox::currentTextChanged, m_raporPage, &RaporTabPage::setInterval);
    connect(show, &QAction::triggered, m_raporPage, &RaporTabPage::acRaporGosterClick);
    connect(remove, &QAction::triggered, m_raporPage, &RaporTabPage::acRaporSilClick);
    connect(excel, &QAction::triggered, m_raporPage, &RaporTabPage::RaporExcelAktarClick);
    connect(manage, &QAction::triggered, m_raporPage, &RaporTabPage::acRaporYonetClick);
    connect(chart, &QAction::toggled, m_raporPage, &RaporTabPage::RaporChartToggleClick);
    // Comes last, when the page already has its range and interval and its buttons are connected.
    m_raporPage->LoadRaporList();
}
