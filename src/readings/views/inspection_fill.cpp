#include "readings/views/inspection_fill.h"

#include "readings/views/grouped_queries.h"
#include "readings/views/inspection_queries.h"
#include "readings/views/interval_buckets.h"

#include <exception>
#include <functional>

namespace {

using Part = InspectionFillJob::Part;
using Parts = InspectionFillJob::Parts;

// Runs one block: when it fails, its parts are left out and the reason kept.
void guarded(InspectionFill &fill, Parts block, const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::exception &error) {
        fill.parts &= ~block;
        fill.failures << QString::fromUtf8(error.what());
    }
}

// The meter whose panes a refresh reads: the one shown while it is listed,
// the first one when none is shown yet; 0 before the start-up has finished,
// for an empty list or when the shown meter is gone. A list that could not
// be read keeps its rows on the page, and the shown meter with it.
int meterToShow(const InspectionFill &fill, const InspectionFillJob &job)
{
    if (!job.ready)
        return 0;
    if (!fill.parts.testFlag(Part::MeterList))
        return job.meterId;
    if (fill.meters.rows.isEmpty())
        return 0;
    const QString id = QStringLiteral("Id");
    if (job.meterId <= 0)
        return fill.meters.value(0, id).toInt();
    for (int row = 0; row < fill.meters.rows.size(); ++row)
        if (fill.meters.value(row, id).toInt() == job.meterId)
            return job.meterId;
    return 0;
}

// The OSF pane; an empty range jumps to the month of the meter's newest data.
void readOsf(Database &db, InspectionFillJob &job, InspectionFill &fill)
{
    const IntervalBucket bucket = bucketForIntervalText(fill.intervalText);
    fill.osf = queryGroupedOsf(db, job.meterId, storedRange(job.from, job.to), bucket);
    if (!fill.osf.rows.isEmpty())
        return;
    const QString newest = newestOsfTime(db, job.meterId);
    if (newest.isEmpty())
        return;
    QDateTime when = QDateTime::fromString(newest.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!when.isValid())
        when = QDateTime(QDate::fromString(newest.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    if (!when.isValid())
        when = QDateTime::currentDateTime();
    const auto moved = monthRangeOf(when.date());
    job.from = moved.first;
    job.to = moved.second;
    fill.movedRange = moved;
    fill.osf = queryGroupedOsf(db, job.meterId, storedRange(job.from, job.to), bucket);
}

void readProfile(Database &db, const InspectionFillJob &job, InspectionFill &fill)
{
    GroupedProfile grouped = queryGroupedProfile(db, job.meterId, storedRange(job.from, job.to),
                                                 bucketForIntervalText(fill.intervalText));
    fill.profile = std::move(grouped.multiplied);
    fill.rawProfile = std::move(grouped.plain);
}

void readFilter(Database &db, const InspectionFillJob &job, InspectionFill &fill)
{
    const QString remembered = job.filterItems.value(job.filterIndex);
    QStringList items{job.allItemText};
    items << screenLogFilterItems(db, job.meterId);
    const qsizetype again = items.indexOf(remembered, 1);
    fill.filterItems = items;
    fill.filterIndex = again > 0 ? static_cast<int>(again) : 0;
}

} // namespace

InspectionFill readInspectionFill(Database &db, InspectionFillJob job)
{
    InspectionFill fill;
    fill.parts = job.parts;
    const auto wanted = [&job](Part part) { return job.parts.testFlag(part); };
    if (wanted(Part::MeterList)) {
        guarded(fill, Part::MeterList, [&] { fill.meters = queryMeterList(db); });
        job.meterId = meterToShow(fill, job);
    }
    fill.meterId = job.meterId;
    if (job.meterId <= 0) {
        fill.parts &= Part::MeterList;
        return fill;
    }
    fill.filterItems = job.filterItems;
    fill.filterIndex = job.filterIndex;
    fill.intervalText = job.intervalText;

    if (wanted(Part::Index))
        guarded(fill, Part::Index, [&] { fill.index = queryIndexValues(db, job.meterId); });
    guarded(fill, job.parts & (Parts(Part::FilterItems) | Part::ScreenLog), [&] {
        if (wanted(Part::FilterItems))
            readFilter(db, job, fill);
        if (wanted(Part::ScreenLog)) {
            const QString code = screenLogFilterCode(fill.filterItems.value(fill.filterIndex), fill.filterIndex);
            fill.screenLog = queryScreenLog(db, job.meterId, storedRange(job.from, job.to), code);
        }
    });
    // Showing a meter reads the profile in a block of its own; a new
    // interval reads it only after the OSF pane has been read.
    const bool profileAlone = wanted(Part::IntervalItems);
    const Parts osfBlock = job.parts & (Parts(Part::IntervalItems) | Part::Osf | (profileAlone ? Part(0) : Part::Profile));
    guarded(fill, osfBlock, [&] {
        if (wanted(Part::IntervalItems)) {
            fill.intervalItems = intervalItemsFor(guessRecordingMinutes(db, job.meterId));
            fill.intervalText = intervalItemToKeep(fill.intervalItems, job.intervalText);
        }
        if (wanted(Part::Osf))
            readOsf(db, job, fill);
        if (!profileAlone && wanted(Part::Profile))
            readProfile(db, job, fill);
    });
    if (profileAlone && wanted(Part::Profile))
        guarded(fill, Part::Profile, [&] { readProfile(db, job, fill); });
    if (wanted(Part::Events))
        guarded(fill, Part::Events, [&] { fill.events = queryEvents(db, job.meterId, storedRange(job.from, job.to)); });
    if (wanted(Part::Notifications))
        guarded(fill, Part::Notifications, [&] {
            fill.notifications = queryNotifications(db, job.meterId, storedRange(job.from, job.to));
        });
    if (wanted(Part::Captions))
        guarded(fill, Part::Captions, [&] {
            fill.osfCaptions = osfCaptions(db, job.meterId, job.lang);
            fill.profileCaptions = profileCaptions(db, job.meterId);
        });
    for (ViewRows *rows : {&fill.meters, &fill.index, &fill.screenLog, &fill.osf, &fill.profile, &fill.rawProfile,
                           &fill.events, &fill.notifications})
        noteWidestValues(*rows);
    return fill;
}
