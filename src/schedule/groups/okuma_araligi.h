#pragma once

#include "schedule/cron/wall_time.h"

#include <QString>

// The date range of an automatic run, from its stored schedule text and its
// date-type code ("", "BUGUN", "DUN", "AY_BASI", "GECEN_AY"; any other code
// reads as "DUN").
struct OkumaAraligi
{
    WallTime OkuBas;
    // Invalid: an open end (up to the meter's newest data).
    WallTime OkuBit;
};

// Whole minutes between the runs of a stored schedule text (seconds first,
// six fields): 1, N, 60, N x 60, 1440, 10080, 43200, or 0 when the form is
// not one of those (so "0 30 8 * * *" gives 0: only minute "0" counts as
// hourly or daily).
int CronIntervalMinutes(const QString &cronExpr);

// The range of a run at `now` (local wall clock).
OkumaAraligi CalcOkumaAraligi(const QString &cronExpr, const QString &tarihTipi, const WallTime &now);

// The date operand of a channel job: "(yymmddhhnn;yymmddhhnn)", or with an
// open end "(yymmddhhnn;)"; seconds are dropped.
QString FormatTrhKomut(const WallTime &okuBas, const WallTime &okuBit);
QString FormatTrhKomut(const OkumaAraligi &range);
