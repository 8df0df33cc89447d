/*
 * Keeps a per-thread array of totals indexed by Kind, so a new enumerator needs a larger array.
 */
#include "util/work_count.h"

#include <array>

namespace {

thread_local std::array<qint64, 2> t_counts{};

} // namespace

namespace WorkCount {

void add(Kind kind, qint64 count)
{
    t_counts[static_cast<std::size_t>(kind)] += count;
}

qint64 value(Kind kind)
{
    return t_counts[static_cast<std::size_t>(kind)];
}

} // namespace WorkCount
