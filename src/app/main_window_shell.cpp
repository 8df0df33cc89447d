// The shell of the main window: the ribbon with its tabs and tool-bar
// groups, the dock panels of each tab, the tray icon.
#include "app/main_window.h"

#include "app/auto_runs.h"
#include "app/main_readings_host.h"
#include "app/manual/manual_reading_bar.h"
#include "app/manual/manual_reading_presenter.h"
#include "app/meters/meter_list_controller.h"
#include "app/meters/meter_list_model.h"
#include "app/meters/meter_list_view.h"
#include "app/settings/sistem_ayar_controller.h"
#include "app/settings/sistem_ayar_panel.h"
#include "app/ui/auto_run_docks.h"
#include "app/ui/ribbon.h"
#include "app/ui/tab_dock_layouts.h"
#include "comm/serial_port_list.h"
#include "platform/registry.h"
#include "platform/shared_folders.h"
#include "util/lang_res.h"
#include "util/log_hub.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

// Gives the action and the button the tool bar makes for it separate object names, so either can
// be found by name. The bar owns the action; the caller gets the pointer to connect it.
QAction *addButton(QToolBar *bar, const char *actionName, const char *buttonName, const QString &caption,
                   const QString &hint)
{
    QAction *action = bar->addAction(caption);
    action->setObjectName(QLatin1String(actionName));
    action->setToolTip(hint);
    // widgetForAction returns null when the bar has made no widget for the action, and then only
    // the action is named.
    if (QWidget *button = bar->widgetForAction(action))
        button->setObjectName(QLatin1String(buttonName));
    return action;
}

} // namespace

// Needs the language texts loaded, as captions are read once here. The other build methods add
// their groups to these tabs, so this has to run before them.
void TfMain::buildRibbon()
{
    m_ribbon = new Ribbon(this);
    setMenuWidget(m_ribbon);
    // Tabs are added in the order of this table. Elsewhere the ribbon's tab numbers are cast
    // straight to RibbonTab and back, so the order has to agree with the enum.
    const struct
    {
        RibbonTab tab;
        int captionId;
    } tabs[] = {{RibbonTab::Oku, 161},     {RibbonTab::Kontak, 165}, {RibbonTab::Oto, 167},
                {RibbonTab::Senaryo, 434}, {RibbonTab::Veri, 168},   {RibbonTab::Rapor, 318},
                {RibbonTab::Ekran, 341},   {RibbonTab::Sistem, 209}};
    for (const auto &entry : tabs)
        m_ribbon->addTab(ribbonTabName(entry.tab), GetLangResText(static_cast<quint16>(entry.captionId)));
    // Connected after the tabs are added, so a signal sent while adding them cannot reach the
    // handlers, which use the tab layouts and the readings host. The changing handler deals with
    // the tab being left, the changed handler with the one entered.
    connect(m_ribbon, &Ribbon::tabChanging, this,
            [this](int tab) { dxrbn1TabChanging(static_cast<RibbonTab>(tab)); });
    connect(m_ribbon, &Ribbon::tabChanged, this, [this](int tab) { dxrbn1TabChanged(static_cast<RibbonTab>(tab)); });
}

// The buttons can be built before the automatic runs exist, because each click looks m_autoRuns up
// again. Every action made here also lands in m_runActions, which updateRunButtons() and
// groupAction() walk.
void TfMain::buildRunGroups()
{
    const auto runAction = [this](QToolBar *bar, const char *action, const char *button, int captionId,
                                  int actionCaptionId, int hintId, void (AutoReadingRuns::*handler)()) {
        QAction *a = addButton(bar, action, button, GetLangResText(static_cast<quint16>(captionId)),
                               GetLangResText(static_cast<quint16>(hintId)));
        a->setStatusTip(GetLangResText(static_cast<quint16>(actionCaptionId)));
        // The handler is captured by value, because the lambda outlives this method and its
        // parameters.
        connect(a, &QAction::triggered, this, [this, handler] {
            if (!m_autoRuns)
                return;
            // An exception must not escape into Qt's event loop, so a failed start or stop becomes
            // a log line. The button update below still runs after a failure and shows the state
            // the runs are really in.
            try {
                (m_autoRuns->*handler)();
            } catch (const std::exception &error) {
                AddOtoLog(QStringLiteral("HATA [Otomatik okuma]: ") + QString::fromUtf8(error.what()));
            }
            updateRunButtons();
        });
        m_runActions.append(a);
    };

    QToolBar *oto = m_ribbon->addGroup(static_cast<int>(RibbonTab::Oto), "BarManagerOtoOkuma", GetLangResText(167));
    runAction(oto, "acOtoOkumaBaslat", "dxBarBtnOtoBaslat", 197, 442, 443, &AutoReadingRuns::acOtoOkumaBaslat);
    runAction(oto, "acOtoOkumaDurdur", "dxBarBtnOtoDurdur", 198, 444, 445, &AutoReadingRuns::acOtoOkumaDurdur);
    runAction(oto, "acOtoYoneticiAc", "dxBarBtnYoneticiAc", 435, 446, 447, &AutoReadingRuns::acOtoYoneticiAc);
    oto->addSeparator();
    auto *cronLabel = new QLabel(GetLangResText(236) + QLatin1Char(' '), oto);
    oto->addWidget(cronLabel);
    // This is only the starting text. The meter controller reads the editor through the callback
    // set in buildHostDocks(), so it gets what the field holds at that moment.
    m_cxbredtCronExpr = new QLineEdit(QStringLiteral("0 0 8 * * *"), oto);
    m_cxbredtCronExpr->setObjectName(QStringLiteral("cxbredtCronExpr"));
    m_cxbredtCronExpr->setToolTip(GetLangResText(441));
    m_cxbredtCronExpr->setMinimumWidth(110);
    oto->addWidget(m_cxbredtCronExpr);
    m_chkOtoAcilisBaslat = new QCheckBox(GetLangResText(437), oto);
    m_chkOtoAcilisBaslat->setObjectName(QStringLiteral("chkOtoAcilisBaslat"));
    m_chkOtoAcilisBaslat->setToolTip(GetLangResText(438));
    oto->addWidget(m_chkOtoAcilisBaslat);

    QToolBar *sen =
        m_ribbon->addGroup(static_cast<int>(RibbonTab::Senaryo), "BarManagerSenaryo", GetLangResText(200));
    runAction(sen, "acSenaryoBaslat", "dxBarBtnSenaryoBaslat", 197, 450, 451, &AutoReadingRuns::acSenaryoBaslat);
    runAction(sen, "acSenaryoDurdur", "dxBarBtnSenaryoDurdur", 198, 452, 453, &AutoReadingRuns::acSenaryoDurdur);
    runAction(sen, "acOtoYeniSenaryo", "dxBarBtnYeniSenaryo", 436, 448, 449, &AutoReadingRuns::acOtoYeniSenaryo);
    sen->addSeparator();
    m_chkSenAcilisBaslat = new QCheckBox(GetLangResText(439), sen);
    m_chkSenAcilisBaslat->setObjectName(QStringLiteral("chkSenAcilisBaslat"));
    m_chkSenAcilisBaslat->setToolTip(GetLangResText(440));
    sen->addWidget(m_chkSenAcilisBaslat);

    // The stored start options, then the change handler (filling them saves nothing).
    m_chkOtoAcilisBaslat->setChecked(m_mainBar.otoAcilisBaslat);
    m_chkSenAcilisBaslat->setChecked(m_mainBar.senAcilisBaslat);
    connect(m_chkOtoAcilisBaslat, &QCheckBox::toggled, this, &TfMain::AcilisBaslatChange);
    connect(m_chkSenAcilisBaslat, &QCheckBox::toggled, this, &TfMain::AcilisBaslatChange);
    // Without runs at this point, all six actions start disabled.
    updateRunButtons();
}

// Searches only the run actions, by object name, and gives null for an unknown name, so the caller
// has to check the result.
QAction *TfMain::groupAction(const char *objectName) const
{
    for (QAction *action : m_runActions) {
        if (action->objectName() == QLatin1String(objectName))
            return action;
    }
    return nullptr;
}

// Derives every run button from the present state of the runs, so it can be called at any time and
// repeated without harm. With the automatic reading on and no scenario active, acOtoOkumaDurdur
// and acSenaryoBaslat are enabled, acOtoOkumaBaslat and acSenaryoDurdur are not.
void TfMain::updateRunButtons()
{
    const bool oto = m_autoRuns && m_autoRuns->otoReadingOn();
    const bool sen = m_autoRuns && m_autoRuns->SenaryoAktifMi();
    for (QAction *action : std::as_const(m_runActions)) {
        const QString name = action->objectName();
        // Actions not named below, such as acOtoYoneticiAc and acOtoYeniSenaryo, keep this value:
        // they depend only on the runs being there.
        bool enabled = m_autoRuns != nullptr;
        if (name == QLatin1String("acOtoOkumaBaslat"))
            enabled = enabled && !oto;
        else if (name == QLatin1String("acOtoOkumaDurdur"))
            enabled = enabled && oto;
        else if (name == QLatin1String("acSenaryoBaslat"))
            enabled = enabled && !sen;
        else if (name == QLatin1String("acSenaryoDurdur"))
            enabled = enabled && sen;
        action->setEnabled(enabled);
    }
    // While a group or a scenario is scheduled, the manual reading action,
    // its button and the reading list are off (the presenter asks the runs).
    if (m_manualBar)
        m_manualBar->applyControls(m_manualPresenter->controlsState(m_manualControlsOn));
}

// The buttons do not keep settings themselves: each click takes the panel's values at that moment
// and hands them to the controller.
void TfMain::buildSistemTab()
{
    const int tab = static_cast<int>(RibbonTab::Sistem);
    m_sistemAyar = new SistemAyarController(*m_logHub, QString(), this);
    QToolBar *web = m_ribbon->addGroup(tab, "BarManagerWeb", GetLangResText(208));
    QAction *baglan = addButton(web, "acWebBaglan", "dxBarBtnWebBaglan", GetLangResText(210), GetLangResText(210));
    QAction *gonder =
        addButton(web, "acWebVeriGonder", "dxBarBtnWebVeriGonder", GetLangResText(211), GetLangResText(211));
    QAction *ayar = addButton(web, "acWebAyar", "dxBarBtnWebAyar", GetLangResText(212), GetLangResText(212));
    QToolBar *posta = m_ribbon->addGroup(tab, "BarManagerPosta", QStringLiteral("Eposta Sunucu"));
    QAction *eposta = addButton(posta, "acEpostaSunucu", "dxBarBtnEpostaSunucu", QStringLiteral("Eposta Sunucu"),
                                QString::fromUtf8("SMTP sunucu ayarları (Mail.ini)"));

    // Loaded before the panel is built on the controller, so the panel's constructor finds the
    // settings in place.
    m_sistemAyar->LoadSistemAyar();
    m_sistemAyarPanel = new SistemAyarPanel(*m_sistemAyar, this);
    auto *dock = new QDockWidget(langPick(QString::fromUtf8("Sistem Ayarları"), QStringLiteral("System Settings"),
                                          QStringLiteral("Systemeinstellungen")),
                                 this);
    dock->setObjectName(QStringLiteral("dxdckpnlSistemAyar"));
    dock->setWidget(m_sistemAyarPanel);
    addDockWidget(Qt::LeftDockWidgetArea, dock);
    m_siteDocks.append({dock, DockSite::Sistem});

    connect(baglan, &QAction::triggered, this,
            [this] { m_sistemAyar->dxBarBtnWebBaglanClick(m_sistemAyarPanel->values()); });
    connect(gonder, &QAction::triggered, this,
            [this] { m_sistemAyar->dxBarBtnWebVeriGonderClick(m_sistemAyarPanel->values()); });
    // The tab is switched first because the settings dock belongs to that tab's site; only then
    // can the address field be seen taking the focus.
    connect(ayar, &QAction::triggered, this, [this] {
        setActiveTab(RibbonTab::Sistem);
        m_sistemAyarPanel->urlEdit()->setFocus();
    });
    connect(eposta, &QAction::triggered, this,
            [this] { m_sistemAyar->dxBarBtnEpostaSunucuClick(m_sistemAyarPanel->values()); });
    connect(m_sistemAyar, &SistemAyarController::saved, this, &TfMain::UpdateLogPanelVisibility);
}

// Without a data module there is no meter model, controller or view, and only the raw docks step
// runs, which then stops after the file tree.
void TfMain::buildHostDocks()
{
    if (m_dm) {
        m_meterModel = new MeterListModel(dLocal, this);
        m_meterModel->setComPortSource([] { return SerialPortList::comPortNames(); });
        m_meterController = new MeterListController(*m_dm, *m_meterModel, *m_logHub, this);
        // The cron editor comes from buildRunGroups() and has to exist by the time the controller
        // first asks for the text.
        m_meterController->setCronTextSource([this] { return m_cxbredtCronExpr->text(); });
        m_meterView = new MeterListView(*m_meterModel, *m_meterController, dLocal, this);
        auto *dock = new QDockWidget(GetLangResText(152), this);
        dock->setObjectName(QStringLiteral("dxdckpnlSay"));
        dock->setWidget(m_meterView);
        addDockWidget(Qt::TopDockWidgetArea, dock);
        m_siteDocks.append({dock, DockSite::Host});
        // The first fill comes once model, controller and view are joined and the dock is in
        // place.
        m_meterController->refresh();
    }

    // Has to follow the block above: buildRawDocks() connects to the meter view's selection and
    // leaves out the raw grid when there is no view.
    buildRawDocks();
}

// Show and exit in the menu lead to the same kind of window slots as a click on the icon. The
// title is copied for the tool tip, so set the window's title and icon before calling this.
void TfMain::buildTray()
{
    m_trayIco = new QSystemTrayIcon(this);
    m_trayIco->setObjectName(QStringLiteral("TrayIco"));
    // A tray icon without a picture would not be visible, so a standard computer icon stands in
    // when the window has none.
    m_trayIco->setIcon(windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon) : windowIcon());
    m_trayIco->setToolTip(windowTitle());
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pmMain"));
    QAction *show = menu->addAction(langPick(QString::fromUtf8("Göster"), QStringLiteral("Show"),
                                             QStringLiteral("Anzeigen")));
    show->setObjectName(QStringLiteral("Goster1"));
    QAction *exit = menu->addAction(langPick(QString::fromUtf8("Çıkış"), QStringLiteral("Exit"),
                                             QStringLiteral("Beenden")));
    exit->setObjectName(QStringLiteral("Cikis"));
    connect(show, &QAction::triggered, this, &TfMain::TrayIcoDblClick);
    connect(exit, &QAction::triggered, this, &TfMain::CikisClick);
    m_trayIco->setContextMenu(menu);
    // A single click arrives as Trigger. A double click can send Trigger and then DoubleClick, so
    // TrayIcoDblClick() has to bear being called twice in a row. Other reasons are ignored here,
    // as the menu opens through setContextMenu().
    connect(m_trayIco, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            TrayIcoDblClick();
    });
}

// Needs the log docks and m_tabLayouts to exist. A dock that is not entered in m_siteDocks is not
// shown or hidden by its site when the tab changes.
void TfMain::assignDocksToSites()
{
    // The channel panels above the automatic-reading log, both full width.
    splitDockWidget(m_otoLogDock, logDock(LogMemo::OtoStatus), Qt::Vertical);
    m_siteDocks.append({m_otoLogDock, DockSite::Oto});
    m_siteDocks.append({logDock(LogMemo::OtoStatus), DockSite::Oto});
    m_siteDocks.append({logDock(LogMemo::WebStatus), DockSite::Sistem});
    m_siteDocks.append({logDock(LogMemo::DocStatus), DockSite::Sistem});
    m_siteDocks.append({logDock(LogMemo::SmsStatus), DockSite::Sistem});
    // The layouts of an earlier run, when they were saved; the shown tab's
    // layout goes back at the first show, once the window has its size.
    m_tabLayouts->load();
    // Sets only which docks are visible; the sizes and places wait for restoreShownTabLayout().
    applyTabLayout(activeTab());
}

void TfMain::restoreShownTabLayout()
{
    // Asked before enter(), so the answer tells whether a layout was there beforehand, whatever
    // enter() does to the stored ones.
    const bool kept = !m_tabLayouts->layout(activeTab()).isEmpty();
    m_tabLayouts->enter(activeTab());
    // Comes after enter(), so the tab's own rule and the unwanted docks have the last word on what
    // is visible.
    applyTabLayout(activeTab());
    if (!kept)
        shareOutFirstLayout(activeTab());
}

// Meant for a tab with no kept layout; calling it otherwise would overwrite the widths the user
// had set.
void TfMain::shareOutFirstLayout(RibbonTab tab)
{
    // "Aktarım": the settings panel takes the width of its fields, the log
    // panels beside it the rest (else the panel would take nearly all and
    // cut every web line after its time stamp).
    if (tab != RibbonTab::Sistem || !m_sistemAyarPanel)
        return;
    // Setting the panel as the dock's widget made the dock its parent. The cast gives null if the
    // panel sits anywhere else, and the sharing is then skipped.
    auto *settings = qobject_cast<QDockWidget *>(m_sistemAyarPanel->parentWidget());
    if (!settings || !settings->isVisible())
        return;
    const int needed = settings->sizeHint().width();
    QList<QDockWidget *> docks{settings};
    QList<int> widths{needed};
    for (QDockWidget *log : dockSite(DockSite::Sistem)) {
        // Docks in the settings panel's own area are left out, because they do not stand beside it
        // and cannot take the remaining width.
        if (log != settings && log->isVisible() && dockWidgetArea(log) != dockWidgetArea(settings)) {
            docks.append(log);
            // With a window 1200 wide and 300 needed, each log dock asks for 900. The same figure
            // serves all of them, as docks stacked in one area share its width. A window narrower
            // than the panel gives 0, not a negative size.
            widths.append(std::max(0, width() - needed));
        }
    }
    resizeDocks(docks, widths, Qt::Horizontal);
}

// Returns the docks in the order they were registered; a site without docks gives an empty list.
QList<QDockWidget *> TfMain::dockSite(DockSite site) const
{
    QList<QDockWidget *> docks;
    for (const auto &entry : m_siteDocks) {
        if (entry.second == site)
            docks.append(entry.first);
    }
    return docks;
}

// Changes visibility only, not size or place. A dock shows when the tab's layout includes its site
// and it is not in m_unwantedDocks, so an unwanted dock stays hidden even on a tab that would show
// it.
void TfMain::applyTabLayout(RibbonTab tab)
{
    const TabLayout layout = tabLayout(tab);
    for (const auto &entry : std::as_const(m_siteDocks)) {
        const bool wanted = !m_unwantedDocks.contains(entry.first);
        entry.first->setVisible(layout.shows(entry.second) && wanted);
    }
    // The groups panel is not looked up by site: the layout has a flag of its own for it. It is
    // passed over until the run docks exist.
    if (m_autoRunDocks) {
        QDockWidget *groups = m_autoRunDocks->groupDock();
        groups->setVisible(layout.groupsPanel && !m_unwantedDocks.contains(groups));
    }
}

// Can be called before the ribbon is built and then answers Oku. A current tab of -1, meaning
// none, is raised to 0 so that the cast gets a usable number.
RibbonTab TfMain::activeTab() const
{
    return m_ribbon ? static_cast<RibbonTab>(std::max(0, m_ribbon->currentTab())) : RibbonTab::Oku;
}

// Unlike activeTab(), this needs the ribbon to exist.
void TfMain::setActiveTab(RibbonTab tab)
{
    m_ribbon->setCurrentTab(static_cast<int>(tab));
}

// Relies on the ribbon still reporting the old tab while it sends the changing signal, since
// activeTab() names the tab being left.
void TfMain::dxrbn1TabChanging(RibbonTab newTab)
{
    // Has to come before applyTabLayout(): afterwards the docks on screen would already be those
    // of the new tab, and leave() would find the wrong arrangement.
    m_tabLayouts->leave(activeTab());
    applyTabLayout(newTab);
}

// Second half of a switch, after dxrbn1TabChanging() has dealt with the old tab. The layout is
// settled before any data is refreshed.
void TfMain::dxrbn1TabChanged(RibbonTab tab)
{
    // A stored reading refills the watch screen only while its tab is shown.
    m_readingsHost->setEkranTabActive(tab == RibbonTab::Ekran);
    const bool kept = !m_tabLayouts->layout(tab).isEmpty();
    m_tabLayouts->enter(tab);
    // Repeated although the changing handler did it already, because entering the layout in
    // between may alter which docks are visible.
    applyTabLayout(tab);
    // The default widths are used only when the tab had no layout to go back to, so a kept
    // arrangement is left alone.
    if (!kept)
        shareOutFirstLayout(tab);
    // Only the watch screen and the data views need fresh data on entry. The first is refreshed at
    // once, within the switch.
    switch (refreshAfterSwitch(tab)) {
    case TabRefresh::EkranGrid:
        m_readingsHost->RefreshEkranGrid();
        break;
    case TabRefresh::VeriViews:
        // Posted, so the data views refresh once the switch has settled.
        QMetaObject::invokeMethod(
            this, [this] { m_readingsHost->ShowVeriMeter(); }, Qt::QueuedConnection);
        break;
    case TabRefresh::None:
        break;
    }
}
