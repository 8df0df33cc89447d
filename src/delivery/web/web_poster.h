#pragma once

#include "db/database.h"
#include "delivery/web/web_table_posters.h"
#include "readings/read_run_hooks.h"

#include <QDateTime>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

struct TWebSettings;

// The recent-readings poster: sends what was stored in the last five minutes
// to the web service, outside scenario runs, on one thread of its own. A
// request while a pass runs is folded into exactly one more pass, which again
// covers the five minutes before its own start. Each pass opens its own
// connection to the main database from the parameters its owner gave, and a
// client with the web settings of "Mail.ini". The owner holds one poster for
// the program's run; destroying it lets a running pass end and waits for it.
class WebPoster final : public RecentReadingsPoster
{
public:
    // `log` defaults to the post-action log.
    explicit WebPoster(ConnectionParams mainDatabase, WebPostLog log = {});
    ~WebPoster() override;
    WebPoster(const WebPoster &) = delete;
    WebPoster &operator=(const WebPoster &) = delete;

    // Returns at once: nothing when web posting is off or the web settings of
    // "Mail.ini" are incomplete; else starts the poster thread, or asks the
    // running one for one more pass. Any thread.
    void PostRecentReadingsAsync() override;

    // The clock of a pass's window (local time now unless a test sets it);
    // set before the first request.
    void setClock(std::function<QDateTime()> now) { m_clock = std::move(now); }
    // A poster thread exists (PosterRunning).
    bool isRunning() const;

private:
    void run(const TWebSettings &settings);
    void PostRecentReadingsPass(const TWebSettings &settings);
    Database OpenPosterConnection() const;

    const ConnectionParams m_mainDatabase;
    WebPostLog m_log;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };

    mutable std::mutex m_posterLock; // PosterLock: guards the two flags and the thread
    bool m_posterRunning = false;
    bool m_posterRunAgain = false;
    std::thread m_thread;
    std::atomic_bool m_closing{false};
};
