/*
 * Pairs the column names of SenaryoAksiyon with the members of TSenaryoAksiyon that hold their
 * values, and builds the insert statement from the same list. Saving binds each parameter by these
 * names and loading looks each column up by them, so a row added here reaches the statement, the
 * binding and the reading together. SenaryoId is not in the list: the builder writes it first and
 * the caller binds it separately. The order counts when reading, because a missing column marked
 * with kEnds stops the loop at that point.
 */
#include "schedule/scenarios/senaryo_aksiyon_columns.h"

#include <array>
#include <string>

namespace {

using A = TSenaryoAksiyon;

// Stands for the fourth initializer, missingEndsReading. The initializers are positional, so rows
// using it must also write out the third one, boolDefault, even for text and numbers.
constexpr bool kEnds = true;

// The size is written out: an extra row without a higher count does not compile, and a count above
// the rows leaves a nameless entry at the end.
const std::array<SenaryoAksiyonColumn, 52> kColumns{{
    {"EmailEtkin", &A::EmailEtkin},
    {"EmailAlici", &A::EmailAlici, false, kEnds},
    {"EmailKonu", &A::EmailKonu, false, kEnds},
    {"EmailExcelEk", &A::EmailExcelEk},
    {"EmailRaporEk", &A::EmailRaporEk},
    {"EmailOsfEk", &A::EmailOsfEk},
    {"SmsEtkin", &A::SmsEtkin},
    {"SmsTelefon", &A::SmsTelefon, false, kEnds},
    {"ExportEtkin", &A::ExportEtkin},
    {"ExportFormat", &A::ExportFormat, false, kEnds},
    {"ExportKlasor", &A::ExportKlasor, false, kEnds},
    {"BulkEtkin", &A::BulkEtkin},
    {"BulkDonemTipi", &A::BulkDonemTipi},
    {"BulkDateFrom", &A::BulkDateFrom},
    {"BulkDateTo", &A::BulkDateTo},
    {"BulkCsvEtkin", &A::BulkCsvEtkin},
    {"BulkExcelEtkin", &A::BulkExcelEtkin},
    {"BulkJsonEtkin", &A::BulkJsonEtkin},
    {"BulkTxtEtkin", &A::BulkTxtEtkin},
    {"BulkXmlEtkin", &A::BulkXmlEtkin},
    {"BulkIcerikRapor", &A::BulkIcerikRapor},
    {"BulkIcerikProfil", &A::BulkIcerikProfil},
    {"BulkIcerikEndeks", &A::BulkIcerikEndeks},
    {"BulkIcerikP01", &A::BulkIcerikP01},
    {"BulkIcerikP02", &A::BulkIcerikP02},
    {"BulkIcerikEkran", &A::BulkIcerikEkran},
    {"BulkIcerikOSF", &A::BulkIcerikOSF},
    {"BulkIcerikRaporDosyasi", &A::BulkIcerikRaporDosyasi},
    {"BulkRaporIds", &A::BulkRaporIds},
    {"BulkRaporIntervalMin", &A::BulkRaporIntervalMin},
    {"BulkDosyaKlasor", &A::BulkDosyaKlasor},
    {"BulkDosyaAdSablon", &A::BulkDosyaAdSablon},
    {"BulkMailEtkin", &A::BulkMailEtkin},
    {"BulkMailAlici", &A::BulkMailAlici},
    {"BulkMailAyrikGonder", &A::BulkMailAyrikGonder},
    {"SmtpHost", &A::SmtpHost, false, kEnds},
    {"SmtpPort", &A::SmtpPort, false, kEnds},
    {"SmtpTls", &A::SmtpTls, true},
    {"SmtpUser", &A::SmtpUser, false, kEnds},
    {"SmtpPass", &A::SmtpPass, false, kEnds},
    {"SmsApiUrl", &A::SmsApiUrl, false, kEnds},
    {"SmsApiKey", &A::SmsApiKey, false, kEnds},
    {"SmsMesajSablon", &A::SmsMesajSablon},
    {"WebPostEtkin", &A::WebPostEtkin, true},
    {"WebPostRowData", &A::WebPostRowData},
    {"DbDataOnlyMode", &A::DbDataOnlyMode},
    {"WebServerUrl", &A::WebServerUrl},
    {"WebApiKey", &A::WebApiKey},
    {"CmdTarihEtkin", &A::CmdTarihEtkin},
    {"CmdSaatEtkin", &A::CmdSaatEtkin},
    {"CmdTarihObis", &A::CmdTarihObis},
    {"CmdSaatObis", &A::CmdSaatObis},
}};

std::string buildInsertSql()
{
    std::string columns = "SenaryoId";
    std::string values = ":SenaryoId";
    for (const SenaryoAksiyonColumn &column : kColumns) {
        // SenaryoId already opens both lists, so the separator comes first: after EmailEtkin they
        // read "SenaryoId, EmailEtkin" and ":SenaryoId, :EmailEtkin".
        columns += ", ";
        columns += column.name;
        values += ", :";
        values += column.name;
    }
    return "INSERT OR REPLACE INTO SenaryoAksiyon (" + columns + ") VALUES (" + values + ")";
}

} // namespace

std::span<const SenaryoAksiyonColumn> senaryoAksiyonColumns()
{
    return kColumns;
}

const std::string &senaryoAksiyonInsertSql()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const std::string sql = buildInsertSql();
    return sql;
}
