#pragma once

#include "app/ribbon_tabs.h"
#include "comm/kanal_channel.h"
#include "platform/registry_settings.h"
#include "schedule/cron/wall_time.h"
#include "util/log_lines.h"

#include <QMainWindow>

#include <chrono>
#include <functional>

#include <memory>
#include <vector>

class AutoReadingRuns;
class AutomaticRuns;
class WindowRunHooks;
class IKanalChannel;
class InspectionPage;
class MeterListController;
class MeterListModel;
class MeterListView;
class QCheckBox;
class QLineEdit;
class QSystemTrayIcon;
class RecentReadingsPoster;
class Ribbon;
class SistemAyarController;
class SistemAyarPanel;
class TfDm;
class WorkerThreads;
class KanalPanels;
class KanalPool;
class LanguageCombo;
class LanguageRestart;
class LogHub;
class LogPanels;
class MainReadingsHost;
class OtoLogMenu;
class QAction;
class QDockWidget;
class AutoRunDocks;
class TabDockLayouts;
class ReadingEngine;
class KlasikEngine;
class KlasikCommPanel;
class ManualReadingBar;
class FolderTreeModel;
class QMenu;
class QTableView;
class QTreeView;
class RawReadoutActions;
class RawReadoutCommands;
class RawReadoutGrid;
class ManualReadingPresenter;
class TfAbout;
class RaporTabPage;
class WatchScreenWidget;

// The station's main window: the shell that holds the ribbon, the pages and
// the log panels, and wires the controllers of the layers together.
class TfMain final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfMain)

public:
    // `dm`: the data module of the program (none: no meter list, no web
    // check against the database). It must outlive the window. `runClock`:
    // the clock of the scheduler and the reading groups (empty: the local
    // wall clock; tests move their own).
    explicit TfMain(QWidget *parent = nullptr, TfDm *dm = nullptr, WallClock runClock = {});
    ~TfMain() override;

    // How leaving the program ends the event loop (tests record it).
    void setQuit(std::function<void()> quit) { m_quit = std::move(quit); }
    // Whether the desktop has a system tray (tests decide).
    void setTrayAvailable(std::function<bool()> available) { m_trayAvailable = std::move(available); }
    // The controller of the reading groups and scenarios (none: their
    // controls are disabled). It must outlive the window.
    void setAutoReadingRuns(AutoReadingRuns *runs);
    AutomaticRuns *automaticRuns() const { return m_ownRuns.get(); }
    // The poster of recent readings for "Veri Gönder" and the group manager
    // window (the reading engine's unless a test sets another; none: no post).
    void setRecentReadingsPoster(RecentReadingsPoster *poster);

    // The interface language index of this run (0 Turkish, 1 English, 2 German).
    int dLocal = 0;

    // Log entry points (window thread; see LogHub).
    void AddOtoLog(const QString &Msg);
    void AddOtoLogLine(const QString &Line, int Level);
    void QueueMemoLine(LogMemo Memo, const QString &Line);
    // The post-action log sink; any thread.
    static void PostActionLogToUi(const QString &Tag, const QString &Msg);
    // Shows the e-mail/document and web log panels as "Mail.ini" and the web
    // switch say; the SMS log panel stays hidden.
    void UpdateLogPanelVisibility();

    // The language drop-down closed: restart in the chosen language.
    void dxbrdilCloseUp();
    // The About button: opens the About box (window-modal, not waiting).
    void dxBarBtnHakClick();

    // The channel pool (forwarded to the reading engine's pool).
    int GetKanalPoolSize() const;
    IKanalChannel *GetOrCreateKanal(const QString &Key);
    // Takes the list and every item in it, in all cases.
    void DispatchKanalIs(const QString &KanalKey, std::vector<PSayacNokta> Items);
    void ProcessBekleyenIsler();
    void StartKanal(IKanalChannel *Channel);
    // The action "Frame Modu" (its check mark already toggled).
    void acKanalFrameToggleExecute();
    // The automatic-reading log's "Log Temizle": the log and every channel's logs.
    void btnOtoLogTemizleClick();

    // The "Ham Veriler" grid's menu and the "Sayaç Verileri" tree
    // (main_window_raw.cpp): the selected raw readout written as text, parsed
    // again, the tree's selected file opened or folder explored.
    void acTextExecute();
    void acExcelExecute();
    void cxshltrvwDosyaDblClick();
    // The raw grid's menu opens: the data folder is made when missing.
    void pm2Popup();
    RawReadoutGrid *rawReadoutGrid() const { return m_rawGrid; }
    RawReadoutCommands *rawReadoutCommands() const { return m_rawCommands; }
    QTableView *rawReadoutTable() const { return m_cxGrdMd; }
    QTreeView *fileTree() const { return m_cxshltrvwDosya; }
    FolderTreeModel *fileTreeModel() const { return m_files; }

    // The channel events the pool binds to every channel it starts.
    void HandleKanalLog(IKanalChannel *Sender, const QString &msg);
    void HandleKanalReadDone(IKanalChannel *Sender, const TSayacKontekst &Ctx, const QString &MemoText,
                             bool OkumaOK, const QString &Sonuc);
    void HandleKanalSessionDone(IKanalChannel *Sender);

    // Lock and unlock the manual controls while a reading runs: the manual
    // bar's editors and commands, the language drop-down and the About
    // button (a language change restarts the program).
    void actoolbaroff();
    void actoolbaron();

    // The menu's "Çıkış": leaves the program in order (leaveProgram).
    void CikisClick();
    // Stops the restart timer, stops taking work, stops the scheduler and
    // the managers, tells the post-action workers, the recent-readings poster
    // and the outbox worker to stop together and gives the post-action
    // workers `postActionLimit` of network waits (what they had not sent goes
    // into the outbox; posts being queued are queued whatever the limit), stops
    // the channels and drains the writer chain, saves the settings and the
    // dock layout, then ends the event loop. Only the first call acts.
    void leaveProgram(std::chrono::milliseconds postActionLimit = std::chrono::seconds(5));
    bool isLeaving() const { return m_leaving; }

    // The close request: hides to the tray (minimises without a tray).
    void FormCloseQuery();
    // Back from the tray ("Göster", double click on the icon).
    void TrayIcoDblClick();
    // The first show runs the start-up steps; later shows only refresh.
    void FormShow();
    int showCount() const { return m_showCount; }

    // The ribbon's tab switch (before and after).
    void dxrbn1TabChanging(RibbonTab newTab);
    void dxrbn1TabChanged(RibbonTab tab);
    RibbonTab activeTab() const;
    void setActiveTab(RibbonTab tab);
    Ribbon *ribbon() const { return m_ribbon; }
    // The panels of a dock site (visible or not).
    QList<QDockWidget *> dockSite(DockSite site) const;

    // The start-at-opening check boxes' change handler.
    void AcilisBaslatChange();
    // The six group and scenario actions (forwarded to the controller).
    QAction *groupAction(const char *objectName) const;

    // The values of the manual bar and start options saved on leaving.
    MainBarSettings currentMainBarSettings() const;

    QSystemTrayIcon *trayIcon() const { return m_trayIco; }
    QCheckBox *chkOtoAcilisBaslat() const { return m_chkOtoAcilisBaslat; }
    QCheckBox *chkSenAcilisBaslat() const { return m_chkSenAcilisBaslat; }
    QLineEdit *cronExprEdit() const { return m_cxbredtCronExpr; }
    SistemAyarController &sistemAyar() const { return *m_sistemAyar; }
    SistemAyarPanel *sistemAyarPanel() const { return m_sistemAyarPanel; }
    MeterListModel *meterModel() const { return m_meterModel; }
    MeterListController *meterController() const { return m_meterController; }
    MeterListView *meterView() const { return m_meterView; }
    // Waits for the window's own workers (the start-up web check).
    void waitForWorkers();
    // Stops the readings and lets the queued writes finish (once; later
    // calls do nothing). Runs before the data module goes, whichever way the
    // program ends.
    void shutDownReadings();

    LogHub &logHub() const { return *m_logHub; }
    MainReadingsHost &readingsHost() const { return *m_readingsHost; }
    ReadingEngine &readingEngine() const { return *m_readingEngine; }
    // The classic engine of the manual reading bar, its presenter and bar.
    KlasikEngine &klasikEngine() const { return *m_klasikEngine; }
    ManualReadingPresenter &manualPresenter() const { return *m_manualPresenter; }
    ManualReadingBar *manualBar() const { return m_manualBar; }
    KlasikCommPanel *commPanel() const { return m_commPanel; }
    // This computer's serial ports into the manual bar's port chooser (the
    // meter grid's COM column lists them whenever its editor opens).
    void FillComPortList();
    KanalPool &kanalPool() const;
    KanalPanels *kanalPanels() const { return m_kanalPanels; }
    QDockWidget *otoLogDock() const { return m_otoLogDock; }
    QAction *kanalFrameToggleAction() const { return m_acKanalFrameToggle; }
    LogPanels &logPanels() const { return *m_logPanels; }
    LanguageRestart &languageRestart() const { return *m_languageRestart; }
    OtoLogMenu *otoLogMenu() const { return m_otoLogMenu; }
    LanguageCombo *languageCombo() const { return m_dxbrdil; }
    TfAbout *aboutBox() const { return m_fAbout; }
    QDockWidget *logDock(LogMemo memo) const;

protected:
    // Closing hides the window to the tray; only "Çıkış" ends the program.
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void InitOtoLog();
    void buildReadingEngine();
    void buildKanalDock();
    void buildMenu();
    void buildLogDocks();
    void buildLanguageBar();
    void buildRibbon();
    void buildRunGroups();
    void buildSistemTab();
    void buildHostDocks();
    // The raw readouts' grid and the data folder's tree, with their commands.
    void buildRawDocks();
    void followSelectedMeter();
    // `Q1` and the tree read again (after a reading, at a session's end).
    void refreshRawViews();
    void refreshFileTree();
    // The inspection page and the watch screen (main_window_views.cpp).
    void buildViewDocks();
    void showFirstViews();
    void buildReportTab();
    void buildManualBar();
    void buildCommPanel();
    void buildTray();
    void assignDocksToSites();
    void applyTabLayout(RibbonTab tab);
    void restoreShownTabLayout();
    // A tab shown for the first time, with no layout kept for it, shares its
    // width out by what its panels need.
    void shareOutFirstLayout(RibbonTab tab);
    void updateRunButtons();
    void startWebCheck();
    void importLegacyMeters();
    void saveSettingsForLeaving();
    void buildAutomaticRuns(WallClock runClock);

    TfDm *m_dm = nullptr;
    RecentReadingsPoster *m_recentReadingsPoster = nullptr;
    MainBarSettings m_mainBar;
    std::function<void()> m_quit;
    std::function<bool()> m_trayAvailable;
    AutoReadingRuns *m_autoRuns = nullptr;
    // The window's own automatic reading (with a data module).
    std::unique_ptr<AutomaticRuns> m_ownRuns;
    // The group and scenario panels; they go before the runs they show.
    std::unique_ptr<AutoRunDocks> m_autoRunDocks;
    std::unique_ptr<WindowRunHooks> m_runHooks;
    Ribbon *m_ribbon = nullptr;
    QSystemTrayIcon *m_trayIco = nullptr;
    QCheckBox *m_chkOtoAcilisBaslat = nullptr;
    QCheckBox *m_chkSenAcilisBaslat = nullptr;
    QLineEdit *m_cxbredtCronExpr = nullptr;
    QList<QAction *> m_runActions;
    SistemAyarController *m_sistemAyar = nullptr;
    SistemAyarPanel *m_sistemAyarPanel = nullptr;
    MeterListModel *m_meterModel = nullptr;
    MeterListController *m_meterController = nullptr;
    MeterListView *m_meterView = nullptr;
    RawReadoutGrid *m_rawGrid = nullptr;
    std::unique_ptr<RawReadoutActions> m_rawActions;
    RawReadoutCommands *m_rawCommands = nullptr;
    QTableView *m_cxGrdMd = nullptr;
    QMenu *m_pm2 = nullptr;
    FolderTreeModel *m_files = nullptr;
    QTreeView *m_cxshltrvwDosya = nullptr;
    InspectionPage *m_inspectionPage = nullptr;
    WatchScreenWidget *m_watchScreen = nullptr;
    RaporTabPage *m_raporPage = nullptr;
    QList<QPair<QDockWidget *, DockSite>> m_siteDocks;
    // Each tab's panels at the sizes the operator gave them.
    std::unique_ptr<TabDockLayouts> m_tabLayouts;
    // Docks that their own rule hides whatever the tab (the delivery logs).
    QList<QDockWidget *> m_unwantedDocks;
    std::unique_ptr<WorkerThreads> m_workers;
    int m_showCount = 0;
    bool m_leaving = false;

    LogHub *m_logHub = nullptr;
    // The readings' view of the window and the engine; the engine goes first.
    std::unique_ptr<MainReadingsHost> m_readingsHost;
    std::unique_ptr<ReadingEngine> m_readingEngine;
    KlasikEngine *m_klasikEngine = nullptr;
    ManualReadingPresenter *m_manualPresenter = nullptr;
    ManualReadingBar *m_manualBar = nullptr;
    // The manual controls as `actoolbaron` (true) or `actoolbaroff` left them.
    bool m_manualControlsOn = true;
    KlasikCommPanel *m_commPanel = nullptr;
    KanalPanels *m_kanalPanels = nullptr;
    QDockWidget *m_otoLogDock = nullptr;
    QAction *m_acKanalFrameToggle = nullptr;
    std::unique_ptr<LogPanels> m_logPanels;
    OtoLogMenu *m_otoLogMenu = nullptr;
    LanguageRestart *m_languageRestart = nullptr;
    LanguageCombo *m_dxbrdil = nullptr;
    QAction *m_dxBarBtnHak = nullptr;
    TfAbout *m_fAbout = nullptr;
    QDockWidget *m_logDocks[kLogMemoCount] = {};
};
