#pragma once

#include <QString>
#include <QStringList>

class Database;
class Statement;

// Readable labels of a meter's profile channels of one kind ("P.01", "P.02",
// "OSF"), `count` of them, position i for channel i + 1: the OBIS code, a
// blank and the name (from `MeterProfilKanal.KanalAd`, else the code-name
// file of the meter's type); else the code; else "c<index>"; then " [unit]"
// when the channel has a unit. Channels without a row have an empty label.
// Throws DbError when the rows cannot be read.
QStringList channelLabels(Database &db, int meterId, const QString &kind, int count);

// The channels of the current row worth sending: the highest i in 1..count
// with a label that is not blank or a value that is not NULL in column
// i + 2 (the channels follow three leading columns); 0 when there is none.
int usedChannelCount(const Statement &row, const QStringList &labels, int count);
