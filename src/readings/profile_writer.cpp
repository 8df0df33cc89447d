/*
 * Stores the periods of one load profile as table rows with one column per channel, all inside one
 * transaction. writeProfile picks the table, limits the channel count and calls runAttempt until
 * an attempt returns without an exception or the attempts run out. An attempt walks the lines in
 * order: a period line becomes a row, and a block header first has the gap behind it filled,
 * measured from lastYpsaat. At the end the inserts are counted against the period lines, and a
 * short count leaves the transaction uncommitted.
 */
#include "readings/profile_writer.h"

#include "readings/profile_walk.h"
#include "readings/stored_time.h"

#include "db/database.h"
#include "util/code_names.h"
#include "util/text_helpers.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kAttempts = 3;
// Multiplied by the attempt number, so the second wait is longer than the first.
const std::chrono::milliseconds kRetryUnit(250);

QString field(const QString &line, int n)
{
    return TextBetweenNth(line, u'(', u')', n);
}

// The period statements of one table and channel count. The column names
// are fixed texts of the program; only the count varies.
struct PeriodStatements
{
    Statement row;
    Statement gap;
};

// The column list and the value lists grow in the same loop and must keep the same order. With two
// channels the row statement names c1, c2 and takes :c1, :c2, while the gap statement takes 0, 0.
// With no channels the lists stay empty and both statements are still complete.
PeriodStatements preparePeriodStatements(Database &db, const QString &table, int channels)
{
    QString columns;
    QString values;
    QString zeros;
    for (int k = 1; k <= channels; ++k) {
        columns += QStringLiteral(", c%1").arg(k);
        values += QStringLiteral(", :c%1").arg(k);
        zeros += QStringLiteral(", 0");
    }
    const QString row = QStringLiteral("INSERT OR REPLACE INTO %1 (MeterId, MeterDateTime, ReadAt%2) "
                                       "VALUES (:mid, :mdt, :readat%3)")
                            .arg(table, columns, values);
    // ReadAt is left out, so this statement gives a filled period no reading time.
    const QString gap = QStringLiteral("INSERT OR IGNORE INTO %1 (MeterId, MeterDateTime%2) VALUES (:mid, :mdt%3)")
                            .arg(table, columns, zeros);
    return {db.prepare(row.toStdString()), db.prepare(gap.toStdString())};
}

void storeChannelDefinitions(Database &db, const ProfileJob &job, const QString &header, int channels)
{
    try {
        Statement insert = db.prepare("INSERT OR REPLACE INTO MeterProfilKanal(MeterId, KanType, KanalIdx, "
                                      "KanalObis, KanalUnit, KanalAd) VALUES(:MID,:KT,:KI,:KO,:KU,:KA)");
        for (int k = 1; k <= channels; ++k) {
            // The header holds a pair of fields for each channel, code then unit: channel 1 uses
            // numbers 5 and 6, channel 2 uses 7 and 8.
            const QString obis = field(header, 2 * k + 3);
            insert.bind(":MID", job.meterId)
                .bind(":KT", job.komut)
                .bind(":KI", k)
                .bind(":KO", obis)
                .bind(":KU", field(header, 2 * k + 4))
                .bind(":KA", storedKodAd(job.brand, obis, job.lang));
            insert.execute();
            insert.reset();
        }
    } catch (const std::exception &) {
        // The channel names are a convenience of the views; the periods matter.
    }
}

// Zero rows for every period missing between the last stored one and the
// first period of the next block, never over a stored row; a gap wider than
// the job's limit is left open and logged.
void fillGap(Database &db, Statement &gap, const ProfileJob &job, const QDateTime &firstPeriod,
             ProfileResult &result)
{
    const qint64 stepSecs = static_cast<qint64>(job.intervalMin) * 60;
    if (!gapWithinLimit(result.lastYpsaat, firstPeriod, stepSecs, job.gapLimitSecs)) {
        result.gapLog << gapNotFilledLine(QStringLiteral("PROFIL-DB"), job.meterId, result.lastYpsaat, firstPeriod);
        return;
    }
    // With 15-minute periods, 10:00 written last and 11:00 next, this inserts 10:15, 10:30 and
    // 10:45. The step must be above zero or the loop would not end; runAttempt checks that before
    // calling.
    for (QDateTime g = result.lastYpsaat.addSecs(stepSecs); g < firstPeriod; g = g.addSecs(stepSecs)) {
        gap.bind(":mid", job.meterId).bind(":mdt", storedTimeText(g));
        gap.execute();
        gap.reset();
        // An ignored insert changes no row, so a period that was already stored is not counted as
        // filled.
        if (db.changes() > 0)
            ++result.gapCount;
    }
}

void runAttempt(Database &db, const ProfileJob &job, int channels, const QDateTime &now, ProfileResult &result)
{
    // Declared before the statements, so they are released before the transaction object ends,
    // whether by return or by exception.
    Transaction transaction(db);
    PeriodStatements statements = preparePeriodStatements(db, result.tableName, channels);
    Statement &row = statements.row;
    // Parameter positions are looked up once, which spares a search by name for each value in the
    // loop.
    const int timeParameter = row.parameterIndex(":mdt");
    std::vector<int> channelParameters;
    for (int k = 1; k <= channels; ++k)
        channelParameters.push_back(row.parameterIndex(":c" + std::to_string(k)));
    // These two are the same for the whole profile; the loop relies on them staying bound across
    // each reset.
    row.bind(":mid", job.meterId).bind(":readat", storedTimeText(now));
    ProfileWalk walk(job.lines, job.intervalMin, channels, now);
    bool firstHeader = true;
    QString firstCut;
    for (auto item = walk.next(); item != ProfileWalk::Item::End; item = walk.next()) {
        // A cut line is skipped rather than thrown, which leaves the final count short and so
        // refuses the profile.
        if (item == ProfileWalk::Item::Period && periodLineCut(walk.line())) {
            if (firstCut.isEmpty())
                firstCut = walk.line().toString();
            continue;
        }
        if (item == ProfileWalk::Item::Period) {
            // The running time stays on the wall clock for the steps and the
            // gaps; only the winter copy of a repeated hour is stored apart.
            row.bindAt(timeParameter, walk.storedText());
            // Values count from 0 and columns from 1, so value(0) goes to c1.
            for (int k = 0; k < channels; ++k)
                row.bindAt(channelParameters[static_cast<size_t>(k)], walk.value(k));
            row.execute();
            row.reset();
            result.lastYpsaat = walk.time();
            if (!result.firstYpsaat.isValid())
                result.firstYpsaat = result.lastYpsaat;
            ++result.periodCount;
            continue;
        }
        if (!walk.startRead()) {
            ++result.dateErrCount;
            if (result.firstBadDate.isEmpty())
                result.firstBadDate = walk.stamp();
        }
        // Before the first written period there is nothing to measure a gap from.
        if (result.lastYpsaat.isValid() && job.intervalMin > 0)
            fillGap(db, statements.gap, job, walk.firstPeriodTime(), result);
        // The channels are those the first block header names.
        if (firstHeader && job.komut == QLatin1String("P.01"))
            storeChannelDefinitions(db, job, walk.line().toString(), channels);
        firstHeader = false;
    }
    // Every period line of the readout is a row, or none is: the transaction
    // rolls back.
    const qsizetype periods = periodLineCount(job.lines);
    // periodCount counts inserts, so two lines with the same time count as two although the later
    // replaces the earlier. With 96 lines and one cut, 95 is below 96 and nothing is kept.
    if (result.periodCount < periods) {
        const QString why = !firstCut.isEmpty()
                                ? QStringLiteral("dönem satırı eksik: \"%1\"").arg(firstCut)
                                : QStringLiteral("okumanın %1 dönem satırından %2 tanesi kaydedilebildi")
                                      .arg(periods)
                                      .arg(result.periodCount);
        // The counts, times and gap log describe rows about to be rolled back, so they are
        // cleared.
        result = ProfileResult{};
        result.tableName = profileTableName(job.komut);
        result.refused = why;
        return;
    }
    transaction.commit();
}

} // namespace

QString profileTableName(const QString &komut)
{
    return komut == QLatin1String("P.01") ? QStringLiteral("MeterData") : QStringLiteral("MeterDataExt");
}

int profileChannelLimit(const QString &komut)
{
    return komut == QLatin1String("P.01") ? 16 : 32;
}

ProfileResult writeProfile(Database &db, const ProfileJob &job, const WriterSettings &settings,
                           const QDateTime &now)
{
    ProfileResult result;
    result.tableName = profileTableName(job.komut);
    // Keeps the SQL within the table's columns: 20 channels for "P.01" become 16, and a negative
    // count becomes 0.
    const int channels = std::clamp(job.kanalCount, 0, profileChannelLimit(job.komut));
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        // A fresh result for each attempt, so counts from a rolled-back one are not added to.
        ProfileResult trial;
        trial.tableName = result.tableName;
        try {
            runAttempt(db, job, channels, now, trial);
            // A refusal returns at once without a retry, since the same lines would be refused
            // again.
            trial.committed = trial.refused.isEmpty();
            return trial;
        } catch (const std::exception &error) {
            // Kept in case this was the last attempt. Its counts can describe rows that were
            // rolled back, so read committed before them.
            result = trial;
            result.writeError = QStringLiteral("%1 deneme %2/3: %3")
                                    .arg(result.tableName)
                                    .arg(attempt)
                                    .arg(QString::fromUtf8(error.what()));
        }
        if (attempt < kAttempts)
            settings.sleepFor(attempt * kRetryUnit);
    }
    return result;
}
