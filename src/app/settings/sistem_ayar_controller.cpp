/*
 * Carries the delivery settings between the panel and the ini file and runs the ribbon actions
 * that depend on them. Each button handler saves first and then goes on whether or not the save
 * worked, using the settings it was given, the poster or the file path. Only the connection test
 * leaves the window thread: the worker gets copies of what it needs and returns its result line
 * through a queued call. File errors end as log lines here and do not reach the panel as
 * exceptions.
 */
#include "app/settings/sistem_ayar_controller.h"

#include "app/worker_threads.h"
#include "delivery/web/kivo_web_client.h"
#include "platform/mail_ini.h"
#include "platform/web_switch.h"
#include "readings/read_run_hooks.h"
#include "util/lang_res.h"
#include "util/log_hub.h"
#include "util/log_lines.h"

#include <QDesktopServices>
#include <QUrl>

#include <exception>

namespace {

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

SistemAyarController::SistemAyarController(LogHub &log, QString mailIniPath, QObject *parent)
    : QObject(parent)
    , m_log(log)
    , m_path(mailIniPath.isEmpty() ? mailIniWritePath() : std::move(mailIniPath))
    , m_connectionTest(&SistemAyarController::defaultConnectionTest)
    , m_openFile([](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); })
    , m_workers(std::make_unique<WorkerThreads>())
{
}

TWebSyncResult SistemAyarController::defaultConnectionTest(const TWebSettings &settings)
{
    TKivoWebClient client(settings);
    return client.TestConnection();
}

// Joins while the object is still whole, so a running test never posts to a destroyed receiver; a
// result still queued by then is dropped by Qt together with the object.
SistemAyarController::~SistemAyarController()
{
    waitForWorkers();
}

void SistemAyarController::waitForWorkers()
{
    m_workers->joinAll();
}

void SistemAyarController::webLine(const QString &text)
{
    m_log.QueueMemoLine(LogMemo::WebStatus, QStringLiteral("[%1] %2").arg(nowLogTimeText(), text));
}

void SistemAyarController::LoadSistemAyar()
{
    // Stays set while loaded() is emitted: directly connected slots fill the panel's controls, and
    // a save that this triggers must not write a half-filled panel back to the file.
    m_loading = true;
    try {
        // If this throws, the assignment does not happen: m_settings keeps its former values, and
        // loaded() still shows them.
        m_settings = loadMailSettings(m_path);
    } catch (const std::exception &error) {
        m_log.AddOtoLog(QStringLiteral("HATA [Mail.ini]: ayarlar okunamadi: ") + errorText(error));
    }
    Q_EMIT loaded();
    m_loading = false;
}

bool SistemAyarController::SaveSistemAyar(const MailSettings &settings)
{
    // A skipped save counts as success, so the caller reports no failure.
    if (m_loading)
        return true;
    // Taken over before the write, so settings() returns the panel's values even when the file
    // could not be written.
    m_settings = settings;
    m_lastSaveFailure.clear();
    try {
        saveMailSettings(m_path, settings);
    } catch (const std::exception &error) {
        m_lastSaveFailure = QStringLiteral("HATA [Mail.ini]: ayarlar kaydedilemedi: ") + errorText(error);
        m_log.AddOtoLog(m_lastSaveFailure);
        return false;
    }
    Q_EMIT saved();
    return true;
}

void SistemAyarController::dxBarBtnWebBaglanClick(const MailSettings &settings)
{
    SaveSistemAyar(settings);
    TWebSettings web = TWebSettings::Default();
    web.ServerUrl = settings.webServerUrl.trimmed();
    web.ApiKey = settings.webApiKey.trimmed();
    if (web.ServerUrl.isEmpty()) {
        webLine(GetLangResText(214) + QStringLiteral(" (WebServerUrl boş)"));
        return;
    }
    // The texts are looked up now: the worker touches no control and no table.
    const QString connected = GetLangResText(213);
    const QString notConnected = GetLangResText(214);
    QPointer<SistemAyarController> self(this);
    // A copy, so setConnectionTest can replace the member while a test runs. An empty function
    // throws std::bad_function_call when called, which the worker turns into a failed result.
    ConnectionTest test = m_connectionTest;
    m_workers->run([self, test, web, connected, notConnected]() {
        TWebSyncResult result;
        try {
            result = test(web);
        } catch (const std::exception &error) {
            result = {false, 0, errorText(error)};
        } catch (...) {
            result = {false, 0, QStringLiteral("unknown error")};
        }
        const QString line = QStringLiteral("%1 | URL=%2 | HTTP=%3 | %4")
                                 .arg(result.Success ? connected : notConnected, web.ServerUrl)
                                 .arg(result.HttpCode)
                                 .arg(result.Message);
        QMetaObject::invokeMethod(
            self.data(),
            [self, line, ok = result.Success]() {
                if (!self)
                    return;
                self->webLine(line);
                Q_EMIT self->connectionTested(ok);
            },
            Qt::QueuedConnection);
    });
}

void SistemAyarController::dxBarBtnWebVeriGonderClick(const MailSettings &settings)
{
    SaveSistemAyar(settings);
    // Filled only to learn whether the web settings are usable; the poster is not given them.
    TWebSettings web;
    if (!IsWebEnabled() || !LoadWebSettingsFromMailIni(web)) {
        webLine(QString::fromUtf8("Web gönderimi kapalı ya da adres/anahtar eksik: hiçbir okuma kuyruğa alınmadı."));
        return;
    }
    if (!m_poster) {
        webLine(QString::fromUtf8("Son okumalar gönderilemedi: okuma gönderici kurulu değil."));
        return;
    }
    // Returns without waiting for the sending, so the line below tells of the request and not of
    // its outcome.
    m_poster->PostRecentReadingsAsync();
    webLine(QString::fromUtf8("Son okumalar web kuyruğuna gönderildi."));
}

void SistemAyarController::dxBarBtnEpostaSunucuClick(const MailSettings &settings)
{
    SaveSistemAyar(settings);
    try {
        // Saving has normally done this already; it matters when the save was skipped during
        // loading or failed. A failure here is logged, and the file is still handed to the opener.
        EnsureMailIniDefaults(m_path);
    } catch (const std::exception &error) {
        m_log.AddOtoLog(QStringLiteral("HATA [Mail.ini]: ") + errorText(error));
    }
    if (m_openFile)
        m_openFile(m_path);
    m_log.resetMemo(LogMemo::WebStatus,
                    {QString::fromUtf8("Eposta/SMS sunucu ayar dosyası açıldı: ") + m_path});
}
