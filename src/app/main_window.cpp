#include "app/main_window.h"

#include "app/language_restart.h"
#include "app/log_panel_visibility.h"
#include "app/main_readings_host.h"
#include "app/reading_engine.h"
#include "app/ui/about_box.h"
#include "app/ui/kanal_panels.h"
#include "app/ui/language_combo.h"
#include "app/ui/log_panels.h"
#include "app/ui/oto_log_menu.h"
#include "db/tf_dm.h"
#include "platform/registry_settings.h"
#include "util/file_version.h"
#include "util/lang_res.h"
#include "readings/read_done_controller.h"
#include "util/log_hub.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

TfMain::TfMain(QWidget *parent)
    : QMainWindow(parent)
    , m_logHub(new LogHub(this))
    , m_languageRestart(new LanguageRestart(this))
{
    setObjectName(QStringLiteral("fMain"));
    setWindowTitle(QStringLiteral("Vemra-Lok v.") + GetFileVersionText(QCoreApplication::applicationFilePath()));
    resize(1280, 800);

    // The language of this run, before any caption is looked up.
    // A stored index outside the drop-down's items selects Turkish.
    const MainBarSettings settings = readMainBarSettings();
    dLocal = (settings.dil >= 0 && settings.dil <= 2) ? settings.dil : 0;
    SetLangResDil(dLocal);
    buildLanguageBar();
    m_dxbrdil->setCurrentIndex(dLocal);

    LogLevel.store(readLogLevel());
    m_logHub->setShowDebugLogs(readDebugLogs());
    m_logHub->makeProcessHub();
    InitOtoLog();
    buildLogDocks();
    UpdateLogPanelVisibility();
    buildReadingEngine();
    buildKanalDock();
    buildMenu();
}

TfMain::~TfMain()
{
    // Whatever ended the program, the queued writes finish before the data
    // module goes; completions arriving afterwards do nothing, and the
    // channels stop before the panels that show them.
    shutDownReadings();
    m_readingsHost->setClosing();
    m_readingEngine.reset();
    // The panels go with the window; no batch may reach them afterwards, and
    // the drop-down closing during the teardown restarts nothing.
    m_logHub->setSink(nullptr);
    m_dxbrdil->disconnect(this);
}

void TfMain::InitOtoLog()
{
    m_logPanels = std::make_unique<LogPanels>(this);
    m_logHub->setSink(m_logPanels.get());
    m_logHub->resetMemo(LogMemo::OtoStatus, {otoLogPlaceholder()});
    m_logHub->resetMemo(LogMemo::WebStatus, {GetLangResText(214)});
    m_logHub->resetMemo(LogMemo::DocStatus, {QString::fromUtf8("Doc log hazır.")});
    m_logHub->resetMemo(LogMemo::SmsStatus, {QString::fromUtf8("SMS log hazır.")});

    QPlainTextEdit *oto = m_logPanels->memo(LogMemo::OtoStatus);
    m_otoLogMenu = new OtoLogMenu(*m_logHub, oto);
    oto->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(oto, &QWidget::customContextMenuRequested, m_otoLogMenu,
            [this, oto](const QPoint &pos) { m_otoLogMenu->popup(oto->mapToGlobal(pos)); });
    connect(m_otoLogMenu, &OtoLogMenu::clearRequested, m_logHub, &LogHub::clearOtoLog);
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
    const DockSpec specs[] = {
        {LogMemo::OtoStatus, "dxdckpmlSysLog", GetLangResText(187), Qt::BottomDockWidgetArea},
        {LogMemo::WebStatus, "dxdckpnlWeb", GetLangResText(208), Qt::RightDockWidgetArea},
        {LogMemo::DocStatus, "dxdckpnlDocLog", QStringLiteral("E-posta / Doc Log"), Qt::RightDockWidgetArea},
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
    auto *bar = addToolBar(GetLangResText(180));
    bar->setObjectName(QStringLiteral("BarManagerDil"));
    m_dxbrdil = new LanguageCombo(bar);
    bar->addWidget(m_dxbrdil);
    connect(m_dxbrdil, &LanguageCombo::closedUp, this, &TfMain::dxbrdilCloseUp);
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

void TfMain::PostActionLogToUi(const QString &Tag, const QString &Msg)
{
    ::PostActionLogToUi(Tag, Msg);
}

void TfMain::UpdateLogPanelVisibility()
{
    const LogPanelVisibility visibility = logPanelVisibility();
    logDock(LogMemo::DocStatus)->setVisible(visibility.doc);
    logDock(LogMemo::WebStatus)->setVisible(visibility.web);
    logDock(LogMemo::SmsStatus)->setVisible(visibility.sms);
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
    ReadingEngine::Options options = ReadingEngine::Options::fromSettings();
    LogHub *hub = m_logHub;
    options.logLine = [hub](const QString &line, int level) { hub->AddOtoLogLine(line, level); };
    // The writers store into the data module's database, from a copy of its
    // connection parameters.
    if (fDm)
        options.database = fDm->conQDB1().params();
    m_readingEngine = std::make_unique<ReadingEngine>(*m_readingsHost, *m_readingsHost, std::move(options));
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
    // A session starting shows the panel of the channels.
    connect(&kanalPool(), &KanalPool::sessionStarting, m_otoLogDock, [this] { m_otoLogDock->show(); });
}

void TfMain::buildMenu()
{
    QMenu *menu = menuBar()->addMenu(QStringLiteral("Vemra-Lok"));
    m_acKanalFrameToggle = menu->addAction(GetLangResText(237));
    m_acKanalFrameToggle->setObjectName(QStringLiteral("acKanalFrameToggle"));
    m_acKanalFrameToggle->setToolTip(GetLangResText(456));
    // Unchecked at start while frame mode is on: the first execution turns
    // the check mark on and keeps frame mode on.
    m_acKanalFrameToggle->setCheckable(true);
    connect(m_acKanalFrameToggle, &QAction::triggered, this, &TfMain::acKanalFrameToggleExecute);
    menu->addSeparator();
    QAction *exit = menu->addAction(QString::fromUtf8("Çıkış"));
    exit->setObjectName(QStringLiteral("Cikis"));
    connect(exit, &QAction::triggered, this, &TfMain::CikisClick);
}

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

void TfMain::actoolbaroff()
{
    m_dxbrdil->setEnabled(false);
    m_dxBarBtnHak->setEnabled(false);
}

void TfMain::actoolbaron()
{
    m_dxbrdil->setEnabled(true);
    m_dxBarBtnHak->setEnabled(true);
}

void TfMain::shutDownReadings()
{
    if (m_readingEngine)
        m_readingEngine->shutDown();
}

void TfMain::CikisClick()
{
    shutDownReadings();
    QCoreApplication::quit();
}

void TfMain::closeEvent(QCloseEvent *event)
{
    shutDownReadings();
    event->accept();
}
