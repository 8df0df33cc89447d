#include "readings/views/view_filler.h"

#include <QMetaObject>

#include <chrono>
#include <exception>
#include <utility>

namespace {

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

ViewFiller::ViewFiller(ConnectionParams source, qint64 minGapMs, Prepare prepare, QObject *parent, Clock clock)
    : QObject(parent), m_source(std::move(source)), m_minGapMs(minGapMs), m_prepare(std::move(prepare)),
      m_clock(clock ? std::move(clock) : Clock(steadyMs))
{
    m_gap.setSingleShot(true);
    connect(&m_gap, &QTimer::timeout, this, &ViewFiller::startDueFill);
    m_thread = std::thread([this] { loop(); });
}

ViewFiller::~ViewFiller()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_job.reset();
    }
    m_wake.notify_all();
    m_thread.join();
}

void ViewFiller::request()
{
    if (!m_source.isSet())
        return;
    m_pending = true;
    startDueFill();
}

void ViewFiller::startDueFill()
{
    if (!m_pending || m_running)
        return; // a running fill looks again when it ends
    const qint64 now = m_clock();
    if (m_lastStart && now - *m_lastStart < m_minGapMs) {
        if (!m_gap.isActive())
            m_gap.start(static_cast<int>(m_minGapMs - (now - *m_lastStart)));
        return;
    }
    m_gap.stop();
    m_pending = false;
    Work work;
    try {
        work = m_prepare();
    } catch (const std::exception &error) {
        Q_EMIT fillFailed(QString::fromUtf8(error.what()));
        return;
    }
    if (!work)
        return; // nothing to read now
    m_running = true;
    m_lastStart = now;
    ++m_fillsStarted;
    {
        std::lock_guard lock(m_mutex);
        m_job = Job{++m_generation, std::move(work)};
    }
    m_wake.notify_all();
}

void ViewFiller::discard(std::shared_ptr<void> garbage)
{
    if (!garbage)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_discarded.push_back(std::move(garbage));
    }
    m_wake.notify_all();
}

void ViewFiller::loop()
{
    std::optional<Database> db;
    for (;;) {
        std::optional<Job> job;
        std::vector<std::shared_ptr<void>> discarded;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_job.has_value() || !m_discarded.empty(); });
            if (m_stop)
                return;
            discarded.swap(m_discarded);
            job = std::exchange(m_job, std::nullopt);
        }
        discarded.clear(); // freed here, outside the lock
        if (!job)
            continue;
        Apply apply;
        QString failure;
        try {
            if (!db)
                db.emplace(Database::open(m_source));
            apply = job->work(*db);
        } catch (const std::exception &error) {
            // The view could not be read (or the file could not be opened):
            // it keeps what it shows. The connection is opened again for the
            // next fill.
            failure = QString::fromUtf8(error.what());
            db.reset();
        } catch (...) {
            failure = QStringLiteral("unknown error");
            db.reset();
        }
        // Dropped when the filler is gone by the time the call is taken.
        QMetaObject::invokeMethod(
            this,
            [this, generation = job->generation, apply = std::move(apply), failure]() mutable {
                finished(generation, std::move(apply), failure);
            },
            Qt::QueuedConnection);
    }
}

void ViewFiller::finished(quint64 generation, Apply apply, const QString &failure)
{
    m_running = false;
    if (generation == m_generation) {
        if (!failure.isEmpty()) {
            Q_EMIT fillFailed(failure);
        } else if (apply) {
            try {
                apply();
            } catch (const std::exception &error) {
                Q_EMIT fillFailed(QString::fromUtf8(error.what()));
            }
        }
    }
    // What the fill read and nobody took (all of it when a later fill was
    // started since) goes with its closure, on the worker.
    if (apply)
        discard(std::make_shared<Apply>(std::move(apply)));
    startDueFill();
}
