#include "readings/osf_readout.h"

#include "db/database.h"
#include "platform/delphi_conversions.h"
#include "readings/profile_cleaning.h"
#include "readings/profile_lines.h"
#include "readings/readout_error.h"
#include "readings/readout_format.h"
#include "readings/repeated_hour.h"
#include "readings/stored_time.h"
#include "util/iec_value_helpers.h"
#include "util/text_helpers.h"

#include <functional>

namespace {

// The rows of one readout as they are walked.
class OsfWalk
{
public:
    OsfWalk(Database &db, int meterId, int interval, const QDateTime &readAt, qint64 gapLimitSecs,
            const std::function<void(const QString &)> &log)
        : m_meterId(meterId), m_interval(interval), m_gapLimitSecs(gapLimitSecs), m_log(log),
          m_readAt(storedTimeText(readAt)),
          m_gap(db.prepare("INSERT OR IGNORE INTO OsfData (MeterId, MeterDateTime, c1, c2) "
                           "VALUES (:mid, :mdt, 0, 0)")),
          m_row(db.prepare("INSERT OR REPLACE INTO OsfData (MeterId, MeterDateTime, c1, c2, ReadAt) "
                           "VALUES (:mid, :mdt, :c1, :c2, :readat)"))
    {
    }

    static bool isHeader(const QString &text)
    {
        return text.startsWith(u'P') || text.startsWith(QStringLiteral("/P"));
    }

    void line(const QString &text)
    {
        if (isHeader(text))
            header(text);
        else if (text.startsWith(u'('))
            period(text);
    }

    bool anyHeader() const { return m_firstBlock.isValid(); }
    const QDateTime &firstBlock() const { return m_firstBlock; }
    const QDateTime &current() const { return m_t; }
    int rows() const { return m_rows; }
    const QString &firstBadStamp() const { return m_firstBadStamp; }
    const QString &firstCut() const { return m_firstCut; }

private:
    void header(const QString &text)
    {
        const QString stamp = TextBetweenNth(text, u'(', u')', 1);
        if (stamp.isEmpty())
            return;
        m_repeated.blockHeader(stamp);
        // The block time is the meter's wall clock, counted on by plain
        // minutes: the periods of a summer-time change day keep apart.
        QDateTime block;
        if (!ReadoutFormat::parser().tryReadDateTime(NormalizeIecDateTime(stamp, QStringLiteral("DT")), block)) {
            if (m_firstBadStamp.isEmpty())
                m_firstBadStamp = stamp;
            return; // the header is lost; its periods follow the previous time
        }
        m_t = block;
        if (!m_firstBlock.isValid())
            m_firstBlock = block;
        // A header with the meter's season digit tells the repeated hour
        // apart itself; the late-October shift below is for the others.
        m_octoberBlock = !m_repeated.blockHasSeason() && block.date().month() == 10 && block.time().hour() == 3;
        if (m_last.isValid() && m_interval > 0)
            fillGap();
        m_pendingHeader = true;
    }

    // Zero rows for the periods between the last stored one and the block
    // time, never over a stored row; a gap wider than the limit is left
    // open and logged.
    void fillGap()
    {
        const qint64 step = 60LL * m_interval;
        if (!gapWithinLimit(m_last, m_t, step, m_gapLimitSecs)) {
            if (m_log)
                m_log(gapNotFilledLine(QStringLiteral("OSF"), m_meterId, m_last, m_t));
            return;
        }
        for (QDateTime g = m_last.addSecs(step); m_t > g; g = g.addSecs(step)) {
            try {
                m_gap.reset();
                m_gap.bind(":mid", m_meterId).bind(":mdt", osfTimeText(g)).execute();
            } catch (const DbError &) {
                // one gap row less; the data rows still go in
            }
        }
    }

    void period(const QString &text)
    {
        QDateTime at = m_t;
        bool shifted = false;
        if (!m_pendingHeader) {
            const QDateTime next = RoundUpToInterval(m_t, m_interval).addSecs(60LL * m_interval);
            m_t = next;
            at = next;
            // The repeated hour at the end of summer time, from a meter that
            // does not mark it: the first four later rows of such a block go
            // one period and a millisecond later, so both copies are kept.
            if (m_octoberBlock && m_shifted < 4) {
                ++m_shifted;
                at = next.addSecs(60LL * m_interval).addMSecs(1);
                shifted = true;
            }
        }
        m_pendingHeader = false;
        if (!m_t.isValid())
            return;
        if (!shifted)
            at = m_repeated.periodTime(at);
        if (periodLineCut(text)) {
            if (m_firstCut.isEmpty())
                m_firstCut = text;
            return;
        }
        try {
            m_row.reset();
            m_row.bind(":mid", m_meterId)
                .bind(":mdt", osfTimeText(at))
                .bind(":c1", readReadoutNumber(TextBetweenNth(text, u'(', u')', 1)))
                .bind(":c2", readReadoutNumber(TextBetweenNth(text, u'(', u')', 2)))
                .bind(":readat", m_readAt)
                .execute();
            m_last = m_t;
            ++m_rows;
        } catch (const DbError &) {
            // this period's row is lost; the rest of the readout is stored
        }
    }

    const int m_meterId;
    const int m_interval;
    const qint64 m_gapLimitSecs;
    const std::function<void(const QString &)> &m_log;
    const QString m_readAt;
    Statement m_gap;
    Statement m_row;
    QDateTime m_t;
    QDateTime m_last;
    QDateTime m_firstBlock;
    RepeatedHourMark m_repeated;
    QString m_firstBadStamp;
    QString m_firstCut;
    bool m_pendingHeader = false;
    bool m_octoberBlock = false;
    int m_shifted = 0;
    int m_rows = 0;
};

} // namespace

QString osfTimeText(const QDateTime &when)
{
    return storedPeriodText(when);
}

OsfStoreResult SaveOsfReadout(Database &db, const QString &raw, int meterId, const QDateTime &readAt,
                              const std::function<void(const QString &)> &log, qint64 gapLimitSecs)
{
    OsfStoreResult result;
    // The lines of a profile readout: the identification, what came before
    // it and the meter's password request (whatever its operand) are gone.
    const QStringList lines = cleanProfileReadout(raw);
    if (lines.isEmpty()) {
        result.failure = QStringLiteral("okumada veri satırı yok");
        return result;
    }
    if (TextBetweenNth(lines.first(), u'(', u')', 1) == u"ERROR") {
        result.failure = QStringLiteral("sayaç istenen tarih aralığı için veri döndürmedi (ERROR)");
        return result;
    }
    const int interval = strictStrToInt(TextBetweenNth(lines.first(), u'(', u')', 3)).value_or(0);
    const QString channelField = TextBetweenNth(lines.first(), u'(', u')', 4);
    const auto channels = strictStrToInt(channelField);
    if (!channels || *channels == 0) {
        result.failure = QStringLiteral("blok başlığında kanal sayısı geçersiz: \"%1\"").arg(channelField);
        return result;
    }

    try {
        Transaction transaction(db);
        OsfWalk walk(db, meterId, interval, readAt, gapLimitSecs, log);
        qsizetype periods = 0;
        for (const QString &line : lines) {
            walk.line(line);
            if (isRecordLine(line) && !OsfWalk::isHeader(line))
                ++periods;
        }
        // Every period line of the readout is a row, or none is: the
        // transaction rolls back.
        if (!walk.anyHeader()) {
            result.failure = QStringLiteral("blok başlığı tarihi okunamadı: \"%1\"").arg(walk.firstBadStamp());
        } else if (walk.rows() == 0) {
            result.failure = QStringLiteral("okumada kaydedilecek dönem satırı yok");
        } else if (walk.rows() < periods) {
            result.failure = !walk.firstCut().isEmpty()
                                 ? QStringLiteral("dönem satırı eksik: \"%1\"").arg(walk.firstCut())
                                 : QStringLiteral("okumanın %1 dönem satırından %2 tanesi kaydedilebildi")
                                       .arg(periods)
                                       .arg(walk.rows());
        } else {
            transaction.commit();
            result.firstAt = walk.firstBlock();
            result.lastAt = walk.current();
            result.rowCount = walk.rows();
            result.ok = true;
        }
    } catch (const std::exception &error) {
        result.failureKind = errorKindName(error);
        result.failure = QStringLiteral("sayaç %1 okuması kaydedilemedi: %2").arg(meterId).arg(errorText(error));
    }
    return result;
}
