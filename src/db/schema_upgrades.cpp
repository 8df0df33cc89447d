/*
 * Supplies, as constant data without logic, the column names and SQL type texts that bring older
 * `Meter` and `SenaryoAksiyon` tables up to date.
 */
#include "db/schema_upgrades.h"

namespace schema {

// The size is part of the type and stands in the header too, so a new entry needs both raised; a
// size above the number of entries would leave empty pairs at the end.
const std::array<AddedColumn, 9> kMeterAddedColumns{{
    {"AboneNo", "varchar(60)"},
    {"FirmaAdi", "varchar(150)"},
    {"KontakKisi", "varchar(150)"},
    {"CepTel", "varchar(500)"},
    {"Eposta", "varchar(500)"},
    {"MeterProducer", R"(varchar(60) DEFAULT "EMH")"},
    {"MeterModel", "varchar(60)"},
    {"Auto", R"(BOOLEAN DEFAULT "0")"},
    {"CronExpr", R"(TEXT DEFAULT "")"},
}};

const std::array<AddedColumn, 7> kSenaryoAksiyonAddedColumns{{
    {"EmailOsfEk", "INTEGER DEFAULT 0"},
    {"SmsMesajSablon", "TEXT"},
    {"CmdTarihEtkin", "INTEGER DEFAULT 0"},
    {"CmdSaatEtkin", "INTEGER DEFAULT 0"},
    {"CmdTarihObis", "TEXT"},
    {"CmdSaatObis", "TEXT"},
    {"WebPostRowData", "INTEGER DEFAULT 0"},
}};

// Rows older than the upgrade read a column's DEFAULT: `BulkEtkin` 0, `BulkCsvEtkin` 1,
// `BulkRaporIntervalMin` 15. `BulkIcerikP01` to `BulkIcerikOSF` have no default and read NULL
// there, which stays distinct from a stored 0.
const std::array<AddedColumn, 24> kSenaryoAksiyonBulkColumns{{
    {"BulkEtkin", "INTEGER DEFAULT 0"},
    {"BulkDonemTipi", "TEXT"},
    {"BulkDateFrom", "DATETIME"},
    {"BulkDateTo", "DATETIME"},
    {"BulkCsvEtkin", "INTEGER DEFAULT 1"},
    {"BulkExcelEtkin", "INTEGER DEFAULT 0"},
    {"BulkJsonEtkin", "INTEGER DEFAULT 0"},
    {"BulkTxtEtkin", "INTEGER DEFAULT 0"},
    {"BulkXmlEtkin", "INTEGER DEFAULT 0"},
    {"BulkIcerikRapor", "INTEGER DEFAULT 1"},
    {"BulkIcerikProfil", "INTEGER DEFAULT 0"},
    {"BulkIcerikEndeks", "INTEGER DEFAULT 0"},
    {"BulkIcerikRaporDosyasi", "INTEGER DEFAULT 0"},
    {"BulkRaporIds", "TEXT"},
    {"BulkRaporIntervalMin", "INTEGER DEFAULT 15"},
    {"BulkIcerikP01", "INTEGER"},
    {"BulkIcerikP02", "INTEGER"},
    {"BulkIcerikEkran", "INTEGER"},
    {"BulkIcerikOSF", "INTEGER"},
    {"BulkDosyaKlasor", "TEXT"},
    {"BulkDosyaAdSablon", "TEXT"},
    {"BulkMailEtkin", "INTEGER DEFAULT 0"},
    {"BulkMailAlici", "TEXT"},
    {"BulkMailAyrikGonder", "INTEGER DEFAULT 0"},
}};

} // namespace schema
