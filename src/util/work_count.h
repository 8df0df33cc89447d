#pragma once

#include <QtGlobal>

// Counts of the work that the window thread's actions do apart from the
// database: keys compared while a row, a connection or a meter is looked up,
// and schedule texts taken apart. They are kept per thread, cost one
// increment, and let the tests of thousands of meters see that an action's
// work grows with the meters and not with their square.
namespace WorkCount {

enum class Kind {
    KeyComparisons,  // keys compared (or hashed) while something is looked up
    ScheduleParses,  // stored schedule texts taken apart to learn their interval
};

void add(Kind kind, qint64 count = 1);
// What this thread counted so far.
qint64 value(Kind kind);

} // namespace WorkCount
