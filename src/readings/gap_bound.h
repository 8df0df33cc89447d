#pragma once

#include <QDateTime>
#include <QString>

// Zero rows fill the periods missing between two blocks of one readout only
// within a plausible span: the span the job asked for when its date operand
// names one, else 45 days of periods. A wider gap comes from a garbled block
// header (a year 2014 for 2024), not from the meter's history; its blocks are
// stored as read and the gap is left open.
constexpr qint64 kDefaultGapLimitSecs = 45LL * 86400;

// The widest span of missing periods, in seconds, that is filled for a job
// with the date operand `trhKomut`: "(yymmddhhnn;yymmddhhnn)" gives the span
// between the two, "(yymmddhhnn;)" the span up to `now`; an empty operand,
// "()" or one that does not read gives 45 days.
qint64 gapFillLimitSecs(const QString &trhKomut, const QDateTime &now);

// Whether the periods strictly between the period at `lastPeriod` and the one
// at `nextPeriod` (both wall-clock times), `stepSecs` apart, fit the limit.
bool gapWithinLimit(const QDateTime &lastPeriod, const QDateTime &nextPeriod, qint64 stepSecs, qint64 limitSecs);

// The log line of a gap left open: the tag ("PROFIL-DB", "OSF"), the meter
// id, the last period stored before it and the start of the next block as
// its header gives it.
QString gapNotFilledLine(const QString &tag, int meterId, const QDateTime &lastPeriod, const QDateTime &blockStart);
