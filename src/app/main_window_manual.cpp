// The manual reading bar of the main window: the classic engine, the bar's
// presenter and its editors in the "Okuma" and "Kontaklar" tabs, and the
// communication panel the engine writes to.
#include "app/main_window.h"

#include "app/manual/connection_bars.h"
#include "app/manual/klasik_comm_panel.h"
#include "app/manual/manual_reading_bar.h"
#include "app/manual/manual_reading_presenter.h"
#include "app/meters/meter_list_model.h"
#include "app/meters/meter_list_view.h"
#include "app/reading_engine.h"
#include "app/ribbon_tabs.h"
#include "app/auto_runs.h"
#include "comm/classic/klasik_engine.h"
#include "comm/serial_port_list.h"
#include "db/tf_dm.h"
#include "platform/registry.h"
#include "platform/shared_folders.h"
#include "platform/station_folders.h"
#include "readings/klasik_readout_store.h"
#include "readings/read_done_controller.h"
#include "util/lang_res.h"
#include "util/log_lines.h"

#include <QDockWidget>

#include <stdexcept>

// Sets up the classic engine and what hangs on it, in dependency order: the communication panel
// connects to the engine, the presenter gets the engine in its services, and the bar is built on
// the presenter. The presenter's callbacks look up the runs and the selected meter when called,
// not when they are set here. Readouts go from the engine to a store on the data module's
// connection, while log, light and memo signals go to the panel. The ribbon, the stored bar
// settings and the reading engine have to be ready first.
void TfMain::buildManualBar()
{
    m_klasikEngine = new KlasikEngine(this);
    m_klasikEngine->setLanguage(dLocal);
    connect(m_klasikEngine, &KlasikEngine::otoLog, this, [this](const QString &line) { AddOtoLog(line); });
    buildCommPanel();

    ManualReadingPresenter::Services services;
    services.engine = m_klasikEngine;
    services.senaryoAktif = [this] { return m_autoRuns && m_autoRuns->SenaryoAktifMi(); };
    services.otoGrupAktif = [this] { return m_autoRuns && m_autoRuns->OtoGrupAktifMi(); };
    services.selectedMeter = [this]() -> std::optional<KlasikMeterRow> {
        if (!m_meterView || !m_meterModel)
            return std::nullopt;
        const int row = m_meterView->currentModelRow();
        // Row -1 means no current row, and the upper bound catches a row past the model's end:
        // with 5 meters only 0 to 4 pass.
        if (row < 0 || row >= m_meterModel->rowCount())
            return std::nullopt;
        const MeterRow &m = m_meterModel->meter(row);
        KlasikMeterRow k;
        k.Pws = m.Pws;
        k.SerialNumber = m.SerialNumber;
        k.MeterCode = m.MeterCode;
        k.Id = std::int32_t(m.Id);
        k.Mult = m.Mult;
        k.ComType = m.ComType;
        k.Clist = m.Clist;
        k.EndBaud = m.EndBaud;
        k.TcpIpNo = m.TcpIpNo;
        k.TcpPortNo = m.TcpPortNo;
        return k;
    };
    services.log = [this](const QString &line) { AddOtoLog(line); };
    services.ensureDataFolder = [] { makeStationFolder(dataFolder()); };
    services.storedSpeed = [] { return ReadRegString(kRegistryKey, QStringLiteral("Hiz")); };
    services.comPorts = [] { return SerialPortList::comPortNames(); };
    m_manualPresenter = new ManualReadingPresenter(services, this);
    // The stored settings and the port list go in before the bar is built on the presenter.
    m_manualPresenter->applySettings(m_mainBar);
    FillComPortList();
    m_manualBar = new ManualReadingBar(*m_ribbon, static_cast<int>(RibbonTab::Oku), static_cast<int>(RibbonTab::Kontak),
                                       *m_manualPresenter, this);
    // The output kind and the reading list as stored, then the connection
    // comes from the meter rows: the connection bars are hidden.
    m_manualPresenter->cxbrdtm2PropertiesCloseUp(m_manualPresenter->cikis());
    // Like the call before it, this hands the presenter its own current value, so the effects of a
    // choice also run for the stored one.
    m_manualPresenter->setOkumaListesi(m_manualPresenter->okumaListesi());
    m_manualPresenter->pactool99(true);
    // Connected after the calls above, so a controlsEnabled signal sent during them does not
    // switch the window's tool bars.
    connect(m_manualPresenter, &ManualReadingPresenter::controlsEnabled, this, [this](bool enabled) {
        if (enabled)
            actoolbaron();
        else
            actoolbaroff();
    });
    connect(&m_manualBar->connectionBars(), &ConnectionBars::captionRequested, this, &QWidget::setWindowTitle);
    connect(&m_readingEngine->readDone(), &ReadDoneController::kontakStateRead, m_manualPresenter,
            &ManualReadingPresenter::setKontakChoice);

    m_klasikEngine->setReadoutHandler([this](const KlasikEngine::Readout &readout) {
        if (!fDm)
            throw std::runtime_error("veri modülü yok");
        // The store lives for one readout, and its callback must be set before store() runs. A
        // missing data module throws before this point, so nothing is stored then.
        KlasikReadoutStore store(fDm->conQDB1(), m_readingEngine->readDone());
        store.setExcelGoster([this] { return m_manualPresenter->goster(); });
        store.store(readout);
    });
}

// Needs m_klasikEngine, because the connections at the end hang on it.
void TfMain::buildCommPanel()
{
    m_commPanel = new KlasikCommPanel(this);
    auto *dock = new QDockWidget(GetLangResText(160), this);
    dock->setObjectName(QStringLiteral("dxdckpnlHaber"));
    dock->setWidget(m_commPanel);
    addDockWidget(Qt::BottomDockWidgetArea, dock);
    m_siteDocks.append({dock, DockSite::Host});
    // The panels below the meter list share the width (a saved layout, when
    // there is one, is applied later and wins).
    QList<QDockWidget *> below;
    for (const char *name : {"dxdckpnlSVeri", "dxdckpnlShell"}) {
        // Either panel may be missing (the raw data one is built only with a meter view) or may
        // sit in another area, so only docks found at the bottom share the width.
        if (auto *other = findChild<QDockWidget *>(QLatin1String(name)); other && dockWidgetArea(other) == Qt::BottomDockWidgetArea)
            below.append(other);
    }
    below.append(dock);
    // Parentheses make a list of below.size() ones, while braces would make a two-element list.
    // Three docks give {1, 1, 1}, a third of the width each.
    resizeDocks(below, QList<int>(below.size(), 1), Qt::Horizontal);
    KlasikEngine *engine = m_klasikEngine;
    connect(engine, &KlasikEngine::commLog, m_commPanel, &KlasikCommPanel::appendLog);
    // What the engine tells the main log about the reading (a cut connection,
    // the entries left unread) shows where the reading was started as well.
    connect(engine, &KlasikEngine::otoLog, m_commPanel,
            [this](const QString &line) { m_commPanel->appendLog(stampLogLineNow(line)); });
    connect(engine, &KlasikEngine::lightsChanged, m_commPanel, &KlasikCommPanel::setLights);
    connect(engine, &KlasikEngine::memoCleared, m_commPanel, &KlasikCommPanel::clearMemo);
    // The light blinks once per appended piece of text, so the blink follows the data.
    connect(engine, &KlasikEngine::memoAppended, m_commPanel, [this](const QString &text) {
        m_commPanel->appendMemo(text);
        m_commPanel->blinkReceive();
    });
}

void TfMain::FillComPortList()
{
    m_manualPresenter->FillComPortList();
}
