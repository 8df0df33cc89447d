#include "readings/index_table_writer.h"

#include "readings/readout_format.h"
#include "readings/stored_time.h"

#include "db/database.h"
#include "util/code_names.h"
#include "util/iec_value_helpers.h"
#include "util/text_helpers.h"

#include <cstdlib>
#include <functional>

namespace {

const QString kStar = QStringLiteral("*");
const QString kAmp = QStringLiteral("&");

// The code of a line when it is the current value of `code`, short or long
// ("0.9.2", "0-0:0.9.2"), without a history suffix.
bool isCurrentCode(const QString &lineCode, QLatin1String code)
{
    if (lineCode.contains(u'*') || lineCode.contains(u'&'))
        return false;
    return lineCode == code || lineCode.endsWith(QLatin1Char(':') + code);
}

struct IndexValue
{
    QString value;
    QString unit;
    bool isDate = false;
};

IndexValue indexValue(const QString &code, const QString &base, const QString &line)
{
    const QString field1 = TextBetweenNth(line, u'(', u')', 1);
    if (code == QLatin1String("0.9.1") || code == QLatin1String("0.9.2"))
        return {NormalizeIecDateTime(field1, code), {}, true};
    if (code == QLatin1String("C.2.1") || code == QLatin1String("0.1.2") || base == QLatin1String("0.1.2"))
        return {NormalizeIecDateTime(field1, QStringLiteral("DT")), {}, true};
    const QString valuePart = TextBeforeEitherChar(field1, kStar, kAmp);
    if (!valuePart.isEmpty())
        return {valuePart, TextAfterEitherChar(field1, kStar, kAmp), false};
    return {field1, TextBetweenNth(line, u'(', u')', 2), false};
}

// Stores the row unless the table holds a newer reading of the same key:
// an update guarded by the reading time, then an insert for a new key.
class GuardedIndexWrite
{
public:
    explicit GuardedIndexWrite(Database &db)
        : m_db(db)
        , m_update(db.prepare(
              "UPDATE MeterTable SET ObisGrup = :og, MeterDateTime = :mdt, ReadAt = :readat, Val1 = :v1, "
              "Exponent = :exp, Description = :dsc WHERE MeterId = :mid AND ObisCode = :oc AND HistoriID = :hid "
              "AND (MeterDateTime IS NULL OR MeterDateTime <= :mdt)"))
        , m_insert(db.prepare(
              "INSERT OR IGNORE INTO MeterTable (MeterId, ObisCode, ObisGrup, MeterDateTime, ReadAt, HistoriID, "
              "Val1, Exponent, Description) VALUES (:mid, :oc, :og, :mdt, :readat, :hid, :v1, :exp, :dsc)"))
    {
    }

    void write(const std::function<void(Statement &)> &bindAll)
    {
        bindAll(m_update);
        m_update.execute();
        m_update.reset();
        if (m_db.changes() > 0)
            return;
        bindAll(m_insert);
        m_insert.execute();
        m_insert.reset();
    }

private:
    Database &m_db;
    Statement m_update;
    Statement m_insert;
};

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

} // namespace

namespace {

// The date and wall-clock time of the readout's current date and time lines.
bool readingTimeParts(const QStringList &lines, QDate &date, QTime &time)
{
    QString dateText;
    QString timeText;
    for (const QString &line : lines) {
        const qsizetype bracket = line.indexOf(u'(');
        if (bracket < 0)
            continue;
        const QString code = line.left(bracket);
        if (isCurrentCode(code, QLatin1String("0.9.2")))
            dateText = NormalizeIecDateTime(TextBetweenNth(line, u'(', u')', 1), QStringLiteral("0.9.2"));
        else if (isCurrentCode(code, QLatin1String("0.9.1")))
            timeText = NormalizeIecDateTime(TextBetweenNth(line, u'(', u')', 1), QStringLiteral("0.9.1"));
    }
    const ReadoutFormat format = ReadoutFormat::parser();
    if (dateText.isEmpty() || !format.tryReadDate(dateText, date))
        return false;
    time = QTime(0, 0);
    return timeText.isEmpty() || format.tryReadTime(timeText, time);
}

} // namespace

QDateTime readoutReadingTime(const QStringList &lines)
{
    QDate date;
    QTime time;
    return readingTimeParts(lines, date, time) ? QDateTime(date, time) : QDateTime();
}

IndexTableResult writeIndexTable(Database &db, const IndexTableJob &job, const QDateTime &now)
{
    IndexTableResult result;
    QDate date;
    QTime time;
    // Stored as the meter's own date and time; the current time without one.
    QString readingTime;
    if (readingTimeParts(job.lines, date, time)) {
        result.readDT = QDateTime(date, time);
        readingTime = storedTimeText(date, time);
    } else {
        result.readDT = now;
        readingTime = storedTimeText(now);
    }
    result.rowCount = static_cast<int>(job.lines.size());
    result.readDiffMin = static_cast<int>(std::abs(result.readDT.secsTo(now)) / 60);

    const QString readAt = storedTimeText(now);
    try {
        Transaction transaction(db);
        GuardedIndexWrite writer(db);
        for (const QString &line : job.lines) {
            if (!line.contains(u'('))
                continue;
            const QString code = TextBeforeChar(line, QStringLiteral("("));
            const QString base = TextBeforeEitherChar(code, kStar, kAmp);
            const QString history = TextAfterEitherChar(code, kStar, kAmp);
            const bool withSuffix = code.contains(u'*') || code.contains(u'&');
            const QString group = !withSuffix && (code.contains(u'-') || code.contains(u':'))
                                      ? TextAfterChar(history, QStringLiteral(":"))
                                      : TextBetweenNthAlt(code, u':', u'*', u'&', 1);
            IndexValue value = indexValue(code, base, line);
            double number = 0;
            if (job.decimalSeparator != u'.' && !value.isDate && tryReadReadoutNumber(value.value, number))
                value.value.replace(u'.', job.decimalSeparator);
            QString description = storedKodAd(job.parseBrand, group, job.lang);
            if (description.isEmpty())
                description = storedKodAd(job.parseBrand, code, job.lang);

            writer.write([&](Statement &statement) {
                statement.bind(":mid", job.meterId)
                    .bind(":oc", code)
                    .bind(":og", group.isEmpty() ? code : group)
                    .bind(":mdt", readingTime)
                    .bind(":readat", readAt)
                    .bind(":hid", history)
                    .bind(":v1", value.value)
                    .bind(":exp", value.unit)
                    .bind(":dsc", description);
            });
        }
        transaction.commit();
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
