#pragma once

#include "comm/kanal_pool.h"
#include "db/database.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class ReadDoneController;
class ReadNotifier;
class RecentReadingsPoster;
class ReadRunHooks;
class ReadingWriters;
class ReadingsHost;
class ReadoutParser;
class WebPoster;

// The reading engine and the readings processing of the station, put
// together: the notifications, the background writers, the readout parser
// with its profile, event-log and service branches, the channel pool and the
// read-done handling bound to it. The main window owns one and forwards its
// reading actions to it. Window thread only.
class ReadingEngine final
{
public:
    struct Options
    {
        // `MaxKanalFrame` (kept within 1..64 by the pool).
        int maxKanalFrame = 32;
        // The interface language given to every channel.
        int dil = 0;
        // Where classified channel lines go; empty: the process log.
        std::function<void(const QString &line, int level)> logLine;
        // Makes the channels; empty: serial keys get the serial channel and
        // TCP keys the TCP-only channel.
        KanalPool::ChannelFactory channelFactory;
        // The main database the writers store the readings in; none set:
        // nothing is stored.
        ConnectionParams database;

        // The pool size from the settings and the language of this run.
        static Options fromSettings();
    };

    // How long leaving the program waits for the queued database writes.
    static constexpr std::chrono::milliseconds kShutDownDrainLimit{std::chrono::minutes(2)};

    // `host` and `runHooks` must outlive the engine.
    ReadingEngine(ReadingsHost &host, ReadRunHooks &runHooks, Options options);
    ~ReadingEngine();
    ReadingEngine(const ReadingEngine &) = delete;
    ReadingEngine &operator=(const ReadingEngine &) = delete;

    ReadNotifier &notifier() const { return *m_notifier; }
    ReadingWriters &writers() const { return *m_writers; }
    ReadoutParser &parser() const { return *m_parser; }
    KanalPool &pool() const { return *m_pool; }
    ReadDoneController &readDone() const { return *m_readDone; }
    // The poster of recent readings ("Veri Gönder" calls it too); null when
    // the engine has no database.
    RecentReadingsPoster *recentReadingsPoster() const;
    // Leaving the program: the recent-readings poster starts no request from
    // here on and queues what it had not sent; returns at once.
    void stopWebPoster();

    // For leaving the program: stops every channel session (a reading cut
    // short reports nothing), lets the queued database writes finish within
    // the limit and delivers their completions, so their summaries and log
    // lines are not lost. Writes left over are logged. Returns the number of
    // writes lost. Only the first call does anything.
    int shutDown(std::chrono::milliseconds limit = kShutDownDrainLimit);
    bool isShutDown() const { return m_shutDown; }

private:
    std::unique_ptr<ReadNotifier> m_notifier;
    // Before the read-done handling, which holds it, so it is freed after it.
    std::unique_ptr<WebPoster> m_webPoster;
    std::unique_ptr<ReadingWriters> m_writers;
    std::unique_ptr<ReadoutParser> m_parser;
    std::unique_ptr<ReadDoneController> m_readDone;
    // Destroyed first: its channels stop before anything they report to goes.
    std::unique_ptr<KanalPool> m_pool;
    bool m_shutDown = false;
};
