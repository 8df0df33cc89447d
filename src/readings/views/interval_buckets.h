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

// The label of the bucket that a stored time "yyyy-mm-dd hh:nn:ss" falls in,
// computed the way the grouped queries compute it (tests and callers that
// stamp a single time).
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

// The SQL expression of a bucket label over a column of stored times; the
// number of seconds comes from the parameter ":bucket", bound by
// bindBucket. The expression text is fixed: nothing of the editor reaches it.
QString bucketLabelSql(const IntervalBucket &bucket, const QString &column);
