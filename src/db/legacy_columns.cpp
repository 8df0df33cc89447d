/*
 * Supplies the names and SQL fragments from which the migration builds its statements; they are
 * pasted into the SQL as they stand. Column names tie the lists together: kPostActionColumns fixes
 * what is written to SenaryoAksiyon and in which order, and both default lists give literals for
 * names in it. The CREATE text and the added columns prepare the destination table before that
 * copy.
 */
#include "db/legacy_columns.h"

namespace legacy {

// SenaryoSayac stands last because its rows carry a SenaryoId and a MeterId: where these are
// enforced as foreign keys, a row copied before its parents would be skipped. meterFromRow finds
// its values by the Meter names listed here, so a name it reads must stay in this list.
const std::array<CopiedTable, 4> kTablesBeforePostActions{{
    {"Meter", "Id, MeterCode, MeterType, SerialNumber, ComType, PhyAdress, TcpIpNo, TcpPortNo, EndBaud, Mult, Pws, Clist, Dlist, Auto, CronExpr, AboneNo, FirmaAdi, KontakKisi, CepTel, Eposta, MeterProducer, MeterModel"},
    {"OtoOkumaJob", "Id, GrupAnahtar, CronExpr, Enabled, LastRunAt, Description, OkumaListesi, TarihTipi, ExcelKaydet, ExcelGoster, HamVeriKaydet, VTKaydet, EkrandaGoster"},
    {"Senaryo", "Id, Ad, CronExpr, OkumaListesi, Enabled, TarihTipi, LastRunAt, Description"},
    {"SenaryoSayac", "Id, SenaryoId, MeterId"},
}};

// RaporKolon follows Rapor, whose rows its RaporId names. The meters and scenarios other rows
// refer to were copied with the first list.
const std::array<CopiedTable, 7> kTablesAfterPostActions{{
    {"OkumaKural", "Id, SenaryoId, OkumaIdx, ExceleKaydet, ExcelGoster, HamVeriKaydet, VTKaydet, EkrandaGoster"},
    {"Rapor", "Id, Ad, DateFrom, DateTo, IntervalMin, Aciklama"},
    {"RaporKolon", "Id, RaporId, KolIdx, KolAd, Formul"},
    {"MeterProfileConfig", "Id, MeterId, ProfileInterval, ProfileChannels, LastDetected"},
    {"EkranObis", "Id, ObisCode, SortOrder"},
    {"EkranSayac", "Id, MeterId, SortOrder"},
    {"MeterProfilKanal", "MeterId, KanType, KanalIdx, KanalObis, KanalUnit, KanalAd"},
}};

// The INSERT columns and the SELECT values are both built from this list, so they pair up by
// position. 22 of the names have no entry in a default list; an older table that lacks one of
// those is not copied.
const std::array<std::string_view, 48> kPostActionColumns{
    "SenaryoId", "EmailEtkin", "EmailAlici", "EmailKonu",
    "EmailExcelEk", "EmailRaporEk", "SmsEtkin", "SmsTelefon",
    "ExportEtkin", "ExportFormat", "ExportKlasor", "BulkEtkin",
    "BulkDonemTipi", "BulkDateFrom", "BulkDateTo", "BulkCsvEtkin",
    "BulkExcelEtkin", "BulkJsonEtkin", "BulkTxtEtkin", "BulkXmlEtkin",
    "BulkIcerikRapor", "BulkIcerikProfil", "BulkIcerikEndeks", "BulkIcerikRaporDosyasi",
    "BulkRaporIds", "BulkRaporIntervalMin", "BulkDosyaKlasor", "BulkDosyaAdSablon",
    "BulkMailEtkin", "BulkMailAlici", "BulkMailAyrikGonder", "SmtpHost",
    "SmtpPort", "SmtpTls", "SmtpUser", "SmtpPass",
    "SmsApiUrl", "SmsApiKey", "WebPostEtkin", "WebPostRowData",
    "WebServerUrl", "WebApiKey", "SmsMesajSablon", "CmdTarihEtkin",
    "CmdSaatEtkin", "CmdTarihObis", "CmdSaatObis", "EmailOsfEk",
};

// Used as a block: once these values apply, they replace all twenty columns, including those the
// older table has. The inner quotes of 'today' belong to the SQL literal.
const std::array<ColumnDefault, 20> kPostActionBulkDefaults{{
    {"BulkEtkin", "0"},
    {"BulkDonemTipi", "'today'"},
    {"BulkDateFrom", "NULL"},
    {"BulkDateTo", "NULL"},
    {"BulkCsvEtkin", "1"},
    {"BulkExcelEtkin", "0"},
    {"BulkJsonEtkin", "0"},
    {"BulkTxtEtkin", "0"},
    {"BulkXmlEtkin", "0"},
    {"BulkIcerikRapor", "1"},
    {"BulkIcerikProfil", "0"},
    {"BulkIcerikEndeks", "0"},
    {"BulkIcerikRaporDosyasi", "0"},
    {"BulkRaporIds", "NULL"},
    {"BulkRaporIntervalMin", "15"},
    {"BulkDosyaKlasor", "NULL"},
    {"BulkDosyaAdSablon", "NULL"},
    {"BulkMailEtkin", "0"},
    {"BulkMailAlici", "NULL"},
    {"BulkMailAyrikGonder", "0"},
}};

// Used only together with the bulk values. A table that lacks just EmailOsfEk already needs this
// list.
const std::array<ColumnDefault, 6> kPostActionCommandDefaults{{
    {"SmsMesajSablon", "NULL"},
    {"CmdTarihEtkin", "0"},
    {"CmdSaatEtkin", "0"},
    {"CmdTarihObis", "NULL"},
    {"CmdSaatObis", "NULL"},
    {"EmailOsfEk", "0"},
}};

// IF NOT EXISTS leaves a table that is already there untouched, even one with fewer columns. The
// column order differs from kPostActionColumns, which is allowed because the INSERT names its
// columns.
const std::string_view kCreateDestPostActions = R"sql(CREATE TABLE IF NOT EXISTS dest.SenaryoAksiyon (
    SenaryoId INTEGER PRIMARY KEY,
    EmailEtkin INTEGER DEFAULT 0,
    EmailAlici TEXT,
    EmailKonu TEXT,
    EmailExcelEk INTEGER DEFAULT 1,
    EmailRaporEk INTEGER DEFAULT 1,
    EmailOsfEk INTEGER DEFAULT 0,
    BulkIcerikRaporDosyasi INTEGER DEFAULT 0,
    BulkRaporIds TEXT,
    BulkRaporIntervalMin INTEGER DEFAULT 15,
    SmsEtkin INTEGER DEFAULT 0,
    SmsTelefon TEXT,
    ExportEtkin INTEGER DEFAULT 0,
    ExportFormat TEXT,
    ExportKlasor TEXT,
    SmtpHost TEXT,
    BulkEtkin INTEGER DEFAULT 0,
    BulkDonemTipi TEXT,
    BulkDateFrom DATETIME,
    BulkDateTo DATETIME,
    BulkCsvEtkin INTEGER DEFAULT 1,
    BulkExcelEtkin INTEGER DEFAULT 0,
    BulkJsonEtkin INTEGER DEFAULT 0,
    BulkTxtEtkin INTEGER DEFAULT 0,
    BulkXmlEtkin INTEGER DEFAULT 0,
    BulkIcerikRapor INTEGER DEFAULT 1,
    BulkIcerikProfil INTEGER DEFAULT 0,
    BulkIcerikEndeks INTEGER DEFAULT 0,
    BulkDosyaKlasor TEXT,
    BulkDosyaAdSablon TEXT,
    BulkMailEtkin INTEGER DEFAULT 0,
    BulkMailAlici TEXT,
    BulkMailAyrikGonder INTEGER DEFAULT 0,
    SmtpPort INTEGER DEFAULT 587,
    SmtpTls INTEGER DEFAULT 1,
    SmtpUser TEXT,
    SmtpPass TEXT,
    SmsApiUrl TEXT,
    SmsApiKey TEXT,
    WebPostEtkin INTEGER DEFAULT 0,
    WebPostRowData INTEGER DEFAULT 0,
    WebServerUrl TEXT,
    WebApiKey TEXT,
    SmsMesajSablon TEXT,
    CmdTarihEtkin INTEGER DEFAULT 0,
    CmdSaatEtkin INTEGER DEFAULT 0,
    CmdTarihObis TEXT,
    CmdSaatObis TEXT
))sql";

// The types and defaults repeat those of the CREATE text, so a column is the same whether created
// or added. Rows already in the table read 0, 0, NULL and 15 in these columns.
const std::array<DestAddedColumn, 4> kDestPostActionAddedColumns{{
    {"EmailOsfEk", "INTEGER DEFAULT 0"},
    {"BulkIcerikRaporDosyasi", "INTEGER DEFAULT 0"},
    {"BulkRaporIds", "TEXT"},
    {"BulkRaporIntervalMin", "INTEGER DEFAULT 15"},
}};

} // namespace legacy
