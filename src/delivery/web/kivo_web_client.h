#pragma once

#include "db/database.h"
#include "delivery/web/outbox_queueing.h"
#include "delivery/web/web_outbox.h"
#include "delivery/web/web_settings.h"
#include "delivery/web/web_table_posters.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class Database;
class HttpCall;
struct HttpResponse;

// The client of the meter-data web service (paths under "/api/delphi/").
// Every call blocks: use it on worker threads only, one client per thread.
// Every result is a TWebSyncResult; nothing here throws on a failed request.
// Failed posts that may succeed later go to the outbox.
class TKivoWebClient
{
public:
    // A `TimeoutMS` below 1 becomes 5000, a `RetryMax` below 0 becomes 3.
    // `mainDatabase` is the source of the main database, from which the
    // meter operations open a connection of their own (none set: they report
    // that the database is not connected).
    explicit TKivoWebClient(const TWebSettings &settings, ConnectionParams mainDatabase = {});
    ~TKivoWebClient();
    TKivoWebClient(const TKivoWebClient &) = delete;
    TKivoWebClient &operator=(const TKivoWebClient &) = delete;

    // The settings copy, read and written without clamps; a change counts
    // from the next request.
    TWebSettings &Settings() { return m_settings; }
    const TWebSettings &Settings() const { return m_settings; }

    // The address of a request path on this client's server.
    QString BuildUrl(const QString &path) const;

    // GET the health endpoint; a 404 there falls back to a GET of the server
    // address as set. Never queues.
    TWebSyncResult TestConnection();
    // GET the metrics endpoint and read "metrics"/"devices"/"total_delphi".
    // False, with `count` -1, when the count cannot be had.
    bool GetRemoteMeterCount(int &count);
    // POST a JSON body: up to `RetryMax` + 1 attempts at once; a last answer
    // of 0 or 5xx, a connection that cannot be made, or a network failure on
    // the last attempt queues the post in the outbox. A 4xx is never queued.
    // A post that must be queued and cannot be is named in the result
    // ("hata: not queued endpoint=… key=…: why") and counted. Once the stop
    // is raised the post goes to the stop queue instead (QueuedAtStop).
    TWebSyncResult PostJson(const QString &path, const QString &body);

    // Writes the posts taken at the stop into the outbox, all in one
    // transaction, and logs their number under "Outbox.Enqueue"; when they
    // cannot be written each is named there once ("hata: not queued
    // endpoint=… key=…: why") and counted. Returns how many were not queued.
    // The destructor writes what is left, naming failures on stderr.
    int flushStopQueue(const WebPostLog &log);
    // Posts that had to be queued and were not, so far.
    int notQueuedCount() const { return m_notQueued; }

    // Meter synchronisation. Each first asks `IsWebEnabled`.
    // `connection` may be null: a connection of the client's own is opened.
    TWebSyncResult SyncMeters(Database *connection = nullptr);
    TWebSyncResult SendMeterSync(const QString &SerialNumber, const QString &MeterCode,
                                 const QString &MeterType, const QString &MeterProducer,
                                 const QString &MeterModel, const QString &AboneNo,
                                 const QString &FirmaAdi, const QString &KontakKisi,
                                 const QString &CepTel, const QString &Eposta, const QString &ComType,
                                 const QString &PhyAdress, const QString &TcpIpNo, const QString &Pws,
                                 const QString &Clist, const QString &Dlist, const QString &CronExpr,
                                 int TcpPortNo, int EndBaud, bool Auto);
    TWebSyncResult SendMeterDelete(const QString &SerialNumber, const QString &MeterCode,
                                   const QString &MeterType, const QString &MeterProducer);
    TWebSyncResult EnsureMeterCountAligned();
    TWebSyncResult SyncMetersIfCountMismatch() { return EnsureMeterCountAligned(); }
    // Rows of `Meter`, or -1 when they cannot be counted.
    int CountLocalMeters();

    // Stored readings, one row per request (bodies in web_payloads.h). Each
    // first asks `IsWebEnabled`; the reading and load-profile bodies go
    // inside "WebPostRowData" when `UseRowDataWrapper` is set.
    TWebSyncResult SendReadingSync(const QString &SerialNo, const QDateTime &ReadDate,
                                   const QList<double> &Channels, int MeterId, int ScenarioId,
                                   bool UseRowDataWrapper, const QStringList &ChannelNames,
                                   const QList<bool> &ChannelNulls);
    TWebSyncResult SendLoadProfileSync(const QString &SerialNo, const QDateTime &ProfileDate,
                                       const QList<QList<double>> &Periods, int MeterId, int ScenarioId,
                                       bool UseRowDataWrapper, const QStringList &ChannelNames,
                                       const QString &ProfileNumber, const QList<QList<bool>> &PeriodNulls);
    TWebSyncResult SendEventSync(const QString &SerialNo, const QDateTime &EventDate, const QString &EventType,
                                 const QString &EventCode, const QString &Description, int MeterId,
                                 int ScenarioId);
    TWebSyncResult SendObisSnapshotSync(const QString &SerialNo, const QDateTime &MeterDate,
                                        const QString &ObisCode, const QString &HistoriID, const QString &Val1,
                                        const QString &Exponent, const QString &Description, int MeterId,
                                        int ScenarioId, const QString &ObisGroup);
    TWebSyncResult SendReadoutSync(const QString &SerialNo, const QDateTime &ReadDate, const QString &ReadType,
                                   const QString &ReadoutText, qint64 SourceRecordId, int MeterId,
                                   int ScenarioId);

    // The stop request of the program's end (none: never). Once raised, a
    // request under way is abandoned within about a second and no further
    // attempt is made; a post that did not get through is queued in the
    // outbox, so the next start sends it. Raised before a post, the post
    // goes to the outbox without a request.
    void setStopFlag(const std::atomic_bool *stop) { m_stop = stop; }
    bool stopRequested() const { return m_stop && m_stop->load(); }

    // The clock of "sent_at": the local time now unless a test sets another.
    void setClock(std::function<QDateTime()> now) { m_clock = std::move(now); }

    // The result of every operation while web posting is off.
    static TWebSyncResult webDisabledResult();

private:
    HttpResponse get(const QString &url);

    TWebSettings m_settings;
    ConnectionParams m_mainDatabase;
    std::unique_ptr<HttpCall> m_http;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };
    const std::atomic_bool *m_stop = nullptr;
    QList<OutboxPost> m_stopQueue;
    OutboxQueueing m_stopQueueing;
    int m_notQueued = 0;
    bool m_pausedAfterStopQueueing = false; // the tests' pause comes once

};

// Writes a client's stop queue when the scope ends, an exception included
// (flushStopQueue with the given log).
class StopQueueFlush final
{
public:
    StopQueueFlush(TKivoWebClient &client, const WebPostLog &log)
        : m_client(client)
        , m_log(log)
    {
    }
    ~StopQueueFlush();
    StopQueueFlush(const StopQueueFlush &) = delete;
    StopQueueFlush &operator=(const StopQueueFlush &) = delete;

private:
    TKivoWebClient &m_client;
    const WebPostLog &m_log;
};
