#include "delivery/web/web_poster.h"

#include "delivery/web/kivo_web_client.h"
#include "platform/web_switch.h"
#include "util/log_hub.h"

#include <exception>
#include <typeinfo>

namespace {

constexpr int kWindowSeconds = 300;

QString errorTypeName(const std::exception &error)
{
    if (dynamic_cast<const DbError *>(&error))
        return QStringLiteral("DbError");
    return QStringLiteral("Exception");
}

} // namespace

WebPoster::WebPoster(ConnectionParams mainDatabase, WebPostLog log)
    : m_mainDatabase(std::move(mainDatabase))
    , m_log(log ? std::move(log) : WebPostLog([](const QString &step, const QString &text) {
        PostActionLogToUi(step, text);
    }))
{
}

WebPoster::~WebPoster()
{
    m_closing = true;
    std::thread running;
    {
        const std::lock_guard lock(m_posterLock);
        running = std::move(m_thread);
    }
    if (running.joinable())
        running.join();
}

bool WebPoster::isRunning() const
{
    const std::lock_guard lock(m_posterLock);
    return m_posterRunning;
}

void WebPoster::PostRecentReadingsAsync()
{
    if (m_closing || !IsWebEnabled())
        return;
    TWebSettings settings;
    if (!LoadWebSettingsFromMailIni(settings))
        return;

    std::thread finished;
    {
        const std::lock_guard lock(m_posterLock);
        if (m_posterRunning) {
            m_posterRunAgain = true;
            return;
        }
        m_posterRunning = true;
        m_posterRunAgain = false;
        // An earlier thread has left its loop: joining it waits for no pass.
        finished = std::move(m_thread);
        m_thread = std::thread([this, settings] { run(settings); });
    }
    if (finished.joinable())
        finished.join();
}

void WebPoster::run(const TWebSettings &settings)
{
    for (;;) {
        try {
            PostRecentReadingsPass(settings);
        } catch (const std::exception &error) {
            m_log(QStringLiteral("WebPoster"), errorTypeName(error) + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        } catch (...) {
            m_log(QStringLiteral("WebPoster"), QStringLiteral("Exception: unknown error"));
        }
        const std::lock_guard lock(m_posterLock);
        if (!m_posterRunAgain || m_closing) {
            m_posterRunning = false;
            m_posterRunAgain = false;
            return;
        }
        m_posterRunAgain = false;
    }
}

Database WebPoster::OpenPosterConnection() const
{
    if (m_mainDatabase.path.isEmpty())
        throw DbError("the poster was given no main database", 0);
    ConnectionParams params = m_mainDatabase;
    params.busyTimeout = std::chrono::milliseconds(10000);
    Database db = Database::open(params);
    for (const char *pragma : {"PRAGMA journal_mode = WAL", "PRAGMA busy_timeout = 10000",
                               "PRAGMA synchronous = NORMAL", "PRAGMA temp_store = MEMORY"}) {
        try {
            db.exec(pragma);
        } catch (const DbError &) {
            // the connection works without it
        }
    }
    return db;
}

void WebPoster::PostRecentReadingsPass(const TWebSettings &settings)
{
    TKivoWebClient client(settings, m_mainDatabase.toText());
    Database db = OpenPosterConnection();
    const QString since = dbDateTimeText(m_clock().addSecs(-kWindowSeconds));

    PostMeterRLRows(client, 0, since, db, m_log);
    PostMeterDataRows(client, 0, since, false, db, m_log);
    PostOsfDataRows(client, 0, since, false, db, m_log);
    PostMeterDataExtRows(client, 0, since, false, db, m_log);
    PostMeterTableRows(client, 0, since, db, m_log);
    PostMeterEventRows(client, 0, since, db, m_log);
}
