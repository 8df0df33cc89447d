#pragma once

#include "readings/views/interval_buckets.h"
#include "readings/views/view_rows.h"

#include <QString>

class Database;

// A range of the inspection page as the tables store times: the start and
// the end "yyyy-mm-dd hh:nn:ss".
struct StoredRange
{
    QString from;
    QString to;
};

// The OSF pane: the meter's OSF periods summed per bucket, both range ends
// included; fields MeterDateTime, MeterId, c1, c1x, c2, c2x; newest first.
// cN is rounded to 5 places, cNx multiplied by the meter's multiplier (1
// when it is missing) and then rounded. The buckets are summed here, not in
// SQL: the label of each row is worked out from its digits, which is many
// times cheaper than SQLite's date functions. Throws DbError.
ViewRows queryGroupedOsf(Database &db, int meterId, const StoredRange &range, const IntervalBucket &bucket);

// The newest OSF time of the meter, or an empty text when it has none.
QString newestOsfTime(Database &db, int meterId);

// The profile panes: the meter's load profile summed per bucket, newest
// first; `plain` has the fields MeterDateTime, MeterId, c1 .. c16 and
// `multiplied` MeterDateTime, MeterId, c1x .. c16x. Throws DbError.
struct GroupedProfile
{
    ViewRows plain;
    ViewRows multiplied;
};
GroupedProfile queryGroupedProfile(Database &db, int meterId, const StoredRange &range, const IntervalBucket &bucket);
