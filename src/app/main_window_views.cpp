// The views of stored readings on the main window: the "Veri İncele" page
// and the "Ekran" watch screen, each in the dock site of its tab, following
// the requests that the readings processing makes through the host.

#include "app/main_readings_host.h"
#include "app/main_window.h"
#include "app/reading_engine.h"
#include "db/tf_dm.h"
#include "readings/osf_export.h"
#include "readings/reading_writers.h"
#include "readings/ui/views/inspection_page.h"
#include "readings/ui/views/watch_screen_widget.h"
#include "util/lang_res.h"

#include <QDockWidget>

#include <exception>

void TfMain::buildViewDocks()
{
    if (!m_dm)
        return;
    DmConnection &connection = m_dm->conQDB1();
    MainReadingsHost *host = m_readingsHost.get();

    m_inspectionPage = new InspectionPage(connection, this);
    m_inspectionPage->setOpenFile([host](const QString &path) { host->acKlzExecute(path); });
    m_inspectionPage->setOsfSheetExporter([this, host](const OsfExportRequest &request) {
        OsfExportRequest withOpener = request;
        withOpener.open = [host](const QString &path) { host->acKlzExecute(path); };
        try {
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
    m_siteDocks.append({veri, DockSite::Veri});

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
    auto *ekran = new QDockWidget(GetLangResText(341), this);
    ekran->setObjectName(QStringLiteral("dxdckpnlEkran"));
    ekran->setWidget(m_watchScreen);
    addDockWidget(Qt::TopDockWidgetArea, ekran);
    m_siteDocks.append({ekran, DockSite::Ekran});

    InspectionPresenter &presenter = m_inspectionPage->presenter();
    connect(&presenter, &InspectionPresenter::meterShown, this, [host](int meterId) { host->setVeriMeterId(meterId); });
    connect(host, &MainReadingsHost::veriMeterShowRequested, this, [&presenter](int meterId) {
        if (meterId > 0)
            presenter.showMeter(meterId);
        else
            presenter.refresh();
    });
    connect(host, &MainReadingsHost::veriBildirimRefreshRequested, this,
            [&presenter](int meterId) { presenter.refreshNotifications(meterId); });
    connect(host, &MainReadingsHost::ekranGridRefreshRequested, m_watchScreen, &WatchScreenWidget::refresh);
}

void TfMain::showFirstViews()
{
    if (!m_inspectionPage)
        return;
    m_inspectionPage->presenter().setReady(true);
    m_inspectionPage->presenter().refresh();
}
