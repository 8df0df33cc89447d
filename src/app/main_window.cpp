/*
 * Builds the main window around one reading engine and its channel pool, and takes it apart again.
 * The constructor settles the language first because captions are looked up while the parts are
 * made, then builds the log, the engine, the docks and bars, and towards the end the automatic
 * runs. Work enters through DispatchKanalIs and goes to the pool; the pool's signals lock and
 * unlock the controls, and channel results are handed to the engine's read-done controller. The
 * destructor stops the readings before it takes down what they use, so the order of its steps
 * matters as much as the constructor's.
 */
#include "app/main_window.h"

#include "app/auto_runs.h"
#include "app/automatic_runs.h"
#include "app/ui/auto_run_docks.h"
#include "app/window_run_hooks.h"
#include "app/language_restart.h"
#include "app/log_panel_visibility.h"
#include "app/main_readings_host.h"
#include "app/manual/manual_reading_bar.h"
#include "comm/classic/klasik_engine.h"
#include "app/reading_engine.h"
#include "platform/station_folders.h"
#include "readings/raw_readout_actions.h"
#include "app/settings/sistem_ayar_controller.h"
#include "app/settings/sistem_ayar_panel.h"
#include "app/ui/ribbon.h"
#include "app/worker_threads.h"
#include "app/ui/about_box.h"
#include "app/ui/language_combo.h"
#include "app/ui/log_panels.h"
#include "app/ui/oto_log_menu.h"
#include "app/ui/tab_dock_layouts.h"
#include "comm/ui/kanal_panels.h"
#include "db/tf_dm.h"
#include "platform/registry.h"
#include "platform/ui/screen_fit.h"
#include "platform/registry_settings.h"
#include "platform/shared_folders.h"
#include "platform/station_temporary_files.h"
#include "util/file_version.h"
#include "util/lang_res.h"
#include "readings/read_done_controller.h"
#include "util/log_hub.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

// The build steps depend on each other: buildRibbon comes before the language bar and the menu,
// which add to m_ribbon; InitOtoLog makes the memos that buildLogDocks puts into docks;
// buildReadingEngine makes the pool that the channel dock and the menu use. A step moved above the
// one it relies on would meet a null pointer.
TfMain::TfMain(QWidget *parent, TfDm *dm, WallClock runClock)
    : QMainWindow(parent)
    , m_dm(dm)
    , m_quit(&QCoreApplication::quit)
    , m_trayAvailable(&QSystemTrayIcon::isSystemTrayAvailable)
    , m_tabLayouts(std::make_unique<TabDockLayouts>(*this))
    , m_workers(std::make_unique<WorkerThreads>())
    , m_logHub(new LogHub(this))
    , m_languageRestart(new LanguageRestart(this))
{
    setObjectName(QStringLiteral("fMain"));
    setWindowTitle(QStringLiteral("Vemra-Lok v.") + GetFileVersionText(QCoreApplication::applicationFilePath()));

    // The language of this run, before any caption is looked up.
    // A stored index outside the drop-down's items selects Turkish.
    m_mainBar = readMainBarSettings();
    dLocal = (m_mainBar.dil >= 0 && m_mainBar.dil <= 2) ? m_mainBar.dil : 0;
    SetLangResDil(dLocal);
    m_languageRestart->setRunLanguage(dLocal);
    makeStationFolder(dataFolder());
    removeOthersWriteFromDataFolders();
    removeStaleTemporaryFilesAtStart();
    buildRibbon();
    buildLanguageBar();
    // The index equals the run language set above, so even if this call reached dxbrdilCloseUp it
    // would arm no restart.
    m_dxbrdil->setCurrentIndex(dLocal);

    LogLevel.store(readLogLevel());
    m_logHub->setShowDebugLogs(readDebugLogs());
    m_logHub->makeProcessHub();
    InitOtoLog();
    buildLogDocks();
    buildReadingEngine();
    buildKanalDock();
    buildMenu();
    buildRunGroups();
    buildHostDocks();
    buildViewDocks();
    buildReportTab();
    buildManualBar();
    importLegacyMeters();
    buildSistemTab();
    setRecentReadingsPoster(m_readingEngine->recentReadingsPoster());
    buildTray();
    assignDocksToSites();
    UpdateLogPanelVisibility();
    buildAutomaticRuns(std::move(runClock));
    // The restart saves the values of this run with the chosen language,
    // starts the new process, then leaves the way "Çıkış" does.
    m_languageRestart->setSettingsSource([this] { return currentMainBarSettings(); });
    m_languageRestart->setLeave([this] { leaveProgram(); });
    startWebCheck();
    fitToScreen(this, QSize(1280, 800));
}

TfMain::~TfMain()
{
    // Whatever ended the program, the queued writes finish before the data
    // module goes; completions arriving afterwards do nothing, and the
    // channels stop before the panels that show them.
    shutDownReadings();
    waitForWorkers();
    // The groups and their scheduler go before the channels they dispatch to.
    setAutoReadingRuns(nullptr);
    m_autoRunDocks.reset();
    m_ownRuns.reset();
    m_readingsHost->setClosing();
    if (m_klasikEngine)
        m_klasikEngine->setReadoutHandler({});
    // The engine was built with references to m_readingsHost and m_runHooks, so it is destroyed
    // here while both still exist, whatever order the members are declared in.
    m_readingEngine.reset();
    // The panels go with the window; no batch may reach them afterwards, and
    // the drop-down closing during the teardown restarts nothing.
    m_logHub->setSink(nullptr);
    m_dxbrdil->disconnect(this);
}

void TfMain::InitOtoLog()
{
    m_logPanels = std::make_unique<LogPanels>(this);
    // The hub has the window as its parent and is deleted after the window's own members,
    // LogPanels among them, so the destructor clears this pointer before the panels go.
    m_logHub->setSink(m_logPanels.get());
    m_logHub->resetMemo(LogMemo::OtoStatus, {otoLogPlaceholder()});
    m_logHub->resetMemo(LogMemo::WebStatus, {GetLangResText(214)});
    m_logHub->resetMemo(LogMemo::DocStatus, {langPick(QString::fromUtf8("Doc log hazır."),
                                                      QStringLiteral("Document log ready."),
                                                      QStringLiteral("Dokumentprotokoll bereit."))});
    m_logHub->resetMemo(LogMemo::SmsStatus, {langPick(QString::fromUtf8("SMS log hazır."), QStringLiteral("SMS log ready."),
                                                      QStringLiteral("SMS-Protokoll bereit."))});

    QPlainTextEdit *oto = m_logPanels->memo(LogMemo::OtoStatus);
    m_otoLogMenu = new OtoLogMenu(*m_logHub, oto);
    // Without this policy Qt shows the editor's standard menu and customContextMenuRequested is
    // not emitted.
    oto->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(oto, &QWidget::customContextMenuRequested, m_otoLogMenu,
            [this, oto](const QPoint &pos) { m_otoLogMenu->popup(oto->mapToGlobal(pos)); });
    // "Logu Temizle" clears the log and every channel's log, as the clear button does.
    connect(m_otoLogMenu, &OtoLogMenu::clearRequested, this, &TfMain::btnOtoLogTemizleClick);
}

void TfMain::buildLogDocks()
{
    struct DockSpec
    {
        LogMemo memo;
        const char *objectName;
        QString caption;
        Qt::DockWidgetArea area;
    };
    // The row order is free, since each dock is stored under its LogMemo value and logDock looks
    // it up by the same value. The object names must differ, because QMainWindow tells docks apart
    // by them in a saved state.
    const DockSpec specs[] = {
        {LogMemo::OtoStatus, "dxdckpmlSysLog", GetLangResText(187), Qt::BottomDockWidgetArea},
        {LogMemo::WebStatus, "dxdckpnlWeb", GetLangResText(208), Qt::RightDockWidgetArea},
        {LogMemo::DocStatus, "dxdckpnlDocLog",
         langPick(QStringLiteral("E-posta / Doc Log"), QStringLiteral("Email / Document Log"),
                  QStringLiteral("E-Mail / Dokument-Log")),
         Qt::RightDockWidgetArea},
        {LogMemo::SmsStatus, "dxdckpnlSmsLog", QStringLiteral("SMS Log"), Qt::RightDockWidgetArea},
    };
    for (const DockSpec &spec : specs) {
        auto *dock = new QDockWidget(spec.caption, this);
        dock->setObjectName(QLatin1String(spec.objectName));
        dock->setWidget(m_logPanels->memo(spec.memo));
        addDockWidget(spec.area, dock);
        m_logDocks[static_cast<int>(spec.memo)] = dock;
    }
}

void TfMain::buildLanguageBar()
{
    QToolBar *bar = m_ribbon->addGroup(static_cast<int>(RibbonTab::Oku), "BarManagerDil", GetLangResText(164));
    m_dxbrdil = new LanguageCombo(bar);
    bar->addWidget(m_dxbrdil);
    connect(m_dxbrdil, &LanguageCombo::languagePicked, this, &TfMain::dxbrdilCloseUp);
    m_dxbrdil->setToolTip(GetLangResText(180));
    m_dxBarBtnHak = bar->addAction(GetLangResText(169));
    m_dxBarBtnHak->setObjectName(QStringLiteral("dxBarBtnHak"));
    connect(m_dxBarBtnHak, &QAction::triggered, this, &TfMain::dxBarBtnHakClick);
}

QDockWidget *TfMain::logDock(LogMemo memo) const
{
    return m_logDocks[static_cast<int>(memo)];
}

void TfMain::AddOtoLog(const QString &Msg)
{
    m_logHub->AddOtoLog(Msg);
}

void TfMain::AddOtoLogLine(const QString &Line, int Level)
{
    m_logHub->AddOtoLogLine(Line, Level);
}

void TfMain::QueueMemoLine(LogMemo Memo, const QString &Line)
{
    m_logHub->QueueMemoLine(Memo, Line);
}

// The :: in the body picks the free function of the same name; without it the method would call
// itself without end.
void TfMain::PostActionLogToUi(const QString &Tag, const QString &Msg)
{
    ::PostActionLogToUi(Tag, Msg);
}

// Rebuilds the list of unwanted docks, then applies the active tab's layout again so that the new
// list takes effect. With the mail settings all off and web posting on, the list holds the
// document and SMS docks, since logPanelVisibility leaves sms at false.
void TfMain::UpdateLogPanelVisibility()
{
    const LogPanelVisibility visibility = logPanelVisibility();
    m_unwantedDocks.clear();
    if (!visibility.doc)
        m_unwantedDocks.append(logDock(LogMemo::DocStatus));
    if (!visibility.web)
        m_unwantedDocks.append(logDock(LogMemo::WebStatus));
    if (!visibility.sms)
        m_unwantedDocks.append(logDock(LogMemo::SmsStatus));
    applyTabLayout(activeTab());
}

void TfMain::dxbrdilCloseUp()
{
    m_languageRestart->dxbrdilCloseUp(m_dxbrdil->currentIndex());
}

void TfMain::dxBarBtnHakClick()
{
    if (!m_fAbout)
        m_fAbout = new TfAbout(this);
    m_fAbout->open();
}

void TfMain::buildReadingEngine()
{
    m_readingsHost = std::make_unique<MainReadingsHost>(*m_logHub);
    // The hooks get a function, not the pointer itself, because the automatic runs are built only
    // later in the constructor and are taken away in the destructor before the engine; each call
    // reads the value of that moment.
    m_runHooks = std::make_unique<WindowRunHooks>([this] { return m_autoRuns; },
                                                  [this] { m_readingsHost->RefreshOtoGrupList(); });
    ReadingEngine::Options options = ReadingEngine::Options::fromSettings();
    // The lambda holds the hub rather than the window; the hub is a child of the window and
    // outlives the engine, which the destructor resets.
    LogHub *hub = m_logHub;
    options.logLine = [hub](const QString &line, int level) { hub->AddOtoLogLine(line, level); };
    // The writers store into the data module's database, from a copy of its
    // connection parameters.
    if (fDm)
        options.database = fDm->conQDB1().params();
    m_readingEngine = std::make_unique<ReadingEngine>(*m_readingsHost, *m_runHooks, std::move(options));
    // The pool reports a run's start with true and its end with false. The connection is made
    // before the manual bar exists, so actoolbaroff and actoolbaron have to test m_manualBar.
    connect(&kanalPool(), &KanalPool::runActiveChanged, this, [this](bool active) {
        if (active)
            actoolbaroff();
        else
            actoolbaron();
    });
}

void TfMain::buildKanalDock()
{
    auto *panel = new QWidget(this);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *clear = new QPushButton(GetLangResText(171), panel);
    clear->setObjectName(QStringLiteral("btnOtoLogTemizle"));
    connect(clear, &QPushButton::clicked, this, &TfMain::btnOtoLogTemizleClick);
    m_kanalPanels = new KanalPanels(kanalPool(), panel);
    layout->addWidget(clear, 0, Qt::AlignLeft);
    layout->addWidget(m_kanalPanels, 1);

    m_otoLogDock = new QDockWidget(GetLangResText(201), this);
    m_otoLogDock->setObjectName(QStringLiteral("dxdckpnlOtoLog"));
    m_otoLogDock->setWidget(panel);
    addDockWidget(Qt::BottomDockWidgetArea, m_otoLogDock);
    // A session starting shows the panel of the channels where its site is
    // shown; over another tab's panels it would squeeze them at each reading.
    connect(&kanalPool(), &KanalPool::sessionStarting, m_otoLogDock, [this] {
        if (tabLayout(activeTab()).shows(DockSite::Oto))
            m_otoLogDock->show();
    });
}

void TfMain::buildMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("dxrbn1ApplicationMenu"));
    m_ribbon->applicationButton()->setMenu(menu);
    QAction *about = menu->addAction(GetLangResText(169));
    connect(about, &QAction::triggered, this, &TfMain::dxBarBtnHakClick);
    m_acKanalFrameToggle = menu->addAction(GetLangResText(237));
    m_acKanalFrameToggle->setObjectName(QStringLiteral("acKanalFrameToggle"));
    m_acKanalFrameToggle->setToolTip(GetLangResText(456));
    // The check mark shows the mode the pool is in (frame mode at start).
    m_acKanalFrameToggle->setCheckable(true);
    // Set before the connection is made, and triggered, unlike toggled, is not emitted by
    // setChecked, so showing the current mode does not ask the pool to change it.
    m_acKanalFrameToggle->setChecked(kanalPool().useKanalFrame());
    connect(m_acKanalFrameToggle, &QAction::triggered, this, &TfMain::acKanalFrameToggleExecute);
    menu->addSeparator();
    QAction *close = menu->addAction(GetLangResText(190));
    close->setObjectName(QStringLiteral("acKapat"));
    close->setToolTip(GetLangResText(190));
    connect(close, &QAction::triggered, this, &TfMain::FormCloseQuery);
    QAction *exit = menu->addAction(langPick(QString::fromUtf8("Çıkış"), QStringLiteral("Exit"), QStringLiteral("Beenden")));
    exit->setObjectName(QStringLiteral("Cikis"));
    connect(exit, &QAction::triggered, this, &TfMain::CikisClick);

    // The reading tab's own bar: the program's settings of this run.
    QToolBar *bar = m_ribbon->addGroup(static_cast<int>(RibbonTab::Oku), "BarManagerAyar", GetLangResText(177));
    // The same action object sits in the menu and on the bar, so both show one check mark and run
    // one handler; the exit button beside it is an action of its own and needs its own connection.
    bar->addAction(m_acKanalFrameToggle);
    QAction *exitButton = bar->addAction(GetLangResText(190));
    exitButton->setObjectName(QStringLiteral("dxBarBtnBarButtonExit"));
    connect(exitButton, &QAction::triggered, this, &TfMain::FormCloseQuery);
}

// Callable only between buildReadingEngine and the reset in the destructor, as the engine pointer
// is used unchecked. After shutDown the engine still exists, so the pool can still be reached.
KanalPool &TfMain::kanalPool() const
{
    return m_readingEngine->pool();
}

int TfMain::GetKanalPoolSize() const
{
    return kanalPool().GetKanalPoolSize();
}

IKanalChannel *TfMain::GetOrCreateKanal(const QString &Key)
{
    return kanalPool().GetOrCreateKanal(Key);
}

void TfMain::DispatchKanalIs(const QString &KanalKey, std::vector<PSayacNokta> Items)
{
    // An engine that has been shut down takes no work: the whole bundle is dropped, not kept for
    // later. Three meters for one key give a single log line with the key and the number 3.
    if (m_readingEngine->isShutDown()) {
        AddOtoLog(QStringLiteral("HATA [Kanal]: program kapaniyor, %1 icin %2 is alinmadi.")
                      .arg(KanalKey)
                      .arg(Items.size()));
        return;
    }
    kanalPool().DispatchKanalIs(KanalKey, std::move(Items));
}

void TfMain::ProcessBekleyenIsler()
{
    kanalPool().ProcessBekleyenIsler();
}

void TfMain::StartKanal(IKanalChannel *Channel)
{
    kanalPool().StartKanal(Channel);
}

void TfMain::acKanalFrameToggleExecute()
{
    // Qt flips a checkable action before it emits triggered, so isChecked() is already the mode
    // asked for: a click with the mark on passes false.
    kanalPool().acKanalFrameToggleExecute(m_acKanalFrameToggle->isChecked());
}

void TfMain::btnOtoLogTemizleClick()
{
    m_logHub->clearOtoLog();
    kanalPool().clearChannelLogs();
}

void TfMain::HandleKanalLog(IKanalChannel *Sender, const QString &msg)
{
    m_readingEngine->readDone().HandleKanalLog(Sender, msg);
}

void TfMain::HandleKanalReadDone(IKanalChannel *Sender, const TSayacKontekst &Ctx, const QString &MemoText,
                                 bool OkumaOK, const QString &Sonuc)
{
    m_readingEngine->readDone().HandleKanalReadDone(Sender, Ctx, MemoText, OkumaOK, Sonuc);
}

void TfMain::HandleKanalSessionDone(IKanalChannel *Sender)
{
    m_readingEngine->readDone().HandleKanalSessionDone(Sender);
}

// Runs when the pool reports an active run. Disabling the language drop-down keeps a restart from
// being chosen in the middle of it, and m_manualControlsOn records the state even when there is no
// manual bar yet to apply it to.
void TfMain::actoolbaroff()
{
    m_manualControlsOn = false;
    m_dxbrdil->setEnabled(false);
    m_dxBarBtnHak->setEnabled(false);
    if (m_manualBar)
        m_manualBar->applyControls(m_manualPresenter->controlsState(false));
}

void TfMain::actoolbaron()
{
    m_manualControlsOn = true;
    m_dxbrdil->setEnabled(true);
    m_dxBarBtnHak->setEnabled(true);
    if (m_manualBar)
        m_manualBar->applyControls(m_manualPresenter->controlsState(true));
}

// Stops the engine without destroying it, so the window's forwarding methods still have an object
// to ask; from then on DispatchKanalIs refuses work. The pointer test covers a call made before
// the engine is built or after it is reset.
void TfMain::shutDownReadings()
{
    if (m_readingEngine)
        m_readingEngine->shutDown();
}

