#pragma once

#include <array>
#include <string_view>

// Columns that later versions added to existing tables. A start adds each one
// that its table lacks, at the end of the table, in the order listed here.
namespace schema {

struct AddedColumn
{
    std::string_view column;
    std::string_view typeText;
};

// `Meter` columns added to an existing file: the seven of the meter list's
// contact and brand fields, then `Auto` and `CronExpr`, without which the
// meter list and the reading groups cannot open an older file.
extern const std::array<AddedColumn, 9> kMeterAddedColumns;

// `SenaryoAksiyon` columns of the first upgrade round (before the
// `DbDataOnlyMode` step) and of the bulk-delivery round (after it).
extern const std::array<AddedColumn, 7> kSenaryoAksiyonAddedColumns;
extern const std::array<AddedColumn, 24> kSenaryoAksiyonBulkColumns;

inline constexpr AddedColumn kSenaryoAksiyonDbDataOnlyMode{"DbDataOnlyMode", "INTEGER DEFAULT 0"};
inline constexpr AddedColumn kOkumaKuralWebPostRaw{"WebPostRaw", "INTEGER NOT NULL DEFAULT 0"};
inline constexpr AddedColumn kEkranObisKaydet{"Kaydet", "INTEGER NOT NULL DEFAULT 0"};
inline constexpr AddedColumn kReadAt{"ReadAt", "DATETIME"};
// `Senaryo`: the scenario's web window, kept apart from `LastRunAt`.
inline constexpr AddedColumn kSenaryoWebPostedUntil{"WebPostedUntil", "DATETIME"};

// The tables that get `ReadAt` when they exist without it.
inline constexpr std::array<std::string_view, 3> kReadAtTables{"MeterData", "MeterDataExt", "OsfData"};

} // namespace schema
