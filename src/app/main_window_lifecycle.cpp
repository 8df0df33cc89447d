// The life of the main window: the first show, the close request and the
// tray, the start-at-opening options, the start-up web check and leaving
// the program in order.
#include "app/main_window.h"

#include "app/auto_runs.h"
#include "app/automatic_runs.h"
#include "app/language_restart.h"
#include "app/main_readings_host.h"
#include "app/meters/legacy_meter_import.h"
#include "app/meters/meter_list_controller.h"
#include "app/reading_engine.h"
#include "app/settings/sistem_ayar_controller.h"
#include "app/settings/sistem_ayar_panel.h"
#include "app/startup_web_check.h"
#include "app/ui/auto_run_docks.h"
#include "app/ui/tab_dock_layouts.h"
#include "app/worker_threads.h"
#include "comm/classic/klasik_engine.h"
#include "comm/kanal_pool.h"
#include "db/tf_dm.h"
#include "app/manual/manual_reading_presenter.h"
#include "platform/registry.h"
#include "platform/shared_folders.h"
#include "platform/web_switch.h"
#include "readings/read_run_hooks.h"
#include "util/log_hub.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QShowEvent>
#include <QSystemTrayIcon>

#include <cstdio>
#include <exception>

void TfMain::setAutoReadingRuns(AutoReadingRuns *runs)
{
    m_autoRuns = runs;
    if (m_meterController)
        m_meterController->setAutoReadingRuns(runs);
    updateRunButtons();
}

void TfMain::buildAutomaticRuns(WallClock runClock)
{
    if (!m_dm)
        return;
    AutomaticRuns::Services services;
    services.useKanalFrame = [this] { return kanalPool().useKanalFrame(); };
    services.classicPortOpen = [this] { return m_klasikEngine && m_klasikEngine->isPortOpen(); };
    services.dispatch = [this](const QString &key, std::vector<PSayacNokta> items) {
        DispatchKanalIs(key, std::move(items));
    };
    services.log = [this](const QString &message) { AddOtoLog(message); };
    services.appendLines = [this](const QStringList &lines) {
        for (const QString &line : lines)
            QueueMemoLine(LogMemo::OtoStatus, line);
    };
    services.refreshGroupList = [this] { m_readingsHost->RefreshOtoGrupList(); };
    services.updateButtons = [this] { updateRunButtons(); };
    services.message = [this](GroupRunHost::MessageKind kind, const QString &text, const QString &caption) {
        const QMessageBox::Icon icon = kind == GroupRunHost::MessageKind::Error     ? QMessageBox::Critical
                                       : kind == GroupRunHost::MessageKind::Warning ? QMessageBox::Warning
                                                                                     : QMessageBox::Information;
        auto *box = new QMessageBox(icon, caption, text, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
        box->open(); // does not hold the caller
    };
    services.cronText = [this] { return m_cxbredtCronExpr->text(); };
    services.activeKanalCount = [this] { return kanalPool().activeKanalCount(); };
    services.waitingBundleCount = [this] { return kanalPool().waitingBundleCount(); };
    services.refreshScenarioList = [this] {
        if (m_autoRunDocks)
            m_autoRunDocks->refreshScenarios();
    };
    services.postRecentReadings = [this] {
        if (m_recentReadingsPoster)
            m_recentReadingsPoster->PostRecentReadingsAsync();
    };
    services.stopRecentReadingsPoster = [this] {
        if (m_readingEngine)
            m_readingEngine->stopWebPoster();
    };
    services.meterListChanged = [this] {
        if (m_meterController)
            m_meterController->refresh();
    };
    m_ownRuns = std::make_unique<AutomaticRuns>(std::move(services), &m_dm->conQDB1(), std::move(runClock));
    m_autoRunDocks = std::make_unique<AutoRunDocks>(*this, *m_ownRuns, &m_dm->conQDB1(),
                                                    AutoRunDocks::Hooks{[this](const QString &line) { AddOtoLog(line); },
                                                                        [this] { updateRunButtons(); }});
    connect(m_readingsHost.get(), &MainReadingsHost::otoGrupListRefreshRequested, this,
            [this] { m_autoRunDocks->refreshGroups(); });
    // The scenario panel belongs to the scenario site; the group panel shows
    // on the automatic-reading tab only (applyTabLayout).
    m_siteDocks.append({m_autoRunDocks->scenarioDock(), DockSite::Senaryo});
    applyTabLayout(activeTab());
    setAutoReadingRuns(m_ownRuns.get());
}

void TfMain::setRecentReadingsPoster(RecentReadingsPoster *poster)
{
    m_recentReadingsPoster = poster;
    m_sistemAyar->setRecentReadingsPoster(poster);
}

MainBarSettings TfMain::currentMainBarSettings() const
{
    MainBarSettings settings = m_mainBar;
    if (m_manualPresenter)
        m_manualPresenter->storeSettings(settings);
    // Leaving for a restart keeps the language the new process starts in.
    settings.dil = m_languageRestart->restarting() ? m_languageRestart->chosenLanguage() : dLocal;
    settings.otoAcilisBaslat = m_chkOtoAcilisBaslat->isChecked();
    settings.senAcilisBaslat = m_chkSenAcilisBaslat->isChecked();
    return settings;
}

void TfMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    // A layout put back before the window had its size would have its
    // docks shared out again when the size comes.
    if (m_showCount == 0)
        restoreShownTabLayout();
    FormShow();
}

void TfMain::FormShow()
{
    ++m_showCount;
    if (m_showCount > 1) {
        // Back from the tray: the views are refreshed; the groups and
        // scenarios keep running as they are.
        if (m_autoRuns) {
            m_autoRuns->RefreshOtoGrupList();
            m_autoRuns->RefreshSenaryoList();
        }
        return;
    }
    if (m_autoRuns) {
        try {
            m_autoRuns->startAtFirstShow(m_chkOtoAcilisBaslat->isChecked(), m_chkSenAcilisBaslat->isChecked());
        } catch (const std::exception &error) {
            AddOtoLog(QStringLiteral("HATA [Otomatik okuma]: acilista baslatilamadi: ") + QString::fromUtf8(error.what()));
        }
    }
    updateRunButtons();
    showFirstViews();
}

void TfMain::AcilisBaslatChange()
{
    try {
        WriteRegString(kRegistryKey, QStringLiteral("OtoAcilisBaslat"),
                       m_chkOtoAcilisBaslat->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
        WriteRegString(kRegistryKey, QStringLiteral("SenAcilisBaslat"),
                       m_chkSenAcilisBaslat->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
    } catch (const std::exception &error) {
        AddOtoLog(QStringLiteral("HATA [Ayarlar]: acilis secenekleri kaydedilemedi: ") + QString::fromUtf8(error.what()));
    }
    if (m_chkSenAcilisBaslat->isChecked() && m_autoRuns && !m_autoRuns->SenaryoAktifMi()) {
        try {
            m_autoRuns->senAcilisBaslatTicked();
        } catch (const std::exception &error) {
            AddOtoLog(QStringLiteral("HATA [Senaryo]: ") + QString::fromUtf8(error.what()));
        }
        updateRunButtons();
    }
}

void TfMain::closeEvent(QCloseEvent *event)
{
    if (m_leaving) {
        event->accept();
        return;
    }
    event->ignore();
    FormCloseQuery();
}

void TfMain::FormCloseQuery()
{
    if (m_trayAvailable()) {
        hide();
        // The icon's balloon hint has no title and no text: no balloon shows.
        m_trayIco->show();
    } else {
        // Without a tray a hidden window could not be reached again.
        showMinimized();
    }
}

void TfMain::TrayIcoDblClick()
{
    showNormal();
    raise();
    activateWindow();
    m_trayIco->hide();
    dxrbn1TabChanged(activeTab());
}

void TfMain::CikisClick()
{
    leaveProgram();
}

void TfMain::leaveProgram(std::chrono::milliseconds postActionLimit)
{
    if (m_leaving)
        return;
    // From here on a close is a leave: the event loop's end closes the
    // window (Qt closes the windows first), and it must not hide to the tray.
    m_leaving = true;
    // A language change armed just before cannot restart the program now.
    m_languageRestart->cancel();
    // No scheduled run starts from here on; running post-actions may end.
    if (m_autoRuns) {
        try {
            if (!m_autoRuns->stopForShutdown(postActionLimit))
                AddOtoLog(QStringLiteral("HATA [Cikis]: post-aksiyonlar sure icinde bitmedi."));
        } catch (const std::exception &error) {
            AddOtoLog(QStringLiteral("HATA [Cikis]: ") + QString::fromUtf8(error.what()));
        }
    }
    // The channels stop, the queued database writes finish (the reading
    // engine logs what it had to drop).
    shutDownReadings();
    if (m_meterController)
        m_meterController->waitForWorker();
    waitForWorkers();
    saveSettingsForLeaving();
    m_trayIco->hide();
    m_quit();
}

void TfMain::saveSettingsForLeaving()
{
    // The window is closing: a failure also goes where it outlives the panel.
    const auto toStderr = [](const QString &line) { std::fprintf(stderr, "%s\n", qUtf8Printable(line)); };
    if (!m_sistemAyar->SaveSistemAyar(m_sistemAyarPanel->values()))
        toStderr(m_sistemAyar->lastSaveFailure());
    try {
        writeMainBarSettings(currentMainBarSettings());
        m_tabLayouts->save(activeTab());
    } catch (const std::exception &error) {
        const QString line = QStringLiteral("HATA [Ayarlar]: kaydedilemedi: ") + QString::fromUtf8(error.what());
        AddOtoLog(line);
        toStderr(line);
    }
}

void TfMain::waitForWorkers()
{
    m_workers->joinAll();
    m_sistemAyar->waitForWorkers();
}

void TfMain::startWebCheck()
{
    if (!IsWebEnabled())
        return;
    const ConnectionParams params = m_dm ? m_dm->conQDB1().params() : ConnectionParams();
    m_workers->run([params] {
        const std::optional<TWebSyncResult> result = runStartupWebCheck(params);
        if (result)
            ::PostActionLogToUi(QStringLiteral("Web.StartupMeterCountAlignment"), result->Message);
    });
}

void TfMain::importLegacyMeters()
{
    if (!m_dm)
        return;
    const QString path = QDir(executableFolder()).filePath(QStringLiteral("Vlokme.dat"));
    if (!QFileInfo::exists(path))
        return;
    try {
        ConnectionHold hold(m_dm->conQDB1());
        TfDm *dm = m_dm;
        importLegacyMeterFile(
            path, nullptr, hold.db(), [dm](const MeterRow &row) { dm->SyncMeterAsync(meterSyncValues(row)); },
            [this](const QString &line) { AddOtoLog(line); });
    } catch (const std::exception &error) {
        AddOtoLog(QStringLiteral("HATA [Vlokme.dat]: ") + QString::fromUtf8(error.what()));
    }
}
