/*
 * Builds the callback through which a writer that stored nothing reports a failed reading: a line
 * in the host's log first, then a warning row handed to the writers.
 */
#include "readings/nothing_stored_report.h"

#include "readings/read_notifications.h"
#include "readings/readings_host.h"

#include "comm/sayac_nokta.h"

ReadingWriters::NothingStored nothingStoredReport(ReadingsHost &host, ReadingWriters &writers,
                                                  const TSayacKontekst &ctx, const QString &writer,
                                                  const std::function<QDateTime()> &clock)
{
    // The host and the writers are held as bare pointers and must outlive this callback; context,
    // writer name and clock are copied.
    return [host = &host, writers = &writers, ctx, writer, clock](const QString &reason) {
        host->AddOtoLog(
            QStringLiteral("HATA [%1]: %2 %3/%4: %5").arg(writer, ctx.SaySer, ctx.Grup, ctx.Komut, reason));
        const QDateTime at = clock ? clock() : QDateTime::currentDateTime();
        writers->AddReadNotificationAsync({notification::kReadError, notification::kWarn, readErrorSource(ctx),
                                           readErrorFinalMessage(ctx, reason), ctx.SayId, at, at});
    };
}
