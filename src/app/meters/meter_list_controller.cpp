/*
 * Runs the meter list's reads, stores and deletes on a worker thread and brings each result back
 * to the window thread. Every task copies what it needs, opens its own connection, turns an
 * exception into a text and posts a queued call to the controller. Only that call touches the
 * model, the log or the signals. A store or delete re-reads the whole list in the same task, so
 * the model is refilled from the database and not patched. The model's token ties a store's result
 * to the edit it came from.
 */
#include "app/meters/meter_list_controller.h"

#include "app/auto_runs.h"
#include "app/meters/meter_list_model.h"
#include "app/meters/meter_rules.h"
#include "app/meters/meter_store.h"
#include "app/worker_threads.h"
#include "db/tf_dm.h"
#include "platform/web_switch.h"
#include "util/log_hub.h"

#include <QPointer>

#include <algorithm>

#include <exception>

namespace {

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

// The connection parameters are copied here; a later change of them in `dm` does not reach this
// controller.
MeterListController::MeterListController(TfDm &dm, MeterListModel &model, LogHub &log, QObject *parent)
    : QObject(parent)
    , m_dm(dm)
    , m_model(model)
    , m_log(log)
    , m_params(dm.conQDB1().params())
    , m_worker(std::make_unique<WorkerThreads>())
{
}

MeterListController::~MeterListController()
{
    m_worker.reset(); // joins: nothing runs after the controller
}

void MeterListController::waitForWorker()
{
    // Only the worker's part is over after this. The results it queued reach the model when the
    // window thread's event loop runs.
    m_worker->joinAll();
}

void MeterListController::refresh()
{
    QPointer<MeterListController> self(this);
    const ConnectionParams params = m_params;
    // The task takes copies and a guarded pointer, so it reads no member of the controller from
    // the other thread.
    m_worker->run([self, params]() {
        std::vector<MeterRow> rows;
        QString failure;
        try {
            Database db = Database::open(params);
            rows = MeterStore::loadMeters(db);
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
        // The destructor joins the worker before the object goes, so `self` still points to it
        // here. The check inside the call is for the time between queueing and running.
        QMetaObject::invokeMethod(
            self.data(),
            [self, rows = std::move(rows), failure]() mutable {
                if (!self)
                    return;
                if (!failure.isEmpty()) {
                    // The rows shown before stay as they are, and refreshed() is not emitted.
                    self->m_log.AddOtoLog(QStringLiteral("HATA [Sayaç listesi]: sayaçlar okunamadi: ") + failure);
                    return;
                }
                self->m_model.setRows(std::move(rows));
                Q_EMIT self->refreshed();
            },
            Qt::QueuedConnection);
    });
}

// Takes the edit out of the model and stores it on the worker. A new row has no earlier record to
// compare with, so all its fields count as changed. True means only that the store was started;
// posted() or storeFailed() tells how it ended.
bool MeterListController::QMeterPost()
{
    // The edit is handed over once: leaving the row or adding a meter while
    // its store runs posts nothing again.
    const std::optional<MeterEdit> edit = m_model.takeEditForStore();
    if (!edit)
        return false;
    // Only the fields the operator changed are written, so a change made
    // meanwhile elsewhere (the group manager's `Auto`) is not undone.
    const MeterFieldSet changed =
        edit->before ? changedMeterFields(*edit->before, edit->row) : MeterFieldSet().set();
    // QMeterBeforePost: the contact fields in their stored form.
    MeterRow row = edit->row;
    // Works on a copy, after the changed fields were determined: the model's row keeps what was
    // typed, for the operator to correct if the store fails.
    normalizeBeforePost(row);
    QPointer<MeterListController> self(this);
    const ConnectionParams params = m_params;
    m_worker->run([self, params, row, changed, token = edit->token]() mutable {
        std::vector<MeterRow> rows;
        QString failure;
        qint64 id = 0;
        try {
            Database db = Database::open(params);
            id = MeterStore::storeMeterChanges(db, row, changed);
            rows = MeterStore::loadMeters(db);
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, token, id, rows = std::move(rows), failure]() mutable {
                if (!self)
                    return;
                if (!failure.isEmpty()) {
                    // The model gets its row back before the signal, so a receiver already finds
                    // it out of the storing state.
                    self->m_model.storeFailed(token);
                    Q_EMIT self->storeFailed(failure);
                    return;
                }
                self->QMeterAfterPost(token, id, std::move(rows));
            },
            Qt::QueuedConnection);
    });
    return true;
}

void MeterListController::QMeterAfterPost(int token, qint64 id, std::vector<MeterRow> rows)
{
    // The whole record as the database holds it after the store.
    const auto stored = std::find_if(rows.begin(), rows.end(), [id](const MeterRow &row) { return row.Id == id; });
    // The web service is told before the rows are moved into the model, since `stored` points into
    // them. If the meter is no longer in the list, only this notice is left out.
    if (stored != rows.end()) {
        try {
            m_dm.SyncMeterAsync(meterSyncValues(*stored));
        } catch (const std::exception &) {
            // The web synchronisation reports its own failures.
        }
    }
    // The model comes first, so the groups are rebuilt and posted() is received with the new list
    // in place.
    m_model.storeSucceeded(token, std::move(rows));
    rebuildGroups();
    Q_EMIT posted(id);
}

void MeterListController::rebuildGroups()
{
    if (!m_runs)
        return;
    QString cron = m_cronText ? m_cronText().trimmed() : QString();
    // A missing source, an empty edit and one with only blanks all lead to this fixed schedule.
    if (cron.isEmpty())
        cron = QStringLiteral("0 0 3 * * *");
    try {
        m_runs->rebuildGroupsAfterMeterChange(cron);
    } catch (const std::exception &error) {
        // Only logged: the meter is stored by now, so posted() still follows.
        m_log.AddOtoLog(QStringLiteral("HATA [Sayaç listesi]: okuma gruplari yeniden kurulamadi: ") + errorText(error));
    }
}

// Takes the web service's key from the row while its values are still at hand. A meter without a
// serial number gets no notice and is not counted. Each count added here is taken back by
// endDeleteSync, whether the delete succeeds or fails.
MeterListController::PendingDelete MeterListController::QMeterBeforeDelete(const MeterRow &row)
{
    // Each delete carries its own key to the web service.
    PendingDelete pending{meterDeleteKey(row), !row.SerialNumber.trimmed().isEmpty()};
    if (pending.syncPending)
        ++m_deleteSyncsPending;
    return pending;
}

void MeterListController::QMeterDelete(int row)
{
    // A row whose store is running is refused, so that a delete does not cross with it.
    if (row < 0 || row >= m_model.rowCount() || m_model.isStoring(row))
        return;
    const MeterRow meter = m_model.meter(row);
    // Id 0 means the database does not have the row yet; dropping the edit removes it from the
    // list.
    if (meter.Id == 0) {
        if (m_model.editedRow() == row)
            m_model.revertRow();
        return;
    }
    const PendingDelete pending = QMeterBeforeDelete(meter);
    QPointer<MeterListController> self(this);
    const ConnectionParams params = m_params;
    m_worker->run([self, params, id = meter.Id, pending]() {
        std::vector<MeterRow> rows;
        QString failure;
        try {
            Database db = Database::open(params);
            MeterStore::deleteMeter(db, id);
            rows = MeterStore::loadMeters(db);
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, id, pending, rows = std::move(rows), failure]() mutable {
                if (!self)
                    return;
                if (!failure.isEmpty()) {
                    // The meter is still in the database, so no notice is sent; only the count is
                    // taken back.
                    self->endDeleteSync(pending);
                    Q_EMIT self->storeFailed(failure);
                    return;
                }
                self->QMeterAfterDelete(pending, std::move(rows));
                Q_EMIT self->deleted(id);
            },
            Qt::QueuedConnection);
    });
}

void MeterListController::QMeterAfterDelete(const PendingDelete &pending, std::vector<MeterRow> rows)
{
    // The web switch is read now, after the delete, and not when the operator asked for it.
    if (pending.syncPending && IsWebEnabled()) {
        try {
            m_dm.SyncMeterDeleteAsync(pending.key);
        } catch (const std::exception &) {
            // The web synchronisation reports its own failures.
        }
    }
    // Done before the rows are replaced and deleted() is emitted, so receivers no longer find this
    // delete pending.
    endDeleteSync(pending);
    m_model.setRows(std::move(rows));
}

void MeterListController::endDeleteSync(const PendingDelete &pending)
{
    if (pending.syncPending && m_deleteSyncsPending > 0)
        --m_deleteSyncsPending;
}
