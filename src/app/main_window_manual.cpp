// The manual reading bar of the main window: the classic engine, the bar's
// presenter and its editors in the "Okuma" and "Kontaklar" tabs.
#include "app/main_window.h"

#include "app/manual/manual_reading_bar.h"
#include "app/manual/manual_reading_presenter.h"
#include "app/meters/meter_list_model.h"
#include "app/meters/meter_list_view.h"
#include "app/reading_engine.h"
#include "app/ribbon_tabs.h"
#include "app/auto_runs.h"
#include "comm/classic/klasik_engine.h"
#include "db/tf_dm.h"
#include "platform/shared_folders.h"
#include "readings/klasik_readout_store.h"
#include "readings/read_done_controller.h"
#include "util/lang_res.h"
#include "util/log_hub.h"

#include <QDir>

#include <stdexcept>

void TfMain::buildManualBar()
{
    m_klasikEngine = new KlasikEngine(this);
    m_klasikEngine->setLanguage(dLocal);
    LogHub *hub = m_logHub;
    connect(m_klasikEngine, &KlasikEngine::otoLog, this, [this](const QString &line) { AddOtoLog(line); });
    // The communication log of the classic engine goes to the main log too.
    connect(m_klasikEngine, &KlasikEngine::commLog, this, [hub](const QString &line) { hub->AddOtoLogLine(line, 1); });

    ManualReadingPresenter::Services services;
    services.engine = m_klasikEngine;
    services.senaryoAktif = [this] { return m_autoRuns && m_autoRuns->SenaryoAktifMi(); };
    services.otoGrupAktif = [this] { return m_autoRuns && m_autoRuns->OtoGrupAktifMi(); };
    services.selectedMeter = [this]() -> std::optional<KlasikMeterRow> {
        if (!m_meterView || !m_meterModel)
            return std::nullopt;
        const int row = m_meterView->currentModelRow();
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
    services.ensureDataFolder = [] { QDir().mkpath(productFolder() + QStringLiteral("/VLOKData")); };
    m_manualPresenter = new ManualReadingPresenter(services, this);
    m_manualBar = new ManualReadingBar(*m_ribbon, static_cast<int>(RibbonTab::Oku), static_cast<int>(RibbonTab::Kontak),
                                       *m_manualPresenter, this);
    connect(&m_readingEngine->readDone(), &ReadDoneController::kontakStateRead, m_manualPresenter,
            &ManualReadingPresenter::setKontakChoice);

    m_klasikEngine->setReadoutHandler([this](const KlasikEngine::Readout &readout) {
        if (!fDm)
            throw std::runtime_error("veri modülü yok");
        KlasikReadoutStore store(fDm->conQDB1(), m_readingEngine->readDone());
        store.setExcelGoster([this] { return m_manualBar && m_manualBar->gosterChecked(); });
        store.store(readout);
    });
}
