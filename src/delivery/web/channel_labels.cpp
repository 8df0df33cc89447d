/*
 * Builds display labels for a meter's channels from the database and finds how many channels of a
 * result row are in use. Names come from the channel's own row first and from the code-name lookup
 * second. The labels then help usedChannelCount() decide where a row ends.
 */
#include "delivery/web/channel_labels.h"

#include "db/database.h"
#include "util/code_names.h"

#include <exception>

namespace {

constexpr int kTurkish = 0;

// A stored "not defined" answer of the code-name lookup names its .ini file.
QString realName(const QString &name)
{
    return name.contains(QLatin1String(".ini"), Qt::CaseInsensitive) ? QString() : name;
}

QString codeName(const QString &meterType, const QString &obis)
{
    try {
        return realName(GetKodAd(meterType, obis, kTurkish));
    } catch (const std::exception &) {
        return QString(); // an unreadable code-name file: the label goes without a name
    }
}

} // namespace

QStringList channelLabels(Database &db, int meterId, const QString &kind, int count)
{
    QStringList labels;
    if (count <= 0)
        return labels;
    // Filled up front so that rows can be placed by index and gaps stay empty.
    for (int i = 0; i < count; ++i)
        labels.append(QString());

    Statement type = db.prepare("SELECT MeterType FROM Meter WHERE Id = :MID");
    type.bind(":MID", meterId);
    const QString meterType = type.step() ? type.text(0) : QString();

    Statement rows = db.prepare("SELECT KanalIdx, KanalObis, KanalUnit, KanalAd FROM MeterProfilKanal "
                                "WHERE MeterId = :MID AND KanType = :KT ORDER BY KanalIdx");
    rows.bind(":MID", meterId).bind(":KT", kind);
    while (rows.step()) {
        const int index = rows.integer(0);
        const QString obis = rows.text(1);
        const QString unit = rows.text(2);
        QString name = realName(rows.text(3));
        if (name.isEmpty() && !meterType.isEmpty() && !obis.isEmpty())
            name = codeName(meterType, obis);

        // Code "1.8.0", name "Import" and unit "kWh" give "1.8.0 Import [kWh]"; index 3 with
        // neither code nor name gives "c3 [kWh]".
        QString label = !name.isEmpty()  ? obis + QLatin1Char(' ') + name
                        : !obis.isEmpty() ? obis
                                          : QStringLiteral("c%1").arg(index);
        if (!unit.isEmpty())
            label += QStringLiteral(" [") + unit + QLatin1Char(']');
        // KanalIdx counts from 1. Rows outside 1 to count are dropped, and of two rows with the
        // same index the later one read wins.
        if (index >= 1 && index <= count)
            labels[index - 1] = label;
    }
    return labels;
}

int usedChannelCount(const Statement &row, const QStringList &labels, int count)
{
    int used = 0;
    for (int i = 1; i <= count; ++i) {
        const bool labelled = i - 1 < labels.size() && !labels[i - 1].trimmed().isEmpty();
        // The loop does not stop at a gap: with only channels 1 and 4 in use the result is 4.
        // Channel 1 sits in column 3, and columns the row does not have count as unused.
        if (labelled || (i + 2 < row.columnCount() && !row.isNull(i + 2)))
            used = i;
    }
    return used;
}
