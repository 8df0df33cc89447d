/*
 * Stores the values of one readout and then copies the watched ones for display. The reading time
 * is taken from the records first, because each row is stamped with it and the guarded write
 * compares it with the time already stored. Rows go in by an update followed, if nothing changed,
 * by an insert, all in one transaction. After the commit the display copy finds this readout's
 * rows again by meter and that same time. The two steps report their errors separately, and a
 * failed first step skips the second.
 */
#include "readings/index_table_writer.h"

#include "readings/readout_format.h"
#include "readings/stored_time.h"

#include "db/database.h"
#include "util/code_names.h"
#include "util/iec_value_helpers.h"
#include "util/text_helpers.h"

#include <cstdlib>

namespace {

// A line that sets the reading date or time: its first five characters are
// `code` ("0.9.2", "0.9.1"), and it is not a history line ("0.9.2*01",
// "0.9.2&01"), whose value is a past date, not the time of the reading.
bool isReadingTimeLine(QStringView lineCode, QLatin1String code)
{
    return lineCode.startsWith(code) && !lineCode.contains(u'*') && !lineCode.contains(u'&');
}

// The value and unit of a line: views into the line, or a date made of it.
struct IndexValue
{
    QStringView value;
    QStringView unit;
    bool isDate = false;
    QString made; // the text value views when it was made, not taken
};

IndexValue madeValue(QString text)
{
    IndexValue value{{}, {}, true, std::move(text)};
    // The view must be taken from `made`, since the parameter has been moved from. It stays valid
    // when the struct is returned, because a moved QString hands over its buffer.
    value.value = value.made;
    return value;
}

IndexValue indexValue(const SParsView &p)
{
    if (p.A == QLatin1String("0.9.1") || p.A == QLatin1String("0.9.2"))
        return madeValue(NormalizeIecDateTime(p.B.toString(), p.A.toString()));
    // A1 is tested as well so that a history line of 0.1.2 is also treated as a date.
    if (p.A == QLatin1String("C.2.1") || p.A == QLatin1String("0.1.2") || p.A1 == QLatin1String("0.1.2"))
        return madeValue(NormalizeIecDateTime(p.B.toString(), QStringLiteral("DT")));
    // A value split into number and unit is preferred; otherwise the whole of B is stored, with C
    // in the unit's place.
    if (!p.B1.isEmpty())
        return {p.B1, p.B2, false, {}};
    return {p.B, p.C, false, {}};
}

// Stores the row unless the table holds a newer reading of the same key:
// an update guarded by the reading time, then an insert for a new key. The
// values go by position, looked up once.
class GuardedIndexWrite
{
public:
    // Holds views only, so the texts behind them must live until write() returns.
    struct Row
    {
        qint32 meterId;
        QStringView code;
        QStringView group;
        QStringView readingTime;
        QStringView readAt;
        QStringView history;
        QStringView value;
        QStringView unit;
        QStringView description;
    };

    // Prepares both statements once for all rows. The update also accepts an equal reading time,
    // so storing the same readout again overwrites its rows, and a row without a time is
    // overwritten too.
    explicit GuardedIndexWrite(Database &db)
        : m_db(db)
        , m_update(db.prepare(
              // A value read again takes the next row id, as a new row would:
              // the deliveries know their rows by their ids.
              "UPDATE MeterTable SET rowid = (SELECT MAX(rowid) + 1 FROM MeterTable), ObisGrup = :og, "
              "MeterDateTime = :mdt, ReadAt = :readat, Val1 = :v1, "
              "Exponent = :exp, Description = :dsc WHERE MeterId = :mid AND ObisCode = :oc AND HistoriID = :hid "
              "AND (MeterDateTime IS NULL OR MeterDateTime <= :mdt)"))
        , m_insert(db.prepare(
              "INSERT OR IGNORE INTO MeterTable (MeterId, ObisCode, ObisGrup, MeterDateTime, ReadAt, HistoriID, "
              "Val1, Exponent, Description) VALUES (:mid, :oc, :og, :mdt, :readat, :hid, :v1, :exp, :dsc)"))
        , m_updateAt(positions(m_update))
        , m_insertAt(positions(m_insert))
    {
    }

    void write(const Row &row)
    {
        bindAll(m_update, m_updateAt, row);
        m_update.execute();
        // A statement has to be reset before it can be bound and run for the next row.
        m_update.reset();
        // The count belongs to the latest statement, so it must be read before the insert runs.
        if (m_db.changes() > 0)
            return;
        // Zero changes mean either a new key or a newer stored row. In the second case OR IGNORE
        // drops the insert: with 10:00 stored and 09:00 arriving, the 10:00 row stays. This relies
        // on the table's unique key.
        bindAll(m_insert, m_insertAt, row);
        m_insert.execute();
        m_insert.reset();
    }

private:
    // Filled by position in positions(). All fields are int, so the compiler would not notice two
    // swapped entries; keep both orders the same.
    struct Positions
    {
        int mid, oc, og, mdt, readat, hid, v1, exp, dsc;
    };

    static Positions positions(const Statement &statement)
    {
        return {statement.parameterIndex(":mid"), statement.parameterIndex(":oc"),
                statement.parameterIndex(":og"),  statement.parameterIndex(":mdt"),
                statement.parameterIndex(":readat"), statement.parameterIndex(":hid"),
                statement.parameterIndex(":v1"),  statement.parameterIndex(":exp"),
                statement.parameterIndex(":dsc")};
    }

    // Serves both statements because they use the same nine parameter names.
    static void bindAll(Statement &statement, const Positions &at, const Row &row)
    {
        statement.bindAt(at.mid, static_cast<qint64>(row.meterId))
            .bindAt(at.oc, row.code)
            .bindAt(at.og, row.group)
            .bindAt(at.mdt, row.readingTime)
            .bindAt(at.readat, row.readAt)
            .bindAt(at.hid, row.history)
            .bindAt(at.v1, row.value)
            .bindAt(at.exp, row.unit)
            .bindAt(at.dsc, row.description);
    }

    Database &m_db;
    // The statements must stay declared before their positions: members are initialised in
    // declaration order, and the positions are looked up in the statements.
    Statement m_update;
    Statement m_insert;
    Positions m_updateAt;
    Positions m_insertAt;
};

// Rows that kept a newer reading carry another time and are therefore not copied. The group code
// stands for the code unless it is empty. An empty EkranSayac lets every meter through; otherwise
// only the meters listed there are copied. Display rows that already exist are kept.
void copyWatchedValues(Database &db, qint32 meterId, const QString &readingTime)
{
    db.prepare("INSERT OR IGNORE INTO MeterDisplay (MeterId, LastReadDateTime, ObisCode, Val1, Unit) "
               "SELECT mt.MeterId, mt.MeterDateTime, COALESCE(NULLIF(mt.ObisGrup, ''), mt.ObisCode), mt.Val1, "
               "CAST(mt.Exponent AS TEXT) FROM MeterTable mt "
               "WHERE mt.MeterId = :mid AND mt.MeterDateTime = :mdt AND mt.HistoriID = mt.ObisCode "
               "AND COALESCE(NULLIF(mt.ObisGrup, ''), mt.ObisCode) IN "
               "(SELECT ObisCode FROM EkranObis WHERE Kaydet = 1) "
               "AND (NOT EXISTS (SELECT 1 FROM EkranSayac) "
               "OR EXISTS (SELECT 1 FROM EkranSayac WHERE MeterId = :mid)) "
               "ORDER BY mt.HistoriID")
        .bind(":mid", meterId)
        .bind(":mdt", readingTime)
        .execute();
}

// The date and wall-clock time of the readout's current date and time lines.
bool readingTimeParts(const IndexRecords &records, QDate &date, QTime &time)
{
    QString dateText;
    QString timeText;
    // No early exit: a later date or time line replaces an earlier one.
    for (const IndexRecord &record : records) {
        if (!record.hasValue)
            continue;
        const SParsView &p = record.parts;
        if (isReadingTimeLine(p.A, QLatin1String("0.9.2")))
            dateText = NormalizeIecDateTime(p.B.toString(), QStringLiteral("0.9.2"));
        else if (isReadingTimeLine(p.A, QLatin1String("0.9.1")))
            timeText = NormalizeIecDateTime(p.B.toString(), QStringLiteral("0.9.1"));
    }
    const ReadoutFormat format = ReadoutFormat::parser();
    if (dateText.isEmpty() || !format.tryReadDate(dateText, date))
        return false;
    time = QTime(0, 0);
    // A missing time leaves midnight, but a time that is present and does not read fails the whole
    // reading time. `date` may already be set then, so callers must go by the return value.
    return timeText.isEmpty() || format.tryReadTime(timeText, time);
}

} // namespace

QDateTime readoutReadingTime(const IndexRecords &records)
{
    QDate date;
    QTime time;
    return readingTimeParts(records, date, time) ? QDateTime(date, time) : QDateTime();
}

QDateTime readoutReadingTime(const QStringList &lines)
{
    return readoutReadingTime(splitIndexRecords(lines));
}

IndexTableResult writeIndexTable(Database &db, const IndexTableJob &job, const QDateTime &now)
{
    IndexTableResult result;
    QDate date;
    QTime time;
    // Stored as the meter's own date and time; the current time without one.
    QString readingTime;
    if (readingTimeParts(job.records, date, time)) {
        result.readDT = QDateTime(date, time);
        // Made from the separate parts, not from readDT: a local QDateTime can shift a time that
        // summer time skips.
        readingTime = storedTimeText(date, time);
    } else {
        result.readDT = now;
        readingTime = storedTimeText(now);
    }
    result.rowCount = static_cast<int>(job.records.size());
    // A meter clock that is ahead counts like one that is behind, and part minutes are dropped:
    // 119 s gives 1.
    result.readDiffMin = static_cast<int>(std::abs(result.readDT.secsTo(now)) / 60);

    const QString readAt = storedTimeText(now);
    try {
        // Declared before the writer, so on leaving the block the writer and its statements are
        // destroyed first.
        Transaction transaction(db);
        GuardedIndexWrite writer(db);
        // Built inside the try, so an exception from loading the names ends up in writeError
        // before a row is written.
        const StoredKodAdNames names(job.parseBrand, job.lang);
        for (const IndexRecord &record : job.records) {
            if (!record.hasValue)
                continue;
            const SParsView &p = record.parts;
            const QStringView code = p.A;
            const QStringView group = p.A1c;
            IndexValue value = indexValue(p);
            double number = 0;
            // Only text that reads as a number is changed, and only its point: with a comma as
            // separator "0123.45" is stored as "0123,45", leading zero included. Dates are
            // excluded because their points are no decimal points.
            if (job.decimalSeparator != u'.' && !value.isDate && tryReadReadoutNumber(value.value, number)) {
                value.made = value.value.toString();
                value.made.replace(u'.', job.decimalSeparator);
                value.value = value.made;
            }
            // The name is looked up by the group code first and by the full code only when that
            // gives nothing.
            QString description = names.name(group);
            if (description.isEmpty())
                description = names.name(code);
            writer.write({job.meterId, code, group.isEmpty() ? code : group, readingTime, readAt, p.A2,
                          value.value, value.unit, description});
        }
        transaction.commit();
        // Set after the commit, so a commit that throws is not reported as a success.
        result.writeSucceeded = true;
    } catch (const std::exception &error) {
        result.writeError = QString::fromUtf8(error.what());
        return result;
    }

    try {
        copyWatchedValues(db, job.meterId, readingTime);
    } catch (const std::exception &error) {
        result.displayError = QString::fromUtf8(error.what());
    }
    return result;
}
