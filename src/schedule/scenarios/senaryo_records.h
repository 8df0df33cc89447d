#pragma once

#include <QDateTime>
#include <QString>

// The records of a scenario: its output rule per reading kind and its
// post-action settings. Plain values; the post-action workers get copies.

// The output rule of one reading-list position (0 TABLO .. 11 KOMUTOKU).
struct TOkumaKural
{
    int OkumaIdx = 0;
    bool ExceleKaydet = true;
    bool ExcelGoster = false;
    bool HamVeriKaydet = true;
    bool WebPostRaw = false;   // read by the web-post step, not a job flag
    bool VTKaydet = true;
    bool EkrandaGoster = false;

    // The rule of a position without a stored rule as the scenario window
    // shows it (what `GetKural` gives). The jobs of a run use their own
    // flags for such a position (see buildSenaryoJobs).
    static TOkumaKural Default(int okumaIdx)
    {
        TOkumaKural rule;
        rule.OkumaIdx = okumaIdx;
        return rule;
    }

    bool operator==(const TOkumaKural &) const = default;
};

// What follows a scenario's readings: exports, e-mail, SMS, web posts and the
// date and time commands. Column names of `SenaryoAksiyon` equal the field
// names. Secrets (`SmtpPass`, `SmsApiKey`, `WebApiKey`) are never logged.
struct TSenaryoAksiyon
{
    bool EmailEtkin = false;
    QString EmailAlici;
    QString EmailKonu;
    bool EmailExcelEk = false;
    bool EmailRaporEk = false;
    bool EmailOsfEk = false;
    bool SmsEtkin = false;
    QString SmsTelefon;
    bool ExportEtkin = false;
    QString ExportFormat = QStringLiteral("CSV");
    QString ExportKlasor;
    bool BulkEtkin = false;
    QString BulkDonemTipi = QStringLiteral("today");
    QDateTime BulkDateFrom;    // invalid: unset
    QDateTime BulkDateTo;      // invalid: unset
    bool BulkCsvEtkin = false;
    bool BulkExcelEtkin = false;
    bool BulkJsonEtkin = false;
    bool BulkTxtEtkin = false;
    bool BulkXmlEtkin = false;
    bool BulkIcerikRapor = false;
    bool BulkIcerikProfil = false;
    bool BulkIcerikEndeks = false;
    bool BulkIcerikP01 = false;
    bool BulkIcerikP02 = false;
    bool BulkIcerikEkran = false;
    bool BulkIcerikOSF = false;
    bool BulkIcerikRaporDosyasi = false;
    QString BulkRaporIds;
    int BulkRaporIntervalMin = 15;
    QString BulkDosyaKlasor;
    QString BulkDosyaAdSablon = QStringLiteral("Toplu_{SENARYO}_{DONEM}_{yyyyMMdd_HHmmss}");
    bool BulkMailEtkin = false;
    QString BulkMailAlici;
    bool BulkMailAyrikGonder = false;
    QString SmtpHost;
    int SmtpPort = 587;
    bool SmtpTls = true;
    QString SmtpUser;
    QString SmtpPass;
    QString SmsApiUrl;
    QString SmsApiKey;
    QString SmsMesajSablon;
    bool WebPostEtkin = false;
    bool WebPostRowData = false;
    bool DbDataOnlyMode = false;
    QString WebServerUrl;
    QString WebApiKey;
    bool CmdTarihEtkin = false;
    bool CmdSaatEtkin = false;
    QString CmdTarihObis = QStringLiteral("0.9.2");
    QString CmdSaatObis = QStringLiteral("0.9.1");

    bool operator==(const TSenaryoAksiyon &) const = default;
};

// The settings every new scenario and every load starts from.
inline TSenaryoAksiyon DefaultSenaryoAksiyon()
{
    return TSenaryoAksiyon{};
}
