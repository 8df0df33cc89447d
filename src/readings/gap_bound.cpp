/*
 * Works out how wide a hole between two readout blocks may be before it is left open. The job's
 * date operand is parsed into a span in seconds, and an operand that fails a check falls back to
 * the default limit. gapWithinLimit compares a hole with such a limit, and gapNotFilledLine words
 * the log line for one that is too wide.
 */
#include "readings/gap_bound.h"

#include "readings/stored_time.h"

#include <optional>

namespace {

// "yymmddhhnn" as a wall-clock time of this century.
std::optional<QDateTime> operandTime(const QString &text)
{
    if (text.size() != 10)
        return std::nullopt;
    int parts[5] = {};
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        parts[i] = text.mid(2 * i, 2).toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const QDate date(2000 + parts[0], parts[1], parts[2]);
    const QTime time(parts[3], parts[4]);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // UTC is only a neutral label: secsTo then meets no summer-time jump. "2403011530" becomes
    // 2024-03-01 15:30.
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

qint64 gapFillLimitSecs(const QString &trhKomut, const QDateTime &now)
{
    const QString operand = trhKomut.trimmed();
    if (!operand.startsWith(u'(') || !operand.endsWith(u')'))
        return kDefaultGapLimitSecs;
    const QStringList bounds = operand.mid(1, operand.size() - 2).split(u';');
    if (bounds.size() != 2)
        return kDefaultGapLimitSecs;
    const std::optional<QDateTime> from = operandTime(bounds.at(0).trimmed());
    if (!from)
        return kDefaultGapLimitSecs;
    const QString endText = bounds.at(1).trimmed();
    const std::optional<QDateTime> to =
        endText.isEmpty() ? std::optional<QDateTime>(QDateTime(now.date(), now.time(), Qt::UTC)) : operandTime(endText);
    // Equal or reversed bounds would give a zero or negative limit, which no missing period could
    // fit.
    if (!to || *to <= *from)
        return kDefaultGapLimitSecs;
    return from->secsTo(*to);
}

bool gapWithinLimit(const QDateTime &lastPeriod, const QDateTime &nextPeriod, qint64 stepSecs, qint64 limitSecs)
{
    // One step is the normal distance, not a hole: 10:00 to 10:45 at 900 s leaves 2700 - 900 =
    // 1800 s, the missing 10:15 and 10:30.
    return lastPeriod.secsTo(nextPeriod) - stepSecs <= limitSecs;
}

QString gapNotFilledLine(const QString &tag, int meterId, const QDateTime &lastPeriod, const QDateTime &blockStart)
{
    return QStringLiteral("HATA [%1 boşluk]: sayaç %2: son periyot %3 ile sonraki blok başı %4 arası "
                          "doldurulmadı; boşluk makul aralıktan uzun, bloklar okunduğu gibi kaydedildi.")
        .arg(tag)
        .arg(meterId)
        .arg(storedTimeText(lastPeriod), storedTimeText(blockStart));
}
