#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <string>

class Database;
class Statement;

// Small parts that the table posters of the web-post step and of the
// recent-readings poster and the export writers share. (A statement here is
// always read forward only, so there is nothing to set up for that.)

// Readable labels for the channels 1..count of a meter's profile ("P.01",
// "P.02" or "OSF"): the OBIS code and its name (the stored name, else the
// code name of the meter's brand), or the OBIS code, or "c" + index; then
// " [" + unit + "]" when there is a unit. Without a connection: this thread's
// post-action connection, or empty labels when it has none.
QStringList BuildChannelLabels(int meterId, const QString &kanType, int count, Database *connection = nullptr);

// The highest channel worth sending for the row the statement is on: channel
// i counts when it has a label or its value (column i + 2: the channel
// columns follow three leading columns) is not NULL. 0 when none.
int UsedChannelCount(const Statement &query, const QStringList &labels, int count);

// The condition that keeps a statement on the table `m` of meters in scope,
// with a blank at both ends: the scenario's meters (the caller binds :sid)
// for an id above 0, else the meters with a raw readout since :rtime.
std::string MeterScopeFilter(int scenarioId);

// "yyyy-MM-dd HH:mm:ss": how the tables store date-times as text (defined
// with the export statements).
QString DbDateTimeText(const QDateTime &value);
