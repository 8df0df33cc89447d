// The OSF readouts, the file work, the waits for queued writes and the
// window's short writes of the reading writers.
#include "readings/reading_writers.h"

#include "readings/osf_export.h"
#include "readings/osf_readout.h"
#include "readings/read_notifications.h"
#include "readings/readings_host.h"
#include "readings/readout_error.h"

#include "comm/sayac_nokta.h"
#include "util/lang_res.h"

namespace {

// Stores the readout and makes its sheets on the writer's connection; the
// first failure ends the work and is kept with its stage.
ReadingWriters::OsfOutcome storeAndExportOsf(Database &db, const TSayacKontekst &ctx, const QString &raw,
                                             const QDateTime &readAt, int lang,
                                             const std::function<QDateTime()> &now, bool summary,
                                             ReadingWriters::OsfRoad road)
{
    ReadingWriters::OsfOutcome outcome;
    // Names the step in progress for the catch block below. It moves to "export" only once the
    // store has returned, so an exception from SaveOsfReadout is reported as "parse" and one from
    // the sheets or the summary row as "export".
    QString stage = QStringLiteral("parse");
    try {
        const OsfStoreResult stored =
            SaveOsfReadout(db, raw, ctx.SayId, readAt, [&outcome](const QString &line) { outcome.storeLog << line; },
                           gapFillLimitSecs(ctx.TrhKomut, readAt));
        // A refused readout comes back as a result, not an exception, so failedStage stays empty
        // and only notStored tells of it. A Reading ends here; a Reparse goes on and builds its
        // sheets from the same result.
        if (!stored.ok) {
            outcome.notStoredKind = stored.failureKind;
            outcome.notStored = stored.failure;
            if (road == ReadingWriters::OsfRoad::Reading)
                return outcome;
        }
        // Set before the export starts: if the sheets then throw, the outcome has stored true
        // together with failedStage "export", and the readout still counts as stored.
        outcome.stored = stored.ok;
        outcome.firstAt = stored.firstAt;
        outcome.lastAt = stored.lastAt;
        stage = QStringLiteral("export");
        OsfExportRequest request = osfExportRequestFor(stored, ctx, {});
        request.lang = lang;
        request.now = now;
        // The files a reading asks to see are opened on the window thread.
        QStringList *toOpen = &outcome.toOpen;
        // The request keeps a pointer into the local outcome, so it must not be used after this
        // function returns.
        request.open = [toOpen](const QString &path) { toOpen->append(path); };
        request.log = [&outcome](const QString &line) { outcome.storeLog << line; };
        ExportOsfExcel(db, request);
        // Comes after the export, so sheets that throw also leave the reading without its summary
        // row.
        if (summary && stored.ok)
            outcome.summaryStored = insertReadNotification(
                db, {notification::kOsfSummary, notification::kInfo, ctx.Grup,
                     osfSummaryMessage(stored.firstAt, stored.lastAt), ctx.SayId,
                     now ? now() : QDateTime::currentDateTime(), stored.lastAt});
    } catch (const std::exception &error) {
        outcome.failedStage = stage;
        outcome.failureKind = errorKindName(error);
        outcome.failure = errorText(error);
    }
    return outcome;
}

} // namespace

void ReadingWriters::storeOsfReadout(const TSayacKontekst &ctx, const QString &raw, const QDateTime &readAt,
                                     std::function<QDateTime()> now, std::function<void(const OsfOutcome &)> done,
                                     OsfRoad road)
{
    // Without a database nothing is queued: done runs inside this call, before it returns, and
    // readingStored is not raised.
    if (!m_database.isSet()) {
        OsfOutcome outcome;
        outcome.failedStage = QStringLiteral("parse");
        outcome.failureKind = QStringLiteral("DbError");
        outcome.failure = QStringLiteral("veritabanı modülü yok");
        done(outcome);
        return;
    }
    // Settled here on the window thread, so the writer thread gets a plain bool and need not ask
    // the host or the notifier.
    const bool summary =
        road == OsfRoad::Reading && !m_host.isClosing() && m_notifier.wanted(notification::kInfo, ctx.SayId);
    // The job owns copies of all it uses, because it runs after this call has returned.
    // m_currentReading is taken now, since the ReadingScope may have ended and reset it to 0 by
    // the time the write runs.
    auto body = [this, source = m_database, ctx, raw, readAt, lang = GetLangResDil(), now = std::move(now),
                 summary, road, done = std::move(done), reading = m_currentReading](
                    WriterConnection &connection) -> WriterChain::Completion {
        OsfOutcome outcome;
        try {
            outcome = storeAndExportOsf(connection.database(source), ctx, raw, readAt, lang, now, summary, road);
        } catch (const std::exception &error) {
            // storeAndExportOsf turns its own std::exceptions into an outcome, so this mainly
            // catches a connection that cannot be opened. That too counts as "parse", as nothing
            // was stored.
            outcome.failedStage = QStringLiteral("parse");
            outcome.failureKind = errorKindName(error);
            outcome.failure = errorText(error);
        }
        return [this, outcome, done, ctx, reading] {
            if (m_host.isClosing())
                return;
            // Runs for failures as well, so the caller has to look at the outcome's fields.
            done(outcome);
            if (outcome.summaryStored)
                m_notifier.notificationStored(ctx.SayId);
            // A Reparse that stored nothing stops here even if its sheets were made: no rows
            // changed, so no view needs refreshing.
            if (!outcome.stored)
                return;
            ReadingStored stored;
            stored.meterId = ctx.SayId;
            stored.kinds = ReadingKind::Osf;
            stored.table = QStringLiteral("OsfData");
            stored.komut = ctx.Komut;
            stored.firstAt = outcome.firstAt;
            stored.lastAt = outcome.lastAt;
            announce(stored, reading);
        };
    };
    m_chain.submit({QStringLiteral("OsfData, meter %1").arg(ctx.SayId), std::move(body)});
}

void ReadingWriters::submitFileWork(const QString &description, std::function<WriterChain::Completion()> work)
{
    // The work itself runs even while the window is closing; only its completion is held back. An
    // empty completion is passed on as empty, since calling it would throw.
    auto body = [this, work = std::move(work), description](WriterConnection &) -> WriterChain::Completion {
        WriterChain::Completion completion = work();
        if (!completion)
            return {};
        return [this, completion] {
            if (!m_host.isClosing())
                completion();
        };
    };
    m_files.submit({description, std::move(body)});
}

void ReadingWriters::afterQueuedWrites(std::function<void()> done)
{
    // An empty job used as a marker: the chain runs in order, so its completion follows those of
    // the earlier writes. File work sits on the other chain and is not waited for.
    auto body = [done = std::move(done)](WriterConnection &) -> WriterChain::Completion { return done; };
    m_chain.submit({QStringLiteral("bekleyen yazmaların sonu"), std::move(body)});
}

void ReadingWriters::RunInWriteTransactionAsync(const QString &description, std::function<void(Database &)> work,
                                                std::function<void(const QString &error)> done)
{
    // As with the OSF readout, done is called before this function returns, here with the
    // description in front of the message.
    if (!m_database.isSet()) {
        done(QStringLiteral("%1: veritabanı modülü yok").arg(description));
        return;
    }
    auto body = [this, source = m_database, work = std::move(work), done = std::move(done)](
                    WriterConnection &connection) -> WriterChain::Completion {
        QString error;
        try {
            // A locked or busy database makes the transaction run again, so work may be called
            // more than once and must not rely on side effects outside the database.
            RunInWriteTransaction(connection.database(source), work, connection.settings());
        } catch (const std::exception &failure) {
            error = QString::fromUtf8(failure.what());
        }
        // The error text is copied into the completion because the job's locals are gone when the
        // window thread runs it.
        return [this, done, error] {
            if (!m_host.isClosing())
                done(error);
        };
    };
    m_chain.submit({description, std::move(body)});
}
