#pragma once

#include "readings/views/channel_captions.h"
#include "readings/views/view_rows.h"

#include <QDateTime>
#include <QFlags>
#include <QString>
#include <QStringList>

#include <optional>

class Database;

// What one fill of the "Veri İncele" page reads, taken from the page's state
// on the window thread as the fill starts.
struct InspectionFillJob
{
    // The parts of the page a fill reads, in the order they are read.
    enum class Part {
        MeterList = 0x1,
        Index = 0x2,
        FilterItems = 0x4,
        ScreenLog = 0x8,
        IntervalItems = 0x10,
        Osf = 0x20,
        Profile = 0x40,
        Events = 0x80,
        Notifications = 0x100,
        Captions = 0x200,
    };
    Q_DECLARE_FLAGS(Parts, Part)
    // Every pane of one meter, as showing it reads them.
    static constexpr Parts meterParts()
    {
        return Parts(Part::Index) | Part::FilterItems | Part::ScreenLog | Part::IntervalItems | Part::Osf
               | Part::Profile | Part::Events | Part::Notifications | Part::Captions;
    }

    Parts parts;
    // With the meter list: the panes are read only when the start-up has
    // finished and the list is not empty, for `meterId` when it is still
    // listed or the first meter when `meterId` is 0 or less.
    bool ready = false;
    int meterId = 0;
    QDateTime from;
    QDateTime to;
    QString intervalText;
    // The screen-log filter's items and chosen index, and the text of its
    // item 0 ("all").
    QStringList filterItems;
    int filterIndex = 0;
    QString allItemText;
    int lang = 0;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(InspectionFillJob::Parts)

// What a fill read. A part whose query failed is not in `parts`: its pane
// keeps what it showed; the failures name the statement and the reason.
struct InspectionFill
{
    InspectionFillJob::Parts parts;
    ViewRows meters;
    // The meter the panes are of (0: none was read).
    int meterId = 0;
    ViewRows index;
    ViewRows screenLog;
    ViewRows osf;
    ViewRows profile;
    ViewRows rawProfile;
    ViewRows events;
    ViewRows notifications;
    QStringList filterItems;
    int filterIndex = 0;
    QStringList intervalItems;
    QString intervalText;
    // Set when the OSF pane jumped to the month of its newest data.
    std::optional<std::pair<QDateTime, QDateTime>> movedRange;
    ChannelCaptions osfCaptions;
    ChannelCaptions profileCaptions;
    QStringList failures;
};

// Reads the parts of a job, each block guarded as the page refreshes them:
// a failing block leaves its parts out and the later blocks still run. A
// range jump of the OSF pane applies to the panes read after it. Runs on
// any thread, over a connection of that thread.
InspectionFill readInspectionFill(Database &db, InspectionFillJob job);
