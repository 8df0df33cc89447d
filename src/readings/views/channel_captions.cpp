/*
 * Builds the header texts of a meter's channel columns in two passes: defaults go into the map
 * first, then the rows of MeterProfilKanal are written over them. Both functions store through
 * setChannel, so a plain field and its x field change together. Because the defaults are in place
 * before the query is prepared, a database exception still leaves a caption for each column.
 */
#include "readings/views/channel_captions.h"

#include "db/database.h"
#include "util/code_names.h"
#include "util/lang_res.h"

#include <exception>

namespace {

constexpr int kProfileChannels = 16;

// A text holding ".ini" counts as no name: the OSF defaults then fall back to the resource texts,
// and a profile channel is captioned by code and unit alone.
bool isUndefinedName(const QString &name)
{
    return name.contains(QLatin1String(".ini"));
}

QString channelCaption(const QString &obis, const QString &name, const QString &unit)
{
    if (!name.isEmpty())
        return obis + u' ' + name + QStringLiteral(" [") + unit + u']';
    return obis + QStringLiteral(" [") + unit + u']';
}

// Inserting replaces the earlier entry, so the last call for a channel wins, be it over a default
// or over an earlier row with the same KanalIdx.
void setChannel(ChannelCaptions &result, int channel, const QString &caption)
{
    result.captions.insert(QStringLiteral("c%1").arg(channel), caption);
    result.captions.insert(QStringLiteral("c%1x").arg(channel), caption + GetLangResText(413));
}

} // namespace

ChannelCaptions osfCaptions(Database &db, int meterId, int lang)
{
    ChannelCaptions result;
    QString import = GetKodAd(QStringLiteral("EMH"), QStringLiteral("1.29"), lang);
    QString exportCaption = GetKodAd(QStringLiteral("EMH"), QStringLiteral("2.29"), lang);
    if (isUndefinedName(import) || import.isEmpty())
        import = GetLangResText(414);
    if (isUndefinedName(exportCaption) || exportCaption.isEmpty())
        exportCaption = GetLangResText(415);
    setChannel(result, 1, import);
    setChannel(result, 2, exportCaption);
    try {
        Statement rows = db.prepare("SELECT KanalIdx, KanalObis, KanalUnit, KanalAd FROM MeterProfilKanal "
                                    "WHERE MeterId = :m AND KanType = 'OSF' ORDER BY KanalIdx");
        rows.bind(":m", meterId);
        while (rows.step()) {
            const int channel = rows.integer(0);
            if (channel == 1 || channel == 2)
                setChannel(result, channel, channelCaption(rows.text(1), rows.text(3), rows.text(2)));
        }
    } catch (const std::exception &) {
        // The defaults stay.
    }
    return result;
}

ChannelCaptions profileCaptions(Database &db, int meterId)
{
    ChannelCaptions result;
    for (int channel = 1; channel <= kProfileChannels; ++channel)
        setChannel(result, channel, QStringLiteral("c%1").arg(channel));
    try {
        Statement rows = db.prepare("SELECT KanalIdx, KanalObis, KanalUnit, KanalAd FROM MeterProfilKanal "
                                    "WHERE MeterId = :m AND KanType = 'P.01' ORDER BY KanalIdx");
        rows.bind(":m", meterId);
        while (rows.step()) {
            const int channel = rows.integer(0);
            if (channel < 1 || channel > kProfileChannels)
                continue;
            const QString name = isUndefinedName(rows.text(3)) ? QString() : rows.text(3);
            setChannel(result, channel, channelCaption(rows.text(1), name, rows.text(2)));
            // Only a stored row puts a channel in use; a channel with nothing but its default
            // caption stays out of the set.
            result.usedChannels.insert(channel);
        }
    } catch (const std::exception &) {
        // What was set so far stays.
    }
    return result;
}
