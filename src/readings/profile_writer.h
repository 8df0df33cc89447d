#pragma once

#include "readings/gap_bound.h"
#include "readings/profile_lines.h"
#include "readings/writer_connection.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class Database;

// Copies of what the profile writer needs, taken on the window thread.
struct ProfileJob
{
    qint32 meterId = 0;
    QString komut;       // "P.01" or "P.02"
    ProfileLines lines;  // block headers "P.01(...)..." and periods "(v1)(v2)..."
    int intervalMin = 0; // period length in minutes
    int kanalCount = 0;  // channels per period
    QString brand;       // names the profile channels (code-name file)
    int lang = 0;
    qint64 gapLimitSecs = kDefaultGapLimitSecs; // widest gap filled with zero rows
};

struct ProfileResult
{
    QDateTime firstYpsaat; // time of the first period written; invalid when none
    QDateTime lastYpsaat;  // time of the last period written; invalid when none
    int periodCount = 0;   // period rows written
    int gapCount = 0;      // zero rows inserted for missing periods
    QString tableName;     // "MeterData" or "MeterDataExt"
    QString writeError;
    bool committed = false;
    QString firstBadDate;  // the first block header date that did not read
    int dateErrCount = 0;  // block header dates that did not read
    QStringList gapLog;    // one line for every gap left open (gapNotFilledLine)
    // Why nothing was stored although the lines held periods: a period line
    // that is cut short or has no time was not stored, and a profile stored
    // in part is no reading. Empty otherwise.
    QString refused;
};

// "MeterData" (at most 16 channels) for "P.01", else "MeterDataExt" (32).
QString profileTableName(const QString &komut);
int profileChannelLimit(const QString &komut);

// Stores one load profile in one transaction, tried up to three times with
// pauses of 250 and 500 ms: every period row (replacing a stored one), zero
// rows for every missing period between two blocks (never over a stored
// row) when the gap fits `gapLimitSecs`, and for "P.01" the channel
// definitions of the first header. Period times are the meter's wall clock
// (Qt::UTC values used as plain date and time), also in the result. When
// fewer periods would be stored than the lines hold, nothing is stored and
// `refused` says why.
ProfileResult writeProfile(Database &db, const ProfileJob &job, const WriterSettings &settings,
                           const QDateTime &now = QDateTime::currentDateTime());
