/*
 * Puts the rows of meter readings into the database without holding up the window. A public write
 * method checks its input, copies what the write needs into a job or the captures, and submits a
 * body to `m_chain`. The body works on the writer thread and returns a completion, which goes back
 * to the window thread to log, refresh the views and, for index, profile and event rows, raise
 * `readingStored`. Bodies leave the host alone and pass their outcome on as values; completions do
 * nothing once the host is closing.
 */
#include "readings/reading_writers.h"

#include "readings/event_writer.h"
#include "readings/index_table_writer.h"
#include "readings/profile_writer.h"
#include "readings/read_notifications.h"
#include "readings/readings_host.h"
#include "readings/stored_time.h"

#include "comm/sayac_nokta.h"
#include "util/lang_res.h"

#include <QLocale>

#include <algorithm>
#include <memory>

// Both chains log through a lambda that holds the host by reference, so the host has to outlive
// this object.
ReadingWriters::ReadingWriters(ReadingsHost &host, ReadNotifier &notifier, ConnectionParams database,
                               WriterSettings settings, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_notifier(notifier)
    , m_database(std::move(database))
    , m_chain(this, settings, [&host](const QString &line) { host.AddOtoLog(line); })
    , m_files(this, settings, [&host](const QString &line) { host.AddOtoLog(line); })
{
    // The views of the meter follow first, before anyone else hears of it.
    connect(this, &ReadingWriters::readingStored, this, &ReadingWriters::refreshViews);
}

ReadingWriters::~ReadingWriters()
{
    // Bodies and completions hold `this`, so both chains are shut down here, in the destructor's
    // body, while the members they use still exist.
    m_files.shutdown();
    m_chain.shutdown();
}

// Opens a reading for the writes handed in during the scope's life. A null `writers` is allowed
// and makes the scope do nothing at either end.
ReadingWriters::ReadingScope::ReadingScope(ReadingWriters *writers)
    : m_writers(writers)
{
    if (m_writers)
        m_id = m_writers->beginReading();
}

ReadingWriters::ReadingScope::~ReadingScope()
{
    if (m_writers)
        m_writers->endReading();
}

quint64 ReadingWriters::beginReading()
{
    // The queueing methods copy `m_currentReading` into their body as they are called. A write
    // that finishes long after its scope has closed, or after a later reading has begun, therefore
    // still carries the id it was handed in with.
    m_currentReading = ++m_lastReadingId;
    return m_currentReading;
}

int ReadingWriters::drain(std::chrono::milliseconds limit)
{
    // Each chain is given the full limit, so a limit of 5 seconds can mean a wait of about 10.
    return m_files.shutdown(limit) + m_chain.shutdown(limit);
}

bool ReadingWriters::waitUntilIdle(std::chrono::milliseconds limit)
{
    // The second chain is not waited for when the first runs out of time; otherwise it gets the
    // whole limit again.
    return m_files.waitUntilIdle(limit) && m_chain.waitUntilIdle(limit);
}

void ReadingWriters::refreshViews(const ReadingStored &stored)
{
    // The two refreshes are guarded separately, so a failure in the meter's view neither keeps the
    // index grid from refreshing nor escapes into the code that raised the signal. The rows are
    // committed by now, whatever the views do.
    try {
        if (stored.meterId == m_host.veriMeterId())
            m_host.ShowVeriMeter();
    } catch (const std::exception &) {
    }
    try {
        if (stored.kinds.testFlag(ReadingKind::Index) && m_host.isEkranTabActive())
            m_host.RefreshEkranGrid();
    } catch (const std::exception &) {
    }
}

// The last step of a successful index, profile or event completion. The id is the one captured at
// hand-in, not the reading current now.
void ReadingWriters::announce(ReadingStored stored, quint64 readingId)
{
    stored.readingId = readingId;
    Q_EMIT readingStored(stored);
}

void ReadingWriters::pDBWriteMeterRawAsync(const TSayacKontekst &ctx, const QString &payload,
                                           const QString &readType)
{
    if (!m_database.isSet())
        return;
    const qint32 meterId = ctx.SayId;
    // Everything is captured by value, because `ctx` and the strings belong to the caller and may
    // be gone when the body runs.
    auto body = [this, source = m_database, meterId, payload, readType](
                    WriterConnection &connection) -> WriterChain::Completion {
        QString writeError;
        // Getting the connection is inside the try as well, so its failure is reported like that
        // of the insert. The exception is turned into text here because the completion runs later,
        // on another thread; an empty text means the row was stored. `MeterDateTime` is taken as
        // the row is written, not as it was queued.
        try {
            connection.database(source)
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
            // The row is stored at this point, so a view that cannot be reopened is logged under
            // its own heading and not as a failed write.
            try {
                m_host.reopenMeterRawView();
            } catch (const std::exception &error) {
                m_host.AddOtoLog(QStringLiteral("HATA [HamVeri görünümü]: ") + QString::fromUtf8(error.what()));
            }
        };
    };
    m_chain.submit({QStringLiteral("MeterRL %1, meter %2").arg(readType).arg(meterId), std::move(body)});
}

void ReadingWriters::AddReadNotificationAsync(const ReadNotificationRow &row)
{
    // Asked before queueing, on the window thread, where ReadNotifier belongs; an unwanted row
    // costs the writer thread nothing.
    if (!m_database.isSet() || !m_notifier.wanted(row.severity, row.meterId))
        return;
    auto body = [this, source = m_database, row](WriterConnection &connection) -> WriterChain::Completion {
        bool stored = false;
        try {
            stored = insertReadNotification(connection.database(source), row);
        } catch (const std::exception &) {
            // not stored, as when the insert itself fails: the reading is not affected
        }
        // A row that was not stored has nothing to show, so no work is sent back to the window
        // thread.
        if (!stored)
            return {};
        return [this, meterId = row.meterId] {
            if (!m_host.isClosing())
                m_notifier.notificationStored(meterId);
        };
    };
    m_chain.submit({QStringLiteral("ReadNotification %1, meter %2").arg(row.notificationType).arg(row.meterId),
                    std::move(body)});
}

// The three overloads differ in when the records are ready: lines are split here and now, given
// records are copied, and a shared readout is asked for its parts only in the body, on the writer
// thread. All end in `queueIndexTable`.
void ReadingWriters::pDBWriteTabloData(const TSayacKontekst &ctx, const QStringList &lines, const QString &brand)
{
    pDBWriteTabloData(ctx, splitIndexRecords(lines), brand);
}

void ReadingWriters::pDBWriteTabloData(const TSayacKontekst &ctx, const IndexRecords &records, const QString &brand)
{
    // An empty list ends here without a word, since this overload has no `nothingStored` to call.
    if (records.isEmpty())
        return;
    queueIndexTable(ctx, [brand, records] { return IndexReadout::Parts{brand, records}; });
}

void ReadingWriters::pDBWriteTabloData(const TSayacKontekst &ctx, std::shared_ptr<const IndexReadout> readout,
                                       NothingStored nothingStored)
{
    if (readout)
        queueIndexTable(ctx, [readout] { return readout->parts(); }, std::move(nothingStored));
}

void ReadingWriters::queueIndexTable(const TSayacKontekst &ctx, std::function<IndexReadout::Parts()> take,
                                     NothingStored nothingStored)
{
    if (!m_database.isSet())
        return;
    // Language and decimal sign are read on the calling thread and travel in the job, so a later
    // change of either does not affect a write already queued. A locale with an empty decimal sign
    // falls back to a point. Brand and records stay empty until the body fills them from `take`.
    const QString decimal = QLocale().decimalPoint();
    auto job = std::make_shared<IndexTableJob>(
        IndexTableJob{ctx.SayId, QString(), {}, GetLangResDil(), decimal.isEmpty() ? u'.' : decimal.at(0)});
    // Settled at hand-in because it asks the host and the notifier; the body merely reads the
    // flag.
    const bool summary = !m_host.isClosing() && m_notifier.wanted(notification::kInfo, ctx.SayId);
    auto body = [this, source = m_database, job, take = std::move(take), nothingStored = std::move(nothingStored),
                 summary, reading = m_currentReading](WriterConnection &connection) -> WriterChain::Completion {
        IndexTableResult result;
        bool summaryStored = false;
        try {
            IndexReadout::Parts parts = take();
            // One record with a value is enough for the whole readout to be written. With three
            // records and no value among them, or with no records at all, the database is not
            // touched and the caller hears of it through `nothingStored`, if it gave one.
            const bool anyValue = std::any_of(parts.records.cbegin(), parts.records.cend(),
                                              [](const IndexRecord &record) { return record.hasValue; });
            if (!anyValue) {
                if (!nothingStored)
                    return {};
                return [this, nothingStored] {
                    if (!m_host.isClosing())
                        nothingStored(QStringLiteral("okumada kaydedilecek satır yok"));
                };
            }
            job->parseBrand = std::move(parts.brand);
            job->records = std::move(parts.records);
            Database &db = connection.database(source);
            result = writeIndexTable(db, *job);
            // The summary goes in after the table write has succeeded. Its insert reports failure
            // by returning false and does not throw, so a lost summary leaves `result` as it is
            // and the reading is still announced.
            if (result.writeSucceeded && summary)
                summaryStored = insertReadNotification(
                    db, {notification::kTabloSummary, notification::kInfo, notification::kManualOrScenario,
                         tabloSummaryMessage(result.rowCount, result.readDT, result.readDiffMin), job->meterId,
                         QDateTime::currentDateTime(), result.readDT});
        } catch (const std::exception &error) {
            result.writeError = QString::fromUtf8(error.what());
        }
        const qint32 meterId = job->meterId;
        return [this, result, meterId, summaryStored, reading] {
            if (m_host.isClosing())
                return;
            // A failed write is logged and ends here: `nothingStored` is not called and no
            // `readingStored` is raised.
            if (!result.writeSucceeded) {
                m_host.AddOtoLog(QStringLiteral("[MeterTable] Transaction başarısız: ") + result.writeError);
                return;
            }
            // Trouble with the display copy is logged but does not stop the announcement, because
            // the rows of `MeterTable` are in.
            if (!result.displayError.isEmpty())
                m_host.AddOtoLog(QStringLiteral("[MeterDisplay] Kayıt hatası: ") + result.displayError);
            if (summaryStored)
                m_notifier.notificationStored(meterId);
            ReadingStored stored;
            stored.meterId = meterId;
            stored.kinds = ReadingKind::Index;
            stored.table = QStringLiteral("MeterTable");
            stored.firstAt = result.readDT;
            stored.lastAt = result.readDT;
            stored.rowCount = result.rowCount;
            announce(stored, reading);
        };
    };
    m_chain.submit({QStringLiteral("MeterTable, meter %1").arg(ctx.SayId), std::move(body)});
}

void ReadingWriters::pDBWriteProfilData(int meterId, const QString &komut, const QStringList &lines,
                                        int intervalMin, int kanalCount, const QString &brand,
                                        const QString &trhKomut)
{
    if (!m_database.isSet() || lines.isEmpty())
        return;
    // The lines are complete already, so the empty `take` tells `queueProfile` to use the job as
    // it is. The gap-fill limit is worked out from the time of the hand-in, so waiting in the
    // queue does not alter it.
    queueProfile(std::make_shared<ProfileJob>(ProfileJob{meterId, komut, lines, intervalMin, kanalCount, brand,
                                                         GetLangResDil(),
                                                         gapFillLimitSecs(trhKomut, QDateTime::currentDateTime())}),
                 {});
}

void ReadingWriters::pDBWriteProfilReadout(int meterId, const QString &komut,
                                           std::shared_ptr<const ProfileReadout> readout, const QString &trhKomut,
                                           NothingStored nothingStored)
{
    if (!m_database.isSet() || !readout)
        return;
    // The empty lines, the zeros for period and channel count and the empty brand are
    // placeholders, which the lambda below replaces on the writer thread before `writeProfile`
    // sees the job.
    auto job = std::make_shared<ProfileJob>(ProfileJob{meterId, komut, {}, 0, 0, {}, GetLangResDil(),
                                                       gapFillLimitSecs(trhKomut, QDateTime::currentDateTime())});
    // Returning false means there is nothing to write, and `why` tells the two cases apart: left
    // empty, the readout held no data and the matter ends silently; filled, the readout could not
    // be read and the text goes to `nothingStored`.
    queueProfile(std::move(job), [readout](ProfileJob &filled, QString &why) {
        const ProfileReadout::Parts &parts = readout->parts();
        if (!parts.hasData())
            return false;
        why = parts.unreadable;
        if (!why.isEmpty())
            return false;
        filled.lines = parts.lines;
        filled.intervalMin = parts.header.periodMin;
        filled.kanalCount = parts.header.kanalCount;
        filled.brand = parts.brand;
        return true;
    }, std::move(nothingStored));
}

// Common path of both profile methods. The job is shared between body and completion, so what
// `take` fills in on the writer thread is there when the completion words its messages; the body
// has finished with it by then.
void ReadingWriters::queueProfile(std::shared_ptr<ProfileJob> job, std::function<bool(ProfileJob &, QString &)> take,
                                  NothingStored nothingStored)
{
    const qint32 meterId = job->meterId;
    const QString komut = job->komut;
    const bool summary = !m_host.isClosing() && m_notifier.wanted(notification::kInfo, meterId);
    auto body = [this, source = m_database, job, take = std::move(take), nothingStored = std::move(nothingStored),
                 summary, reading = m_currentReading](WriterConnection &connection) -> WriterChain::Completion {
        ProfileResult result;
        bool summaryStored = false;
        try {
            QString why;
            // `take` is tested first because calling an empty `std::function` throws.
            if (take && !take(*job, why)) {
                if (why.isEmpty() || !nothingStored)
                    return {}; // nothing to store, nothing to tell
                return [this, nothingStored, why] {
                    if (!m_host.isClosing())
                        nothingStored(why);
                };
            }
            Database &db = connection.database(source);
            result = writeProfile(db, *job, connection.settings());
            // A write can be committed and yet hold no period; such a reading gets no summary row.
            if (result.committed && result.periodCount > 0 && summary)
                summaryStored = insertReadNotification(
                    db, {notification::kProfilSummary, notification::kInfo, notification::kManualOrScenario,
                         profilSummaryMessage(job->komut, result.tableName, result.gapCount, result.lastYpsaat),
                         job->meterId, QDateTime::currentDateTime(), result.lastYpsaat});
        } catch (const std::exception &error) {
            // The table name is set here because the exception may have come before `writeProfile`
            // filled it in, and the log line starts with it.
            result.tableName = profileTableName(job->komut);
            result.writeError = result.tableName + QStringLiteral(" baglanti: ") + QString::fromUtf8(error.what());
        }
        return [this, result, job, summaryStored, reading, nothingStored] {
            if (m_host.isClosing())
                return;
            // Gap lines and the count of unreadable dates are logged before the outcome is looked
            // at, so they appear for refused and failed writes too.
            for (const QString &line : result.gapLog)
                m_host.AddOtoLog(line);
            if (result.dateErrCount > 0)
                m_host.AddOtoLog(QStringLiteral("HATA [PROFIL-DB tarih]: %1 satır dönüştürülemedi (ilk: \"%2\"); "
                                                "hesaplanan zaman kullanıldı.")
                                     .arg(result.dateErrCount)
                                     .arg(result.firstBadDate));
            // Looked at before `committed`, so a refused reading is told with its own reason and
            // not as a database error. The reason goes to the callback or, without one, to the
            // log, not to both.
            if (!result.refused.isEmpty()) {
                if (nothingStored)
                    nothingStored(result.refused);
                else
                    m_host.AddOtoLog(QStringLiteral("HATA [PROFIL-DB kaydet] ") + result.refused);
                return;
            }
            if (!result.committed) {
                m_host.AddOtoLog(QStringLiteral("HATA [PROFIL-DB kaydet] ") + result.writeError);
                return;
            }
            // Committed, but no period came of it. With 96 lines handed in, the callback gets
            // "okumanın 96 satırından kaydedilecek dönem çıkmadı"; without a callback nothing is
            // logged. Either way `readingStored` is not raised, so nobody waits on rows that do
            // not exist.
            if (result.periodCount == 0) {
                if (nothingStored)
                    nothingStored(QStringLiteral("okumanın %1 satırından kaydedilecek dönem çıkmadı")
                                      .arg(job->lines.size()));
                return;
            }
            if (summaryStored)
                m_notifier.notificationStored(job->meterId);
            ReadingStored stored;
            stored.meterId = job->meterId;
            stored.kinds = ReadingKind::Profile;
            stored.table = result.tableName;
            stored.komut = job->komut;
            stored.firstAt = result.firstYpsaat;
            stored.lastAt = result.lastYpsaat;
            stored.rowCount = result.periodCount;
            announce(stored, reading);
        };
    };
    m_chain.submit({QStringLiteral("%1 %2, meter %3").arg(profileTableName(komut), komut).arg(meterId),
                    std::move(body)});
}

void ReadingWriters::pDBWriteEventData(int meterId, const QString &komut, const QStringList &lines,
                                       const QDateTime &readAt)
{
    if (!m_database.isSet() || lines.isEmpty())
        return;
    // `readAt` travels with the job because records whose own time cannot be read are stored under
    // the reading time.
    queueEvents(std::make_shared<EventJob>(EventJob{meterId, komut, lines, GetLangResDil(), readAt}), {});
}

void ReadingWriters::pDBWriteEventReadout(int meterId, const QString &komut,
                                          std::shared_ptr<const ProfileReadout> readout, const QDateTime &readAt,
                                          NothingStored nothingStored)
{
    if (!m_database.isSet() || !readout)
        return;
    // The readout is opened in the lambda, on the writer thread. Unlike the profile's, this `take`
    // gives no reason: a readout without data is dropped silently, even when the caller passed
    // `nothingStored`.
    queueEvents(std::make_shared<EventJob>(EventJob{meterId, komut, {}, GetLangResDil(), readAt}),
                [readout](EventJob &filled) {
                    const ProfileReadout::Parts &parts = readout->parts();
                    if (!parts.hasData())
                        return false;
                    filled.lines = parts.lines.toStringList();
                    return true;
                },
                std::move(nothingStored));
}

// Runs the same course as `queueProfile`, with the same order of checks in its completion:
// refused, not committed, no records, stored. Keep the two in step when changing how an outcome is
// told.
void ReadingWriters::queueEvents(std::shared_ptr<EventJob> job, std::function<bool(EventJob &)> take,
                                 NothingStored nothingStored)
{
    const qint32 meterId = job->meterId;
    const QString komut = job->komut;
    const bool summary = !m_host.isClosing() && m_notifier.wanted(notification::kInfo, meterId);
    auto body = [this, source = m_database, job, take = std::move(take), nothingStored = std::move(nothingStored),
                 summary, reading = m_currentReading](WriterConnection &connection) -> WriterChain::Completion {
        EventResult result;
        bool summaryStored = false;
        try {
            if (take && !take(*job))
                return {}; // nothing to store, nothing to tell
            Database &db = connection.database(source);
            result = writeEvents(db, *job, connection.settings());
            // The summary names `lastEvtDT`, whereas the announcement below spans `earliestDT` to
            // `latestDT`.
            if (result.committed && result.recordCount > 0 && summary)
                summaryStored = insertReadNotification(
                    db, {notification::kEventSummary, notification::kInfo, notification::kManualOrScenario,
                         eventSummaryMessage(job->komut, result.lastEvtDT), job->meterId,
                         QDateTime::currentDateTime(), result.lastEvtDT});
        } catch (const std::exception &error) {
            result.writeError = QStringLiteral("MeterEvent baglanti: ") + QString::fromUtf8(error.what());
        }
        // Holding the job keeps its lines alive for the count in the message about a reading
        // without events.
        return [this, result, job, summaryStored, reading, nothingStored] {
            if (m_host.isClosing())
                return;
            if (result.badTimeCount > 0)
                m_host.AddOtoLog(QStringLiteral("HATA [OLAY-DB tarih]: %1 kayıt zamanı okunamadı, okuma zamanıyla "
                                                "kaydedildi (ilk: \"%2\").")
                                     .arg(result.badTimeCount)
                                     .arg(result.firstBadTime));
            if (!result.refused.isEmpty()) {
                if (nothingStored)
                    nothingStored(result.refused);
                else
                    m_host.AddOtoLog(QStringLiteral("HATA [OLAY-DB kaydet] ") + result.refused);
                return;
            }
            if (!result.committed) {
                m_host.AddOtoLog(QStringLiteral("HATA [OLAY-DB kaydet] ") + result.writeError);
                return;
            }
            if (result.recordCount == 0) {
                if (nothingStored)
                    nothingStored(QStringLiteral("okumanın %1 satırından kaydedilecek olay çıkmadı")
                                      .arg(job->lines.size()));
                return;
            }
            // The notifications pane is refreshed before the announcement, so whoever reacts to
            // `readingStored` finds the summary already handled.
            if (summaryStored)
                m_notifier.notificationStored(job->meterId);
            ReadingStored stored;
            stored.meterId = job->meterId;
            stored.kinds = ReadingKind::Events;
            stored.table = QStringLiteral("MeterEvent");
            stored.komut = job->komut;
            stored.firstAt = result.earliestDT;
            stored.lastAt = result.latestDT;
            stored.rowCount = result.recordCount;
            announce(stored, reading);
        };
    };
    m_chain.submit({QStringLiteral("MeterEvent %1, meter %2").arg(komut).arg(meterId), std::move(body)});
}
