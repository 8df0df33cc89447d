#pragma once

#include "db/database.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class LogHub;
class RawReadoutModel;
class WorkerThreads;

// The data of the "Ham Veriler" grid (`Q1`): the raw readouts of the meter
// selected in the meter grid, newest first. Each read runs on a worker
// thread of its own connection; its rows replace the grid's on the window
// thread unless a later read or another meter has come since; a read still
// queued when a later one is asked for does not run. A failed read is logged
// and the grid keeps its rows. Window thread only.
class RawReadoutGrid final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RawReadoutGrid)

public:
    RawReadoutGrid(ConnectionParams database, LogHub &log, QObject *parent = nullptr);
    ~RawReadoutGrid() override;

    RawReadoutModel &model() const { return *m_model; }
    int meterId() const { return m_meterId; }

    // The meter grid's current meter (0: none); a new meter is read at once.
    void setMeter(int meterId);
    // Reads the rows again; `failureTag` names the step in a failure's log
    // line ("HATA [<tag>]: ...").
    void reload(const QString &failureTag = QStringLiteral("Ham Veriler"));
    // Blocks until the reads handed over so far have run (tests).
    void waitForWorker();

Q_SIGNALS:
    // New rows are in the grid.
    void reloaded();

private:
    const ConnectionParams m_database;
    LogHub &m_log;
    RawReadoutModel *m_model;
    int m_meterId = 0;
    quint64 m_generation = 0;
    std::shared_ptr<std::atomic<quint64>> m_latestGeneration;
    std::unique_ptr<WorkerThreads> m_worker;
};
