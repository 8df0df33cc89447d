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

#include <exception>

namespace {

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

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
    m_worker->joinAll();
}

void MeterListController::refresh()
{
    QPointer<MeterListController> self(this);
    const ConnectionParams params = m_params;
    m_worker->run([self, params]() {
        std::vector<MeterRow> rows;
        QString failure;
        try {
            Database db = Database::open(params);
            rows = MeterStore::loadMeters(db);
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, rows = std::move(rows), failure]() mutable {
                if (!self)
                    return;
                if (!failure.isEmpty()) {
                    self->m_log.AddOtoLog(QStringLiteral("HATA [Sayaç listesi]: sayaçlar okunamadi: ") + failure);
                    return;
                }
                self->m_model.setRows(std::move(rows));
                Q_EMIT self->refreshed();
            },
            Qt::QueuedConnection);
    });
}

bool MeterListController::QMeterPost()
{
    const std::optional<int> edited = m_model.editedRow();
    if (!edited)
        return false;
    // QMeterBeforePost: the contact fields in their stored form.
    MeterRow row = m_model.meter(*edited);
    normalizeBeforePost(row);
    QPointer<MeterListController> self(this);
    const ConnectionParams params = m_params;
    const int modelRow = *edited;
    m_worker->run([self, params, row, modelRow]() mutable {
        std::vector<MeterRow> rows;
        QString failure;
        try {
            Database db = Database::open(params);
            row.Id = MeterStore::storeMeter(db, row);
            rows = MeterStore::loadMeters(db);
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, row, modelRow, rows = std::move(rows), failure]() mutable {
                if (!self)
                    return;
                if (!failure.isEmpty()) {
                    Q_EMIT self->storeFailed(failure);
                    return;
                }
                self->QMeterAfterPost(modelRow, row, std::move(rows));
            },
            Qt::QueuedConnection);
    });
    return true;
}

void MeterListController::QMeterAfterPost(int row, const MeterRow &stored, std::vector<MeterRow> rows)
{
    m_model.markStored(row, stored.Id);
    try {
        m_dm.SyncMeterAsync(meterSyncValues(stored));
    } catch (const std::exception &) {
        // The web synchronisation reports its own failures.
    }
    m_model.setRows(std::move(rows));
    rebuildGroups();
    Q_EMIT posted(stored.Id);
}

void MeterListController::rebuildGroups()
{
    if (!m_runs)
        return;
    QString cron = m_cronText ? m_cronText().trimmed() : QString();
    if (cron.isEmpty())
        cron = QStringLiteral("0 0 3 * * *");
    try {
        m_runs->rebuildGroupsAfterMeterChange(cron);
    } catch (const std::exception &error) {
        m_log.AddOtoLog(QStringLiteral("HATA [Sayaç listesi]: okuma gruplari yeniden kurulamadi: ") + errorText(error));
    }
}

void MeterListController::QMeterBeforeDelete(const MeterRow &row)
{
    m_deleteKey = meterDeleteKey(row);
    m_deleteSyncPending = !row.SerialNumber.trimmed().isEmpty();
}

void MeterListController::QMeterDelete(int row)
{
    if (row < 0 || row >= m_model.rowCount())
        return;
    const MeterRow meter = m_model.meter(row);
    if (meter.Id == 0) {
        if (m_model.editedRow() == row)
            m_model.revertRow();
        return;
    }
    QMeterBeforeDelete(meter);
    QPointer<MeterListController> self(this);
    const ConnectionParams params = m_params;
    m_worker->run([self, params, id = meter.Id]() {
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
            [self, id, rows = std::move(rows), failure]() mutable {
                if (!self)
                    return;
                if (!failure.isEmpty()) {
                    self->m_deleteSyncPending = false;
                    Q_EMIT self->storeFailed(failure);
                    return;
                }
                self->QMeterAfterDelete(std::move(rows));
                Q_EMIT self->deleted(id);
            },
            Qt::QueuedConnection);
    });
}

void MeterListController::QMeterAfterDelete(std::vector<MeterRow> rows)
{
    if (m_deleteSyncPending && IsWebEnabled()) {
        try {
            m_dm.SyncMeterDeleteAsync(m_deleteKey);
        } catch (const std::exception &) {
            // The web synchronisation reports its own failures.
        }
    }
    m_deleteSyncPending = false;
    m_model.setRows(std::move(rows));
}
