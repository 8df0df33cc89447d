/*
 * Words the rows of `ReadNotification`, stores them and tells the window about them. The text
 * functions turn a job's fields, or the counts and times of a finished write, into a source or a
 * message; the insert works on whatever connection its caller hands in. ReadNotifier stands on the
 * window's side of this: `wanted` is asked before a row is queued, and `notificationStored`
 * follows once the insert has returned true.
 */
#include "readings/read_notifications.h"

#include "readings/readings_host.h"
#include "readings/stored_time.h"

#include "comm/sayac_nokta.h"
#include "db/tf_dm.h"
#include "platform/registry_settings.h"

namespace {

constexpr int kMaxMessage = 1000;

} // namespace

QString readErrorConnectionText(const TSayacKontekst &ctx)
{
    if (ctx.ConnectionType.compare(QLatin1String("TCPIP"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("TCP@%1:%2").arg(ctx.IpNo, ctx.IpPort);
    if (ctx.ConnectionType.compare(QLatin1String("Optic"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Optic COM%1").arg(ctx.ComPort);
    // Whatever is neither of the two types above ends here, an empty type included, and is shown
    // as a serial port: type "RS485" on port 3 at 9600 gives "RS485 COM3 9600 baud".
    return QStringLiteral("%1 COM%2 %3 baud").arg(ctx.ConnectionType).arg(ctx.ComPort).arg(ctx.Baud);
}

QString readErrorSource(const TSayacKontekst &ctx)
{
    // Scenario ids count from 1; 0 or a negative id marks a job that no scenario started.
    const QString run =
        ctx.SenaryoId < 1 ? QStringLiteral("Oto/Manuel") : QStringLiteral("Senaryo #%1").arg(ctx.SenaryoId);
    return QStringLiteral("%1 | %2 | %3/%4 | %5")
        .arg(run, ctx.SaySer, ctx.Grup, ctx.Komut, readErrorConnectionText(ctx));
}

namespace {

QString readErrorText(const QString &format, const TSayacKontekst &ctx, const QString &result)
{
    // The result and the connection go in with one `arg` call, so a "%5" inside the result stays
    // plain text and is not taken for the place of the connection.
    const QString message = format.arg(ctx.Grup + u'/' + ctx.Komut)
                                 .arg(ctx.RetryAttempt)
                                 .arg(ctx.RetryMax)
                                 .arg(result.trimmed(), readErrorConnectionText(ctx));
    return message.left(kMaxMessage);
}

} // namespace

QString readErrorMessage(const TSayacKontekst &ctx, const QString &result)
{
    return readErrorText(QStringLiteral("%1: deneme %2/%3 başarısız. %4 | %5"), ctx, result);
}

QString readErrorFinalMessage(const TSayacKontekst &ctx, const QString &result)
{
    return readErrorText(QStringLiteral("%1: deneme %2/%3 başarısız, tekrar denenmeyecek. %4 | %5"), ctx, result);
}

QString tabloSummaryMessage(int rowCount, const QDateTime &readDT, int readDiffMin)
{
    return QStringLiteral("Rows=%1 ReadDT=%2 DiffMin=%3").arg(rowCount).arg(storedTimeText(readDT)).arg(readDiffMin);
}

QString profilSummaryMessage(const QString &komut, const QString &table, int gapCount, const QDateTime &lastYpsaat)
{
    return QStringLiteral("Komut=%1 Table=%2 Gaps=%3 LastMeterAt=%4")
        .arg(komut, table)
        .arg(gapCount)
        .arg(storedTimeText(lastYpsaat));
}

QString eventSummaryMessage(const QString &komut, const QDateTime &lastEvtDT)
{
    return QStringLiteral("Komut=%1 LastMeterAt=%2").arg(komut, storedTimeText(lastEvtDT));
}

QString osfSummaryMessage(const QDateTime &first, const QDateTime &last)
{
    return QStringLiteral("Range=%1..%2").arg(storedTimeText(first), storedTimeText(last));
}

ReadNotifier::ReadNotifier(ReadingsHost &host)
    : m_host(host)
{
}

bool insertReadNotification(Database &db, const ReadNotificationRow &row)
{
    try {
        // `CreatedAt` is the moment of the insert, while `SystemAt` and `MeterAt` come with the
        // row and may be older.
        db.prepare("INSERT INTO ReadNotification (MeterId, NotificationType, Severity, Source, SystemAt, "
                   "MeterAt, Message, CreatedAt) VALUES (:mid, :nt, :sev, :src, :sys, :met, :msg, :crt)")
            .bind(":mid", row.meterId)
            .bind(":nt", row.notificationType)
            .bind(":sev", row.severity)
            .bind(":src", row.source)
            .bind(":sys", storedTimeText(row.systemAt))
            .bind(":met", storedTimeText(row.meterAt))
            .bind(":msg", row.message)
            .bind(":crt", storedTimeText(QDateTime::currentDateTime()))
            .execute();
        return true;
    } catch (const std::exception &) {
        // A notification that cannot be stored (its meter gone, the file
        // busy) is dropped: the reading it tells of is not affected.
        return false;
    }
}

bool ReadNotifier::wanted(const QString &severity, int meterId) const
{
    if (meterId <= 0)
        return false;
    // At level 0 a "WARN" row for meter 12 is kept and an "info" row is not, whatever its case;
    // from level 1 on both are kept.
    return !(readLogLevel() <= 0 && severity.compare(notification::kInfo, Qt::CaseInsensitive) == 0);
}

void ReadNotifier::notificationStored(int meterId)
{
    // The pane shows rows while the window's connection is open.
    if (fDm && fDm->conQDB1().connected() && meterId == m_host.veriMeterId())
        m_host.RefreshVeriBildirim(meterId);
}
