#pragma once

#include "app/meters/meter_row.h"
#include "db/database.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class AutoReadingRuns;
class LogHub;
class MeterListModel;
class TfDm;
class WorkerThreads;

// The meter list's store and delete, with what follows them: a stored
// meter is told to the web service and the reading groups are rebuilt; a
// deleted meter is deleted at the web service. The statements run on a
// worker thread with a connection of its own; their results come back to
// the window thread. Window thread only.
class MeterListController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeterListController)

public:
    // `dm` tells the web service (SyncMeterAsync, SyncMeterDeleteAsync) and
    // gives the connection parameters; it must outlive the controller.
    MeterListController(TfDm &dm, MeterListModel &model, LogHub &log, QObject *parent = nullptr);
    ~MeterListController() override;

    // The groups to rebuild after a store (none: nothing is rebuilt) and the
    // text of the ribbon's "Cron Zamanı" edit.
    void setAutoReadingRuns(AutoReadingRuns *runs) { m_runs = runs; }
    void setCronTextSource(std::function<QString()> source) { m_cronText = std::move(source); }

    // Re-reads every meter.
    void refresh();
    // Stores the model's edited row (normalised first). False when no row waits.
    bool QMeterPost();
    // Deletes the meter of this row with every reading of it (the caller has
    // asked the operator). A row never stored is only dropped.
    void QMeterDelete(int row);

    // Blocks until the worker has run what was given (tests, leaving).
    void waitForWorker();
    bool deleteSyncPending() const { return m_deleteSyncPending; }

Q_SIGNALS:
    // The list was read again.
    void refreshed();
    // A store succeeded and its after-steps ran.
    void posted(qint64 id);
    void deleted(qint64 id);
    // The database refused a store or delete; the edited row stays as it is.
    void storeFailed(const QString &message);

private:
    void QMeterAfterPost(int row, const MeterRow &stored, std::vector<MeterRow> rows);
    void QMeterBeforeDelete(const MeterRow &row);
    void QMeterAfterDelete(std::vector<MeterRow> rows);
    void rebuildGroups();

    TfDm &m_dm;
    MeterListModel &m_model;
    LogHub &m_log;
    ConnectionParams m_params;
    AutoReadingRuns *m_runs = nullptr;
    std::function<QString()> m_cronText;
    bool m_deleteSyncPending = false;
    MeterDeleteKey m_deleteKey;
    std::unique_ptr<WorkerThreads> m_worker;
};
