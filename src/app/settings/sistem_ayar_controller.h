#pragma once

#include "app/settings/mail_settings.h"
#include "delivery/web/web_settings.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class LogHub;
class RecentReadingsPoster;
class WorkerThreads;

// The delivery settings of the main window's System tab: "Mail.ini" to the
// panel and back, and the ribbon buttons that act on these settings ("Web
// Başla", "Veri Gönder", "Eposta Sunucu"). The panel is a thin view over it.
// Window thread only; the connection test runs on a worker thread that the
// controller holds and joins.
class SistemAyarController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SistemAyarController)

public:
    // Runs the connection test; by default a TKivoWebClient's TestConnection.
    using ConnectionTest = std::function<TWebSyncResult(const TWebSettings &)>;
    // Opens a file with the desktop's handler.
    using FileOpener = std::function<void(const QString &path)>;

    // `mailIniPath` empty: the file of the product folder (mailIniWritePath).
    explicit SistemAyarController(LogHub &log, QString mailIniPath = QString(), QObject *parent = nullptr);
    ~SistemAyarController() override;

    const QString &mailIniPath() const { return m_path; }
    const MailSettings &settings() const { return m_settings; }
    bool isLoading() const { return m_loading; }

    void setConnectionTest(ConnectionTest test) { m_connectionTest = std::move(test); }
    // A TKivoWebClient with these settings, and its TestConnection.
    static TWebSyncResult defaultConnectionTest(const TWebSettings &settings);
    void setFileOpener(FileOpener opener) { m_openFile = std::move(opener); }
    // The poster of recent readings (delivery layer); none: "Veri Gönder"
    // says that nothing could be sent.
    void setRecentReadingsPoster(RecentReadingsPoster *poster) { m_poster = poster; }

    // The file to the settings (defaults written first). A file that cannot
    // be read or written is logged, and the settings keep their defaults.
    void LoadSistemAyar();
    // The settings the panel now shows, to the file (not while loading).
    // Returns false, with a log line naming the file, when it cannot be written.
    bool SaveSistemAyar(const MailSettings &settings);
    // The log line of the last save that failed; empty after one that did not.
    const QString &lastSaveFailure() const { return m_lastSaveFailure; }

    // The five SMTP edits (server, port, user, password, type) take input
    // only while e-mail is switched on; their values are kept either way.
    static bool smtpEditsEnabled(const MailSettings &settings) { return settings.emailEtkin; }

    // "Web Başla": saves, then tests the connection to the URL of the panel
    // on a worker thread; the result line reaches the web log on the window
    // thread. An empty URL is logged without a request.
    void dxBarBtnWebBaglanClick(const MailSettings &settings);
    // "Veri Gönder": saves, then asks the poster to send the recent
    // readings; with web posting off, logs that nothing was queued.
    void dxBarBtnWebVeriGonderClick(const MailSettings &settings);
    // "Eposta Sunucu" / "SMSSunucu": saves, ensures the defaults, opens the
    // file and replaces the web log with a line naming it.
    void dxBarBtnEpostaSunucuClick(const MailSettings &settings);

    // Waits for a running connection test (leaving the program; tests).
    void waitForWorkers();

Q_SIGNALS:
    // The settings were (re)loaded from the file.
    void loaded();
    // A connection test was answered (after its line was logged).
    void connectionTested(bool success);
    // The log panels' visibility may have changed (after a save).
    void saved();

private:
    void webLine(const QString &text);

    LogHub &m_log;
    QString m_path;
    MailSettings m_settings;
    QString m_lastSaveFailure;
    bool m_loading = false;
    ConnectionTest m_connectionTest;
    FileOpener m_openFile;
    RecentReadingsPoster *m_poster = nullptr;
    std::unique_ptr<WorkerThreads> m_workers;
};
