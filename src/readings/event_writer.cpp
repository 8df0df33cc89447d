/*
 * Stores the event records of one readout in MeterEvent as a single unit. writeEvents runs up to
 * three attempts, each with its own transaction and a fresh result; runAttempt parses the lines,
 * upserts the records and gathers counts and the time range. An exception leads to the next
 * attempt, while a record that cannot be stored makes the attempt refuse the whole readout, which
 * is final.
 */
#include "readings/event_writer.h"

#include "readings/parse_records.h"
#include "readings/profile_lines.h"
#include "readings/readout_format.h"
#include "readings/stored_time.h"

#include "db/database.h"
#include "util/iec_value_helpers.h"
#include "util/meter_decoders.h"

namespace {

constexpr int kAttempts = 3;
const std::chrono::milliseconds kRetryUnit(250);

// Joins the optional fields of a record. "ABC" with count "2" gives "ABC" and the three values
// behind it; "AB" with count "0" gives an empty text. A count that is not a number is taken as no
// values.
QString extraText(const QString &f3, const QString &f4, const QString &f5, const QString &f6, const QString &f7)
{
    QString extra = f3.size() > 2 ? f3 : QString();
    bool ok = false;
    const int count = f4.trimmed().toInt(&ok);
    if (ok && count > 0)
        extra += u' ' + f5 + u' ' + f6 + u' ' + f7;
    return extra.trimmed();
}

// Stores a record or replaces its description: an update of the known
// record, then an insert of a new one.
class EventUpsert
{
public:
    explicit EventUpsert(Database &db)
        : m_db(db)
        , m_update(db.prepare("UPDATE MeterEvent SET Description = :dsc WHERE MeterId = :mid AND "
                              "EventType = :typ AND EventDateTime = :evt AND EventCode = :code"))
        , m_insert(db.prepare("INSERT INTO MeterEvent (MeterId, EventType, EventDateTime, EventCode, "
                              "Description) VALUES (:mid, :typ, :evt, :code, :dsc)"))
    {
    }

    void store(qint32 meterId, const QString &type, const QString &when, const QString &code,
               const QString &description)
    {
        // Both statements take the same five parameters, so one binding serves either. The insert
        // runs only when the update matched no row; a record repeated within the readout therefore
        // replaces the earlier description.
        for (Statement *statement : {&m_update, &m_insert}) {
            statement->bind(":mid", meterId)
                .bind(":typ", type)
                .bind(":evt", when)
                .bind(":code", code)
                .bind(":dsc", description);
            try {
                statement->execute();
            } catch (...) {
                // The statements are reused for the next record, so they are reset on failure too.
                statement->reset();
                throw;
            }
            statement->reset();
            if (statement == &m_update && m_db.changes() > 0)
                return;
        }
    }

private:
    Database &m_db;
    Statement m_update;
    Statement m_insert;
};

void runAttempt(Database &db, const EventJob &job, EventResult &result)
{
    Transaction transaction(db);
    EventUpsert upsert(db);
    const ReadoutFormat format = ReadoutFormat::parser();
    const QDateTime now = job.now.isValid() ? job.now : QDateTime::currentDateTime();
    qsizetype records = 0;
    QString firstLost;
    for (const QString &line : job.lines) {
        if (!isRecordLine(line))
            continue;
        ++records;
        // A record line without a block header cannot be parsed, yet it has been counted, so it
        // makes the totals differ below and the readout is refused.
        if (!isBlockHeaderLine(line)) {
            if (firstLost.isEmpty())
                firstLost = line;
            continue;
        }
        const QStringList f = bracketFields(line, 7);
        const QString &f1 = f[0];
        QDate date;
        QTime time;
        const QString normal = NormalizeIecDateTime(f1, QStringLiteral("DT"));
        if (normal.isEmpty() || !format.tryReadDateTimeParts(normal, date, time) || date == zeroDay()) {
            // The record is kept, at the time it was read.
            ++result.badTimeCount;
            if (result.firstBadTime.isEmpty())
                result.firstBadTime = f1;
            date = now.date();
            // Milliseconds are dropped, leaving whole seconds.
            time = QTime(now.time().hour(), now.time().minute(), now.time().second());
        }
        // The decoded text is part of the key the update matches, so the same event in another
        // wording is stored as a new row.
        const QString code = eventCodeText(job.komut, f[1], job.lang);
        const QString extra = extraText(f[2], f[3], f[4], f[5], f[6]);
        try {
            upsert.store(job.meterId, job.komut, storedTimeText(date, time), code, extra);
        } catch (const std::exception &error) {
            // A locked or busy database goes out to writeEvents for another attempt. Other errors
            // only mark the record as lost, and the loop goes on so that the refusal can give full
            // counts.
            if (isLockedOrBusyError(error))
                throw;
            if (firstLost.isEmpty())
                firstLost = line;
            continue;
        }
        // Reading the parts as UTC keeps the comparisons free of daylight-saving shifts.
        result.lastEvtDT = QDateTime(date, time, Qt::UTC);
        if (!result.earliestDT.isValid() || result.lastEvtDT < result.earliestDT)
            result.earliestDT = result.lastEvtDT;
        if (!result.latestDT.isValid() || result.lastEvtDT > result.latestDT)
            result.latestDT = result.lastEvtDT;
        ++result.recordCount;
    }
    if (result.recordCount < records) {
        // Rolled back: the log is stored whole or not at all.
        const QString why = QStringLiteral("okumanın %1 olay kaydından %2 tanesi kaydedilebildi (ilk kaydedilemeyen: "
                                           "\"%3\")")
                                .arg(records)
                                .arg(result.recordCount)
                                .arg(firstLost);
        // The reason is built first because it needs the count cleared here: with 9 of 10 records
        // stored it names 10 and 9. Clearing keeps times and counts of rows that were not kept out
        // of the answer. A readout without records has 0 of 0 and commits.
        result = EventResult{};
        result.refused = why;
        return;
    }
    transaction.commit();
}

} // namespace

// An unknown command leaves the code field as it came.
QString eventCodeText(const QString &komut, const QString &codeField, int lang)
{
    if (komut == QLatin1String("P.200"))
        return DecodeGridEvent(HexToInt(codeField), lang);
    if (komut == QLatin1String("P.210"))
        return DecodeTamperEvent(HexToInt(codeField), lang);
    if (komut == QLatin1String("P.211"))
        return DecodeVoltageEvent(HexToInt(codeField), lang);
    return codeField;
}

EventResult writeEvents(Database &db, const EventJob &job, const WriterSettings &settings)
{
    EventResult result;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        EventResult trial;
        try {
            runAttempt(db, job, trial);
            trial.committed = trial.refused.isEmpty();
            return trial;
        } catch (const std::exception &error) {
            // After the last failure the caller gets that attempt's counts together with its
            // error, so writeError has to be looked at before the counts are trusted.
            result = trial;
            result.writeError = QStringLiteral("MeterEvent deneme %1/3: %2")
                                    .arg(attempt)
                                    .arg(QString::fromUtf8(error.what()));
        }
        // The pause grows with the attempt: 250 ms after the first, 500 ms after the second, none
        // after the third.
        if (attempt < kAttempts)
            settings.sleepFor(attempt * kRetryUnit);
    }
    return result;
}
