/*
 * Names the profile channels of a meter, finds how many of them a row uses and limits queries to
 * the meters in scope. BuildChannelLabels gives one entry per channel, and UsedChannelCount reads
 * that list beside the current row to find where the unused tail begins. MeterScopeFilter stands
 * apart and only supplies SQL text.
 */
#include "delivery/postactions/channel_labels.h"

#include "db/database.h"
#include "delivery/postactions/post_action_log.h"
#include "util/code_names.h"

namespace {

constexpr int kLeadingColumns = 3;

QString nameOrEmpty(const QString &name)
{
    // A name that mentions an ini file is treated as missing, so the caller goes on to its next
    // choice.
    return name.contains(u".ini", Qt::CaseInsensitive) ? QString() : name;
}

QString meterType(Database &db, int meterId)
{
    Statement q = db.prepare("SELECT MeterType FROM Meter WHERE Id = :MID");
    q.bind(":MID", meterId);
    return q.step() ? q.text(0) : QString();
}

} // namespace

QStringList BuildChannelLabels(int meterId, const QString &kanType, int count, Database *connection)
{
    QStringList labels;
    if (count <= 0)
        return labels;
    // Filled up front, so channels without a stored row keep an empty label and the list still has
    // count entries.
    for (int i = 0; i < count; ++i)
        labels.append(QString());
    if (!connection) {
        if (!PostActionConnected())
            return labels;
        connection = &PostActionConnection();
    }
    const QString type = meterType(*connection, meterId);
    Statement q = connection->prepare("SELECT KanalIdx, KanalObis, KanalUnit, KanalAd FROM MeterProfilKanal "
                                      "WHERE MeterId = :MID AND KanType = :KT ORDER BY KanalIdx");
    q.bind(":MID", meterId).bind(":KT", kanType);
    while (q.step()) {
        const int index = q.integer(0);
        const QString obis = q.text(1);
        const QString unit = q.text(2);
        QString name = nameOrEmpty(q.text(3));
        if (name.isEmpty() && !type.isEmpty() && !obis.isEmpty())
            name = nameOrEmpty(storedKodAd(type, obis, 0));
        QString label;
        if (!name.isEmpty())
            label = obis + u' ' + name;
        else if (!obis.isEmpty())
            label = obis;
        else
            label = QStringLiteral("c%1").arg(index);
        if (!unit.isEmpty())
            label += QStringLiteral(" [") + unit + u']';
        // KanalIdx counts from 1 and the list from 0: with count 4, index 4 fills entry 3, while 0
        // and 5 are dropped.
        if (index >= 1 && index <= count)
            labels[index - 1] = label;
    }
    return labels;
}

int UsedChannelCount(const Statement &query, const QStringList &labels, int count)
{
    // Holds the highest match, not a tally: with channels 1 and 4 of 6 in use the result is 4.
    int used = 0;
    for (int i = 1; i <= count; ++i) {
        // A label list or a row shorter than count is taken as empty beyond its end instead of
        // being read there.
        const bool labelled = i - 1 < labels.size() && !labels.at(i - 1).trimmed().isEmpty();
        const int column = i - 1 + kLeadingColumns;
        const bool valued = column < query.columnCount() && !query.isNull(column);
        if (labelled || valued)
            used = i;
    }
    return used;
}

std::string MeterScopeFilter(int scenarioId)
{
    // The two texts use different placeholders, so the caller must bind :sid or :rtime by this
    // same test.
    if (scenarioId > 0)
        return " AND EXISTS (SELECT 1 FROM SenaryoSayac scope_meter WHERE scope_meter.MeterId = m.Id "
               "AND scope_meter.SenaryoId = :sid) ";
    return " AND EXISTS (SELECT 1 FROM MeterRL recent_readout WHERE recent_readout.MeterId = m.Id "
           "AND recent_readout.MeterDateTime >= :rtime) ";
}
