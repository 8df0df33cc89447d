#pragma once

#include <QHash>
#include <QSet>
#include <QString>

class Database;

// Captions of the OSF and profile columns of one meter, from its channel
// definitions.
struct ChannelCaptions
{
    // field ("c1", "c1x", ...) -> caption
    QHash<QString, QString> captions;
    // Profile channels in use (1..16); the others are hidden.
    QSet<int> usedChannels;
};

// OSF: "EMH" code names of 1.29 and 2.29 (texts 414 / 415 when the lookup
// has none), then the meter's OSF channel rows 1 and 2; cNx adds text 413.
// A failing query keeps what was set before it.
ChannelCaptions osfCaptions(Database &db, int meterId, int lang);

// Profile: "c1".."c16" (and with text 413), then the meter's P.01 channel
// rows 1..16, which also put their channels in use.
ChannelCaptions profileCaptions(Database &db, int meterId);
