#pragma once

#include "schedule/scenarios/senaryo_records.h"

#include <span>
#include <string_view>
#include <variant>

// The columns of `SenaryoAksiyon`, one per field of TSenaryoAksiyon, in the
// record's order; the column name equals the field name.
struct SenaryoAksiyonColumn
{
    std::string_view name;
    std::variant<bool TSenaryoAksiyon::*, QString TSenaryoAksiyon::*, int TSenaryoAksiyon::*,
                 QDateTime TSenaryoAksiyon::*>
        field;
    // Read with this default when NULL or unreadable (Booleans only).
    bool boolDefault = false;
    // A column missing from an older table ends the reading of the row (the
    // fields after it keep their defaults); the others just keep theirs.
    bool missingEndsReading = false;
};

std::span<const SenaryoAksiyonColumn> senaryoAksiyonColumns();

// "INSERT OR REPLACE INTO SenaryoAksiyon (SenaryoId, <every column>) VALUES
// (:SenaryoId, :<every column>)".
const std::string &senaryoAksiyonInsertSql();
