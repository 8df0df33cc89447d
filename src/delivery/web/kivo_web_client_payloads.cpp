// Stored readings sent by the web client, one row per request.
#include "delivery/web/kivo_web_client.h"

#include "delivery/web/web_payloads.h"
#include "platform/web_switch.h"

// Builds the body, wraps it if asked and hands the text to PostJson, which does the retries and
// the queueing. The switch is asked before any of this, so with web posting off the reading is
// neither sent nor put in the outbox.
TWebSyncResult TKivoWebClient::SendReadingSync(const QString &SerialNo, const QDateTime &ReadDate,
                                               const QList<double> &Channels, int MeterId, int ScenarioId,
                                               bool UseRowDataWrapper, const QStringList &ChannelNames,
                                               const QList<bool> &ChannelNulls)
{
    if (!IsWebEnabled())
        return webDisabledResult();
    // The clock is read once, before the first attempt, so retries and a queued copy carry the
    // same body. It is called without a check, so setClock must not be given an empty function.
    JsonValue body =
        readingBody(SerialNo, ReadDate, Channels, MeterId, ScenarioId, ChannelNames, ChannelNulls, m_clock());
    // Wrapping comes last, around the finished body. PostJson finds the "dedupe_key" in either
    // form, so the choice does not change how a queued post is keyed.
    if (UseRowDataWrapper)
        body = wrapRowData(std::move(body));
    return PostJson(QStringLiteral("/api/delphi/reading"), toJsonText(body));
}

// Works like SendReadingSync, but one request carries all the periods of the profile, with
// PeriodNulls as the matching lists of null marks.
TWebSyncResult TKivoWebClient::SendLoadProfileSync(const QString &SerialNo, const QDateTime &ProfileDate,
                                                   const QList<QList<double>> &Periods, int MeterId,
                                                   int ScenarioId, bool UseRowDataWrapper,
                                                   const QStringList &ChannelNames, const QString &ProfileNumber,
                                                   const QList<QList<bool>> &PeriodNulls)
{
    if (!IsWebEnabled())
        return webDisabledResult();
    JsonValue body = loadProfileBody(SerialNo, ProfileDate, Periods, MeterId, ScenarioId, ChannelNames,
                                     ProfileNumber, PeriodNulls, m_clock());
    if (UseRowDataWrapper)
        body = wrapRowData(std::move(body));
    return PostJson(QStringLiteral("/api/delphi/load-profile"), toJsonText(body));
}

// The body goes out without the row-data wrapper, and the caller has no option for it. An event
// that fails is queued by PostJson under the same rules as a reading.
TWebSyncResult TKivoWebClient::SendEventSync(const QString &SerialNo, const QDateTime &EventDate,
                                             const QString &EventType, const QString &EventCode,
                                             const QString &Description, int MeterId, int ScenarioId)
{
    if (!IsWebEnabled())
        return webDisabledResult();
    return PostJson(QStringLiteral("/api/delphi/events"),
                    toJsonText(eventBody(SerialNo, EventDate, EventType, EventCode, Description, MeterId,
                                         ScenarioId, m_clock())));
}

// ObisGroup comes last here and in the body's builder, after the two ids. Several neighbouring
// arguments are strings, so their order has to be kept by hand in both places.
TWebSyncResult TKivoWebClient::SendObisSnapshotSync(const QString &SerialNo, const QDateTime &MeterDate,
                                                    const QString &ObisCode, const QString &HistoriID,
                                                    const QString &Val1, const QString &Exponent,
                                                    const QString &Description, int MeterId, int ScenarioId,
                                                    const QString &ObisGroup)
{
    if (!IsWebEnabled())
        return webDisabledResult();
    return PostJson(QStringLiteral("/api/delphi/obis-snapshot"),
                    toJsonText(obisSnapshotBody(SerialNo, MeterDate, ObisCode, HistoriID, Val1, Exponent,
                                                Description, MeterId, ScenarioId, ObisGroup, m_clock())));
}

// The one body built here without the clock, so the builder gets no sending time from this client.
// SourceRecordId is passed on as 64 bits, while the meter and scenario ids are plain ints.
TWebSyncResult TKivoWebClient::SendReadoutSync(const QString &SerialNo, const QDateTime &ReadDate,
                                               const QString &ReadType, const QString &ReadoutText,
                                               qint64 SourceRecordId, int MeterId, int ScenarioId)
{
    if (!IsWebEnabled())
        return webDisabledResult();
    return PostJson(QStringLiteral("/api/delphi/readout"),
                    toJsonText(readoutBody(SerialNo, ReadDate, ReadType, ReadoutText, SourceRecordId, MeterId,
                                           ScenarioId)));
}
