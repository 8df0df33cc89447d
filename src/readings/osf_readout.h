#pragma once

#include "readings/gap_bound.h"

#include <QDateTime>
#include <QString>

#include <functional>

class Database;

// The outcome of storing an OSF readout: the time of its first block header
// and of the last period stored; `ok` when the readout was stored.
struct OsfStoreResult
{
    QDateTime firstAt;
    QDateTime lastAt;
    int rowCount = 0; // period rows written
    bool ok = false;
    // Why nothing was stored (empty when `ok`): the meter's "(ERROR)", a
    // header without channels or a date that reads, no period line, or the
    // failed transaction; the kind names the failure's class.
    QString failure;
    QString failureKind = QStringLiteral("ReadoutError");
};

// `SaveOsfReadout`: stores every period of the readout's first two channels
// into `OsfData` of meter `meterId` in one transaction on `db`, with zero
// rows for the periods missing between two blocks when the gap fits
// `gapLimitSecs` (gapFillLimitSecs); a wider gap is left open and logged.
// Every period line is stored or none is: a period line cut short, one
// without a time or one whose row fails stores nothing, and so does a
// failure of the transaction as a whole. A reply "(ERROR)" or a channel count that is no whole
// number other than 0 stores nothing. `readAt` is the time written into
// ReadAt. Period times are the meter's wall clock (Qt::UTC values used as
// plain date and time), also in the result; the winter copy of an hour the
// meter repeats (RepeatedHourMark) is stored one millisecond after the
// summer copy. Never throws; `log` receives the gaps left open.
OsfStoreResult SaveOsfReadout(Database &db, const QString &raw, int meterId, const QDateTime &readAt,
                              const std::function<void(const QString &)> &log = {},
                              qint64 gapLimitSecs = kDefaultGapLimitSecs);

// The stored text of a period time, "yyyy-MM-dd HH:mm:ss" (milliseconds
// appended as ".zzz" when the time has any).
QString osfTimeText(const QDateTime &when);
