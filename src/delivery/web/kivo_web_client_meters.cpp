// Meter synchronisation of the web client.
#include "delivery/web/kivo_web_client.h"

#include "db/database.h"
#include "delivery/web/meter_json.h"
#include "platform/web_switch.h"

#include <optional>

namespace {

// Gives none both for an empty source and for a failed open, so callers have one case to handle.
// Exceptions other than DbError pass through.
std::optional<Database> openMainDatabase(const QString &paramsText)
{
    if (paramsText.isEmpty())
        return std::nullopt;
    try {
        return Database::open(ConnectionParams::fromText(paramsText));
    } catch (const DbError &) {
        return std::nullopt;
    }
}

} // namespace

// Opens a connection for this one count and closes it on return. An empty table gives 0, which is
// a real count; -1 is kept for a failure.
int TKivoWebClient::CountLocalMeters()
{
    std::optional<Database> db = openMainDatabase(m_mainDatabaseParams);
    if (!db)
        return -1;
    try {
        Statement count = db->prepare("SELECT COUNT(1) AS C FROM Meter");
        return count.step() ? count.integer(0) : -1;
    } catch (const DbError &) {
        return -1;
    }
}

TWebSyncResult TKivoWebClient::SyncMeters(Database *connection)
{
    if (!IsWebEnabled())
        return webDisabledResult();
    // Declared outside the block below because `connection` may point into it until the last row
    // is read.
    std::optional<Database> own;
    if (!connection) {
        own = openMainDatabase(m_mainDatabaseParams);
        if (!own)
            return {false, 0, QStringLiteral("DB not connected")};
        connection = &*own;
    }
    // Starting as an array makes an empty table post "[]" instead of "null".
    JsonValue meters = JsonValue::array();
    try {
        // All rows are gathered before anything is sent, so an error halfway through the table
        // ends without a request and the service does not get a partial list.
        Statement rows = connection->prepare(kMeterSyncSelect);
        while (rows.step())
            meters.push_back(meterRowObject(rows));
    } catch (const DbError &error) {
        return {false, 0, QStringLiteral("cannot read the meters: ") + QString::fromUtf8(error.what())};
    }
    return PostJson(QStringLiteral("/api/delphi/sync-meters"), toJsonText(meters));
}

TWebSyncResult TKivoWebClient::SendMeterSync(
    const QString &SerialNumber, const QString &MeterCode, const QString &MeterType,
    const QString &MeterProducer, const QString &MeterModel, const QString &AboneNo,
    const QString &FirmaAdi, const QString &KontakKisi, const QString &CepTel, const QString &Eposta,
    const QString &ComType, const QString &PhyAdress, const QString &TcpIpNo, const QString &Pws,
    const QString &Clist, const QString &Dlist, const QString &CronExpr, int TcpPortNo, int EndBaud,
    bool Auto)
{
    if (!IsWebEnabled())
        return webDisabledResult();
    // The values are matched by position and nearly all are strings, so two swapped ones would
    // still compile and send wrong data.
    const MeterSyncValues meter{SerialNumber, MeterCode, MeterType, MeterProducer, MeterModel,
                                AboneNo,      FirmaAdi,  KontakKisi, CepTel,       Eposta,
                                ComType,      PhyAdress, TcpIpNo,   Pws,          Clist,
                                Dlist,        CronExpr,  TcpPortNo, EndBaud,      Auto};
    TWebSyncResult result =
        PostJson(QStringLiteral("/api/delphi/sync-meter"), toJsonText(meterSyncObject(meter)));
    // A post that was only queued also has Success false, so the counts are compared only after
    // the service has taken this meter.
    if (!result.Success)
        return result;

    const int local = CountLocalMeters();
    int remote = -1;
    // The remote count is asked for even when the local one is -1; either one missing skips the
    // comparison. With local 12 and remote 11 all meters are sent again. The outcome goes only
    // into the message: Success stays that of the single meter, even if the full sync fails.
    if (GetRemoteMeterCount(remote) && local >= 0 && local != remote) {
        const TWebSyncResult full = SyncMeters(nullptr);
        const QString note = QStringLiteral(" | full_sync_triggered(local=%1 remote=%2): ").arg(local).arg(remote);
        result.Message += full.Success ? note + QStringLiteral("ok")
                                       : note + QStringLiteral("failed(%1)").arg(full.Message);
    }
    return result;
}

TWebSyncResult TKivoWebClient::SendMeterDelete(const QString &SerialNumber, const QString &MeterCode,
                                               const QString &MeterType, const QString &MeterProducer)
{
    if (!IsWebEnabled())
        return webDisabledResult();
    const MeterDeleteKey key{SerialNumber, MeterCode, MeterType, MeterProducer};
    return PostJson(QStringLiteral("/api/delphi/delete-meter"), toJsonText(meterDeleteObject(key)));
}

// Compares the two row counts and sends all meters when they differ. Equal counts pass as aligned
// whatever the rows contain, so a changed meter is not noticed here.
TWebSyncResult TKivoWebClient::EnsureMeterCountAligned()
{
    if (!IsWebEnabled())
        return webDisabledResult();
    // The local count comes first, so an unreadable database ends the call without a request.
    const int local = CountLocalMeters();
    if (local < 0)
        return {false, 0, QStringLiteral("local_meter_count_unavailable")};
    int remote = -1;
    if (!GetRemoteMeterCount(remote))
        return {false, 0, QStringLiteral("remote_meter_count_unavailable")};
    if (local == remote)
        return {true, 200, QStringLiteral("meter_count_match(local=%1 remote=%2)").arg(local).arg(remote)};
    TWebSyncResult result = SyncMeters(nullptr);
    // The note follows the post's own message. A full sync that was put in the outbox has Success
    // false and is therefore noted as failed too.
    result.Message += (result.Success ? QStringLiteral(" | startup_full_sync_triggered(local=%1 remote=%2)")
                                      : QStringLiteral(" | startup_full_sync_failed(local=%1 remote=%2)"))
                          .arg(local)
                          .arg(remote);
    return result;
}
