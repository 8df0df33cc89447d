/*
 * Loads one meter's raw readouts on a worker and hands the rows back to the window thread through
 * a queued call. setMeter and reload start a read; m_generation numbers the reads on the window
 * thread, and m_latestGeneration is the copy that workers may look at. A read is checked against
 * the newest number twice: before it opens a connection and again before its rows enter the model.
 */
#include "app/raw_readout_grid.h"

#include "app/worker_threads.h"
#include "readings/views/raw_readout_model.h"
#include "util/log_hub.h"

#include <QPointer>

#include <exception>

RawReadoutGrid::RawReadoutGrid(ConnectionParams database, LogHub &log, QObject *parent)
    : QObject(parent)
    , m_database(std::move(database))
    , m_log(log)
    , m_model(new RawReadoutModel(this))
    , m_latestGeneration(std::make_shared<std::atomic<quint64>>(0))
    , m_worker(std::make_unique<WorkerThreads>())
{
}

RawReadoutGrid::~RawReadoutGrid()
{
    m_worker.reset(); // joins: no read outlives the grid
}

void RawReadoutGrid::setMeter(int meterId)
{
    if (meterId == m_meterId)
        return;
    m_meterId = meterId;
    reload();
}

void RawReadoutGrid::reload(const QString &failureTag)
{
    // Counted even when no meter is chosen, so a read still running for the former meter finds its
    // number outdated and cannot fill the cleared grid.
    const quint64 generation = ++m_generation;
    m_latestGeneration->store(generation);
    const int meterId = m_meterId;
    if (meterId <= 0 || !m_database.isSet()) {
        m_model->setRows({});
        Q_EMIT reloaded();
        return;
    }
    QPointer<RawReadoutGrid> self(this);
    m_worker->run([self, source = m_database, meterId, generation, failureTag, latest = m_latestGeneration] {
        // A burst of writes asks for many reads: only the last one queued runs.
        if (latest->load() != generation)
            return;
        std::vector<RawReadoutRow> rows;
        QString failure;
        try {
            Database db = Database::open(source);
            rows = loadRawReadouts(db, meterId);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, rows = std::move(rows), failure, failureTag, generation]() mutable {
                if (!self)
                    return;
                // Tested before the generation, so the failure of an outdated read is logged too.
                if (!failure.isEmpty()) {
                    self->m_log.AddOtoLog(QStringLiteral("HATA [%1]: %2").arg(failureTag, failure));
                    return;
                }
                if (generation != self->m_generation)
                    return; // a later read is on its way
                self->m_model->setRows(std::move(rows));
                Q_EMIT self->reloaded();
            },
            Qt::QueuedConnection);
    });
}

void RawReadoutGrid::waitForWorker()
{
    m_worker->joinAll();
}
