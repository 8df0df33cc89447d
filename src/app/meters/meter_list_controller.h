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

    // Re-reads every meter (the row being edited keeps its changes).
    void refresh();
    // Stores the model's edited row (normalised first), once: an update
    // writes only the fields the operator changed. False when no row waits.
    bool QMeterPost();
    // Deletes the meter of this row with every reading of it (the caller has
    // asked the operator). A row never stored is only dropped.
    void QMeterDelete(int row);

    // Blocks until the worker has run what was given (tests, leaving).
    void waitForWorker();
    // A delete's web notice waits for the delete to end.
    bool deleteSyncPending() const { return m_deleteSyncsPending > 0; }

Q_SIGNALS:
    // The list was read again.
    void refreshed();
    // A store succeeded and its after-steps ran.
    void posted(qint64 id);
    void deleted(qint64 id);
    // The database refused a store or delete; the edited row stays as it is.
    void storeFailed(const QString &message);

private:
    // What one delete remembers of its meter until it has ended.
    struct PendingDelete
    {
        MeterDeleteKey key;
        bool syncPending = false;
    };

    void QMeterAfterPost(int token, qint64 id, std::vector<MeterRow> rows);
    PendingDelete QMeterBeforeDelete(const MeterRow &row);
    void QMeterAfterDelete(const PendingDelete &pending, std::vector<MeterRow> rows);
    void endDeleteSync(const PendingDelete &pending);
    void rebuildGroups();

    TfDm &m_dm;
    MeterListModel &m_model;
    LogHub &m_log;
    ConnectionParams m_params;
    AutoReadingRuns *m_runs = nullptr;
    std::function<QString()> m_cronText;
    int m_deleteSyncsPending = 0;
    std::unique_ptr<WorkerThreads> m_worker;
};
