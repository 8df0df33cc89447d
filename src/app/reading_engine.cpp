/*
 * Builds the objects that take a reading from the channels to the database and ties their
 * lifetimes together. The constructor gives the notifier to the writers, the writers to the
 * parser, and all the read-done controller needs to it as plain pointers in Services, before that
 * controller is attached to the pool. shutDown follows the path of the data: sessions stop, queued
 * writes drain, then their completions are delivered.
 */
#include "app/reading_engine.h"

#include "delivery/web/web_poster.h"
#include "platform/registry_settings.h"
#include "readings/read_done_controller.h"
#include "readings/read_notifications.h"
#include "readings/reading_writers.h"
#include "readings/readout_branches.h"
#include "readings/readout_parser.h"
#include "util/lang_res.h"

#include <QCoreApplication>
#include <QEvent>

ReadingEngine::Options ReadingEngine::Options::fromSettings()
{
    Options options;
    options.maxKanalFrame = readMaxKanalFrame();
    options.dil = GetLangResDil();
    return options;
}

ReadingEngine::ReadingEngine(ReadingsHost &host, ReadRunHooks &runHooks, Options options)
    : m_notifier(std::make_unique<ReadNotifier>(host))
    , m_webPoster(options.database.path.isEmpty() ? nullptr : std::make_unique<WebPoster>(options.database))
    , m_writers(std::make_unique<ReadingWriters>(host, *m_notifier, std::move(options.database)))
    , m_parser(std::make_unique<ReadoutParser>(host, *m_writers))
{
    installReadoutBranches(*m_parser, ProfileReadoutBranch(host, *m_writers), ServiceReadoutBranch(host, *m_writers));

    // The pool starts in frame mode, with TCP keys on the TCP-only channel.
    m_pool = std::make_unique<KanalPool>();
    if (options.channelFactory)
        m_pool->setChannelFactory(std::move(options.channelFactory));
    m_pool->setMaxKanalFrame(options.maxKanalFrame);
    m_pool->setDil(options.dil);

    ReadDoneController::Services services;
    services.pool = m_pool.get();
    services.parser = m_parser.get();
    services.writers = m_writers.get();
    services.runHooks = &runHooks;
    services.poster = m_webPoster.get();
    services.logLine = std::move(options.logLine);
    m_readDone = std::make_unique<ReadDoneController>(host, std::move(services));
    m_readDone->attachToPool();
}

RecentReadingsPoster *ReadingEngine::recentReadingsPoster() const
{
    return m_webPoster.get();
}

void ReadingEngine::stopWebPoster()
{
    if (m_webPoster)
        m_webPoster->requestStop();
}

ReadingEngine::~ReadingEngine()
{
    shutDown();
}

int ReadingEngine::shutDown(std::chrono::milliseconds limit)
{
    if (m_shutDown)
        return 0;
    // Set before the work, so a call made from a completion delivered below, or later by the
    // destructor, returns 0 at once.
    m_shutDown = true;
    for (int i = 0; i < m_pool->channelCount(); ++i)
        m_pool->channelAt(i)->StopSession();
    const int lost = m_writers->drain(limit);
    // The completions of the last writes wait as queued calls to the
    // writers; they run here, before the window goes.
    QCoreApplication::sendPostedEvents(m_writers.get(), QEvent::MetaCall);
    return lost;
}
