#include "readings/reading_writers.h"

#include "readings/event_writer.h"
#include "readings/index_table_writer.h"
#include "readings/profile_writer.h"
#include "readings/read_notifications.h"
#include "readings/readings_host.h"
#include "readings/stored_time.h"

#include "comm/sayac_nokta.h"
#include "db/tf_dm.h"
#include "util/lang_res.h"

#include <QLocale>

#include <memory>

ReadingWriters::ReadingWriters(ReadingsHost &host, ReadNotifier &notifier, WriterSettings settings,
                               QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_notifier(notifier)
    , m_chain(this, std::move(settings), [&host](const QString &line) { host.AddOtoLog(line); })
{
}

ReadingWriters::~ReadingWriters()
{
    m_chain.shutdown();
}

int ReadingWriters::drain(std::chrono::milliseconds limit)
{
    return m_chain.shutdown(limit);
}

QString ReadingWriters::databaseParams()
{
    return fDm ? fDm->conQDB1().parameterText() : QString();
}

void ReadingWriters::refreshVeriMeter(int meterId)
{
    try {
        if (meterId == m_host.veriMeterId())
            m_host.ShowVeriMeter();
    } catch (const std::exception &) {
    }
}

void ReadingWriters::pDBWriteMeterRawAsync(const TSayacKontekst &ctx, const QString &payload,
                                           const QString &readType)
{
    const QString params = databaseParams();
    if (params.isEmpty())
        return;
    const qint32 meterId = ctx.SayId;
    auto body = [this, params, meterId, payload, readType](WriterConnection &connection) -> WriterChain::Completion {
        QString writeError;
        try {
            connection.database(params)
                .prepare("INSERT INTO MeterRL (MeterId, MeterDateTime, Description, RType) "
                         "VALUES (:MeterId, :MeterDateTime, :Description, :RType)")
                .bind(":MeterId", meterId)
                .bind(":MeterDateTime", storedTimeText(QDateTime::currentDateTime()))
                .bind(":Description", payload)
                .bind(":RType", readType)
                .execute();
        } catch (const std::exception &error) {
            writeError = QString::fromUtf8(error.what());
        }
        return [this, writeError] {
            if (m_host.isClosing())
                return;
            if (!writeError.isEmpty()) {
                m_host.AddOtoLog(QStringLiteral("HATA [HamVeri kayit]: ") + writeError);
                return;
            }
            try {
                m_host.reopenMeterRawView();
            } catch (const std::exception &error) {
                m_host.AddOtoLog(QStringLiteral("HATA [HamVeri görünümü]: ") + QString::fromUtf8(error.what()));
            }
        };
    };
    m_chain.submit({QStringLiteral("MeterRL %1, meter %2").arg(readType).arg(meterId), std::move(body)});
}

void ReadingWriters::pDBWriteTabloData(const TSayacKontekst &ctx, const QStringList &lines, const QString &brand)
{
    const QString params = databaseParams();
    if (params.isEmpty() || lines.isEmpty())
        return;
    const QString decimal = QLocale().decimalPoint();
    auto job = std::make_shared<IndexTableJob>(
        IndexTableJob{ctx.SayId, brand, lines, GetLangResDil(), decimal.isEmpty() ? u'.' : decimal.at(0)});
    auto body = [this, params, job](WriterConnection &connection) -> WriterChain::Completion {
        IndexTableResult result;
        try {
            result = writeIndexTable(connection.database(params), *job);
        } catch (const std::exception &error) {
            result.writeError = QString::fromUtf8(error.what());
        }
        const qint32 meterId = job->meterId;
        return [this, result, meterId] {
            if (m_host.isClosing())
                return;
            if (!result.writeSucceeded) {
                m_host.AddOtoLog(QStringLiteral("[MeterTable] Transaction başarısız: ") + result.writeError);
                return;
            }
            if (!result.displayError.isEmpty())
                m_host.AddOtoLog(QStringLiteral("[MeterDisplay] Kayıt hatası: ") + result.displayError);
            // Each view on its own: one that fails does not keep the other
            // stale. They refresh themselves again at their next use.
            refreshVeriMeter(meterId);
            try {
                if (m_host.isEkranTabActive())
                    m_host.RefreshEkranGrid();
            } catch (const std::exception &) {
            }
            m_notifier.AddReadNotification(notification::kTabloSummary, notification::kInfo,
                                           notification::kManualOrScenario,
                                           tabloSummaryMessage(result.rowCount, result.readDT, result.readDiffMin),
                                           meterId, QDateTime::currentDateTime(), result.readDT);
        };
    };
    m_chain.submit({QStringLiteral("MeterTable, meter %1").arg(ctx.SayId), std::move(body)});
}

void ReadingWriters::pDBWriteProfilData(int meterId, const QString &komut, const QStringList &lines,
                                        int intervalMin, int kanalCount, const QString &brand)
{
    const QString params = databaseParams();
    if (params.isEmpty() || lines.isEmpty())
        return;
    auto job = std::make_shared<ProfileJob>(
        ProfileJob{meterId, komut, lines, intervalMin, kanalCount, brand, GetLangResDil()});
    auto body = [this, params, job](WriterConnection &connection) -> WriterChain::Completion {
        ProfileResult result;
        try {
            result = writeProfile(connection.database(params), *job, connection.settings());
        } catch (const std::exception &error) {
            result.tableName = profileTableName(job->komut);
            result.writeError = result.tableName + QStringLiteral(" baglanti: ") + QString::fromUtf8(error.what());
        }
        return [this, result, job] {
            if (m_host.isClosing())
                return;
            if (result.dateErrCount > 0)
                m_host.AddOtoLog(QStringLiteral("HATA [PROFIL-DB tarih]: %1 satır dönüştürülemedi (ilk: \"%2\"); "
                                                "hesaplanan zaman kullanıldı.")
                                     .arg(result.dateErrCount)
                                     .arg(result.firstBadDate));
            if (!result.committed) {
                m_host.AddOtoLog(QStringLiteral("HATA [PROFIL-DB kaydet] ") + result.writeError);
                return;
            }
            refreshVeriMeter(job->meterId);
            m_notifier.AddReadNotification(
                notification::kProfilSummary, notification::kInfo, notification::kManualOrScenario,
                profilSummaryMessage(job->komut, result.tableName, result.gapCount, result.lastYpsaat),
                job->meterId, QDateTime::currentDateTime(), result.lastYpsaat);
        };
    };
    m_chain.submit({QStringLiteral("%1 %2, meter %3").arg(profileTableName(komut), komut).arg(meterId),
                    std::move(body)});
}

void ReadingWriters::pDBWriteEventData(int meterId, const QString &komut, const QStringList &lines)
{
    const QString params = databaseParams();
    if (params.isEmpty() || lines.isEmpty())
        return;
    auto job = std::make_shared<EventJob>(EventJob{meterId, komut, lines, GetLangResDil()});
    auto body = [this, params, job](WriterConnection &connection) -> WriterChain::Completion {
        EventResult result;
        try {
            result = writeEvents(connection.database(params), *job, connection.settings());
        } catch (const std::exception &error) {
            result.writeError = QStringLiteral("MeterEvent baglanti: ") + QString::fromUtf8(error.what());
        }
        return [this, result, job] {
            if (m_host.isClosing())
                return;
            if (result.badTimeCount > 0)
                m_host.AddOtoLog(QStringLiteral("HATA [OLAY-DB tarih]: %1 kayıt zamanı okunamadı, kaydedilmedi "
                                                "(ilk: \"%2\").")
                                     .arg(result.badTimeCount)
                                     .arg(result.firstBadTime));
            if (!result.committed) {
                m_host.AddOtoLog(QStringLiteral("HATA [OLAY-DB kaydet] ") + result.writeError);
                return;
            }
            refreshVeriMeter(job->meterId);
            m_notifier.AddReadNotification(notification::kEventSummary, notification::kInfo,
                                           notification::kManualOrScenario,
                                           eventSummaryMessage(job->komut, result.lastEvtDT), job->meterId,
                                           QDateTime::currentDateTime(), result.lastEvtDT);
        };
    };
    m_chain.submit({QStringLiteral("MeterEvent %1, meter %2").arg(komut).arg(meterId), std::move(body)});
}

void ReadingWriters::RunInWriteTransactionAsync(const QString &description, std::function<void(Database &)> work,
                                                std::function<void(const QString &error)> done)
{
    const QString params = databaseParams();
    if (params.isEmpty()) {
        done(QStringLiteral("%1: veritabanı modülü yok").arg(description));
        return;
    }
    auto body = [this, params, work = std::move(work), done = std::move(done)](
                    WriterConnection &connection) -> WriterChain::Completion {
        QString error;
        try {
            RunInWriteTransaction(connection.database(params), work, connection.settings());
        } catch (const std::exception &failure) {
            error = QString::fromUtf8(failure.what());
        }
        return [this, done, error] {
            if (!m_host.isClosing())
                done(error);
        };
    };
    m_chain.submit({description, std::move(body)});
}
