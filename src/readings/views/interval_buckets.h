#pragma once

#include <QString>
#include <QStringList>

class Database;

// How the profile and OSF panes sum their intervals: into fixed periods of
// some seconds (stamped with the period's end), into calendar days or into
// calendar months.
struct IntervalBucket
{
    enum class Kind { Seconds, Day, Month };
    Kind kind = Kind::Seconds;
    int seconds = 900;

    bool operator==(const IntervalBucket &) const = default;
};

// The bucket an item of the interval editor stands for: "5", "10", "15",
// "30", "Saatlik" (or "60"), "Günlük", "Aylık"; any other text is 15 minutes.
IntervalBucket bucketForIntervalText(const QString &text);

// The label of the bucket that a stored time "yyyy-mm-dd hh:nn:ss" falls in:
// the period's end "yyyy-mm-dd hh:nn:ss", the day "yyyy-mm-dd" (a time of
// 00:00:00 belongs to the day before) or the month's first "yyyy-mm-01".
// A stored date without its clock part is read as midnight. Empty for a text
// that is no stored time.
QString bucketLabel(const QString &storedTime, const IntervalBucket &bucket);

// The meter's recording period in whole minutes, guessed from its 30 oldest
// OSF periods; 15 when there are fewer than two, the guess is below 1 or the
// query fails.
int guessRecordingMinutes(Database &db, int meterId);

// The interval editor's items for a recording period: "5" up to 5 minutes,
// "10" up to 10, then always "15", "30", "Saatlik", "Günlük", "Aylık".
QStringList intervalItemsFor(int recordingMinutes);

// The item to select after a rebuild: the remembered one when it is still
// offered, else "15".
QString intervalItemToKeep(const QStringList &items, const QString &remembered);
