#pragma once

#include <array>
#include <string_view>

// The tables and columns the copy from an older database file carries, in
// copying order (`SenaryoAksiyon` goes between `SenaryoSayac` and
// `OkumaKural`, by a statement of its own).
namespace legacy {

struct CopiedTable
{
    std::string_view table;
    std::string_view columns; // comma-separated
};

extern const std::array<CopiedTable, 4> kTablesBeforePostActions;
extern const std::array<CopiedTable, 7> kTablesAfterPostActions;

// `SenaryoAksiyon`: the 48 columns written, in order.
extern const std::array<std::string_view, 48> kPostActionColumns;

// Values given in place of columns an older `SenaryoAksiyon` lacks: the
// twenty bulk-delivery columns, then the six message and command columns.
struct ColumnDefault
{
    std::string_view column;
    std::string_view value; // an SQL literal
};
extern const std::array<ColumnDefault, 20> kPostActionBulkDefaults;
extern const std::array<ColumnDefault, 6> kPostActionCommandDefaults;

// The older-style `SenaryoAksiyon` created in the main file when it lacks the
// table, and the columns added to it when missing.
extern const std::string_view kCreateDestPostActions;
struct DestAddedColumn
{
    std::string_view column;
    std::string_view typeText;
};
extern const std::array<DestAddedColumn, 4> kDestPostActionAddedColumns;

} // namespace legacy
