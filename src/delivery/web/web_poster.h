#pragma once

#include "db/database.h"
#include "delivery/web/web_table_posters.h"
#include "readings/read_run_hooks.h"

#include <QDateTime>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct TWebSettings;

// The recent-readings poster: sends what was stored in the last five minutes
// to the web service, outside scenario runs, on one thread of its own. A
// request while a pass runs is folded into exactly one more pass, which again
// covers the five minutes before its own start. Each pass opens its own
// connection to the main database from the parameters its owner gave, and a
// client with the web settings of "Mail.ini". The owner holds one poster for
// the program's run; destroying it tells a running pass to stop (no further
// request: the post cut short and the rows it had not yet sent are queued in
// the outbox, local work only) and waits for it a bounded time; a pass still
// inside a blocking call then ends by itself.
class WebPoster final : public RecentReadingsPoster
{
public:
    static constexpr std::chrono::milliseconds kDefaultStopLimit{5000};

    // `log` defaults to the post-action log.
    explicit WebPoster(ConnectionParams mainDatabase, WebPostLog log = {});
    ~WebPoster() override;
    WebPoster(const WebPoster &) = delete;
    WebPoster &operator=(const WebPoster &) = delete;

    // Returns at once: nothing when web posting is off or the web settings of
    // "Mail.ini" are incomplete; else starts the poster thread, or asks the
    // running one for one more pass. Any thread.
    void PostRecentReadingsAsync() override;

    // The program is leaving: a running pass makes no further request (the
    // post cut short and the rows it had not sent are queued in the outbox)
    // and no pass starts again. Returns at once; the destructor waits.
    void requestStop();

    // The clock of a pass's window (local time now unless a test sets it);
    // set before the first request.
    void setClock(std::function<QDateTime()> now);
    // How long the destructor waits for a running pass once told to stop.
    void setStopLimit(std::chrono::milliseconds limit) { m_stopLimit = limit; }
    // A poster thread exists (PosterRunning).
    bool isRunning() const;

private:
    struct Shared;

    static void run(const std::shared_ptr<Shared> &shared, const TWebSettings &settings);
    static void PostRecentReadingsPass(Shared &shared, const TWebSettings &settings);
    static Database OpenPosterConnection(const Shared &shared);

    // Lives as long as the last poster thread.
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread; // guarded by the shared PosterLock
    std::chrono::milliseconds m_stopLimit = kDefaultStopLimit;
};
