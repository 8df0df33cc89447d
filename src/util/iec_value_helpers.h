#pragma once

#include <QDateTime>
#include <QString>

// Date and time values of IEC readouts and the date operands of load-profile
// commands. Pure functions; date-times are local wall time.

// A two-character year that reads as a number v: v + 1900 when v is 50 or
// more, else v + 2000. Any other text comes back unchanged.
QString ExpandTwoDigitYear(const QString &year);

// A meter's time ("0.9.1", to "hh:mm:ss"), date ("0.9.2", to "dd.mm.yyyy") or
// date-time ("DT", to "dd.mm.yyyy hh:mm:ss", or "00:00:00" when every part is
// zero) value in display form. Values of a length the meters do not send give
// the empty text, as do other keys.
QString NormalizeIecDateTime(const QString &value, const QString &key);

// The end of the n-minute interval that t lies in: t itself (milliseconds
// dropped) on a boundary; for n up to 45 the next multiple of n minutes in the
// hour, above 45 the next full hour. n of 0 or less returns t unchanged.
// Worked out on t's wall clock; the answer has t's time representation, so
// a plain wall clock held as UTC (as the meter times are) stays one, valid in
// every zone. A local answer that the change to summer time skips is given
// as the moment it stands for (01:50 with n = 15 on the night the clocks
// jump from 02:00 to 03:00 gives 03:00).
QDateTime RoundUpToInterval(const QDateTime &t, int minutes);

// The date operand "(yymmddhhmm;yymmddhhmm)" of a load-profile command for a
// date-range preset (its Turkish, English or German name), and the two date
// bounds "yyyy-mm-dd hh:mm:ss" of the same range in startText and endText.
// aStart and aEnd are used by the "date select" preset only. An unknown preset
// gives "(;)" and two empty texts.
QString BuildTrhKomut(const QString &preset, const QDateTime &aStart, const QDateTime &aEnd,
                      QString &startText, QString &endText,
                      const QDateTime &now = QDateTime::currentDateTime());
