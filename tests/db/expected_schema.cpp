/*
 * Holds the hand-written picture of two freshly made databases, one text line per schema object,
 * and hands each picture out as a list of strings in the form schemaDetail() gives for a real
 * file. The two raw literals are the data, lines() cuts a literal into a list, and each public
 * function passes its own literal through it. Nothing is cached, so calls may come in any order.
 * In the main text the tables stand in case-sensitive name order, each followed by its columns in
 * table order, its foreign keys and its indexes; the triggers come together at the end.
 */
#include "expected_schema.h"

namespace dbtest {

namespace {

// One line per object, in the form of schemaDetail().
const char *const kNewMainDatabase = R"schema(
table DeliveryMark
column DeliveryMark.SenaryoId | INTEGER | 1 | <none> | 1
column DeliveryMark.Delivery | VARCHAR(30) | 1 | <none> | 2
column DeliveryMark.TableName | VARCHAR(30) | 1 | '' | 3
column DeliveryMark.RowId | INTEGER | 0 | <none> | 0
column DeliveryMark.SeedAt | DATETIME | 0 | <none> | 0
index sqlite_autoindex_DeliveryMark_1 on DeliveryMark | 1 | pk | 0 | SenaryoId,Delivery,TableName
table EkranObis | AUTOINCREMENT
column EkranObis.Id | INTEGER | 0 | <none> | 1
column EkranObis.ObisCode | VARCHAR(60) | 1 | <none> | 0
column EkranObis.SortOrder | INTEGER | 1 | 0 | 0
column EkranObis.Kaydet | INTEGER | 1 | 0 | 0
index sqlite_autoindex_EkranObis_1 on EkranObis | 1 | u | 0 | ObisCode
table EkranSayac | AUTOINCREMENT
column EkranSayac.Id | INTEGER | 0 | <none> | 1
column EkranSayac.MeterId | INTEGER | 1 | <none> | 0
column EkranSayac.SortOrder | INTEGER | 1 | 0 | 0
foreign key EkranSayac (MeterId) -> Meter (Id) | NO ACTION | CASCADE
index sqlite_autoindex_EkranSayac_1 on EkranSayac | 1 | u | 0 | MeterId
table Meter | AUTOINCREMENT
column Meter.Id | integer | 1 | <none> | 1
column Meter.MeterCode | varchar(60) | 0 | <none> | 0
column Meter.MeterType | varchar(60) | 0 | <none> | 0
column Meter.SerialNumber | varchar(30) | 0 | <none> | 0
column Meter.ComType | varchar(30) | 0 | <none> | 0
column Meter.PhyAdress | varchar(30) | 0 | <none> | 0
column Meter.TcpIpNo | varchar(60) | 0 | <none> | 0
column Meter.TcpPortNo | integer | 0 | <none> | 0
column Meter.EndBaud | integer | 0 | <none> | 0
column Meter.Mult | float(13,5) | 1 | 1 | 0
column Meter.Pws | varchar(30) | 0 | <none> | 0
column Meter.Clist | varchar(250) | 0 | <none> | 0
column Meter.Dlist | varchar(250) | 0 | <none> | 0
column Meter.AboneNo | varchar(60) | 0 | <none> | 0
column Meter.FirmaAdi | varchar(150) | 0 | <none> | 0
column Meter.KontakKisi | varchar(150) | 0 | <none> | 0
column Meter.CepTel | varchar(500) | 0 | <none> | 0
column Meter.Eposta | varchar(500) | 0 | <none> | 0
column Meter.MeterProducer | varchar(60) | 0 | "EMH" | 0
column Meter.MeterModel | varchar(60) | 0 | <none> | 0
column Meter.Auto | BOOLEAN | 0 | "0" | 0
column Meter.CronExpr | TEXT | 0 | "" | 0
index sqlite_autoindex_Meter_1 on Meter | 1 | u | 0 | Id
table MeterData
column MeterData.MeterId | integer | 1 | <none> | 1
column MeterData.MeterDateTime | datetime | 1 | <none> | 2
column MeterData.ReadAt | datetime | 0 | <none> | 0
column MeterData.Status | varchar(60) | 0 | <none> | 0
column MeterData.MeterReadingTime | datetime | 0 | <none> | 0
column MeterData.c1 | float(23,5) | 0 | 0 | 0
column MeterData.c2 | float(23,5) | 0 | 0 | 0
column MeterData.c3 | float(23,5) | 0 | 0 | 0
column MeterData.c4 | float(23,5) | 0 | 0 | 0
column MeterData.c5 | float(23,5) | 0 | 0 | 0
column MeterData.c6 | float(23,5) | 0 | 0 | 0
column MeterData.c7 | float(23,5) | 0 | 0 | 0
column MeterData.c8 | float(23,5) | 0 | 0 | 0
column MeterData.c9 | float(23,5) | 0 | 0 | 0
column MeterData.c10 | float(23,5) | 0 | 0 | 0
column MeterData.c11 | float(23,5) | 0 | 0 | 0
column MeterData.c12 | float(23,5) | 0 | 0 | 0
column MeterData.c13 | float(23,5) | 0 | 0 | 0
column MeterData.c14 | float(23,5) | 0 | 0 | 0
column MeterData.c15 | float(23,5) | 0 | 0 | 0
column MeterData.c16 | float(23,5) | 0 | 0 | 0
foreign key MeterData (MeterId) -> Meter (Id) | NO ACTION | NO ACTION
index sqlite_autoindex_MeterData_1 on MeterData | 1 | pk | 0 | MeterId,MeterDateTime
table MeterDataExt
column MeterDataExt.MeterId | INTEGER | 1 | <none> | 1
column MeterDataExt.MeterDateTime | DATETIME | 1 | <none> | 2
column MeterDataExt.ReadAt | DATETIME | 0 | <none> | 0
column MeterDataExt.c1 | FLOAT | 0 | 0 | 0
column MeterDataExt.c2 | FLOAT | 0 | 0 | 0
column MeterDataExt.c3 | FLOAT | 0 | 0 | 0
column MeterDataExt.c4 | FLOAT | 0 | 0 | 0
column MeterDataExt.c5 | FLOAT | 0 | 0 | 0
column MeterDataExt.c6 | FLOAT | 0 | 0 | 0
column MeterDataExt.c7 | FLOAT | 0 | 0 | 0
column MeterDataExt.c8 | FLOAT | 0 | 0 | 0
column MeterDataExt.c9 | FLOAT | 0 | 0 | 0
column MeterDataExt.c10 | FLOAT | 0 | 0 | 0
column MeterDataExt.c11 | FLOAT | 0 | 0 | 0
column MeterDataExt.c12 | FLOAT | 0 | 0 | 0
column MeterDataExt.c13 | FLOAT | 0 | 0 | 0
column MeterDataExt.c14 | FLOAT | 0 | 0 | 0
column MeterDataExt.c15 | FLOAT | 0 | 0 | 0
column MeterDataExt.c16 | FLOAT | 0 | 0 | 0
column MeterDataExt.c17 | FLOAT | 0 | 0 | 0
column MeterDataExt.c18 | FLOAT | 0 | 0 | 0
column MeterDataExt.c19 | FLOAT | 0 | 0 | 0
column MeterDataExt.c20 | FLOAT | 0 | 0 | 0
column MeterDataExt.c21 | FLOAT | 0 | 0 | 0
column MeterDataExt.c22 | FLOAT | 0 | 0 | 0
column MeterDataExt.c23 | FLOAT | 0 | 0 | 0
column MeterDataExt.c24 | FLOAT | 0 | 0 | 0
column MeterDataExt.c25 | FLOAT | 0 | 0 | 0
column MeterDataExt.c26 | FLOAT | 0 | 0 | 0
column MeterDataExt.c27 | FLOAT | 0 | 0 | 0
column MeterDataExt.c28 | FLOAT | 0 | 0 | 0
column MeterDataExt.c29 | FLOAT | 0 | 0 | 0
column MeterDataExt.c30 | FLOAT | 0 | 0 | 0
column MeterDataExt.c31 | FLOAT | 0 | 0 | 0
column MeterDataExt.c32 | FLOAT | 0 | 0 | 0
foreign key MeterDataExt (MeterId) -> Meter (Id) | NO ACTION | CASCADE
index sqlite_autoindex_MeterDataExt_1 on MeterDataExt | 1 | pk | 0 | MeterId,MeterDateTime
table MeterDisplay | AUTOINCREMENT
column MeterDisplay.Id | INTEGER | 0 | <none> | 1
column MeterDisplay.MeterId | INTEGER | 1 | <none> | 0
column MeterDisplay.LastReadDateTime | DATETIME | 1 | <none> | 0
column MeterDisplay.ObisCode | VARCHAR(60) | 1 | <none> | 0
column MeterDisplay.Val1 | VARCHAR(60) | 0 | <none> | 0
column MeterDisplay.Unit | VARCHAR(30) | 0 | <none> | 0
foreign key MeterDisplay (MeterId) -> Meter (Id) | NO ACTION | CASCADE
index sqlite_autoindex_MeterDisplay_1 on MeterDisplay | 1 | u | 0 | MeterId,LastReadDateTime,ObisCode
table MeterEvent | AUTOINCREMENT
column MeterEvent.Id | INTEGER | 0 | <none> | 1
column MeterEvent.MeterId | INTEGER | 1 | <none> | 0
column MeterEvent.EventType | VARCHAR(30) | 1 | <none> | 0
column MeterEvent.EventDateTime | DATETIME | 0 | <none> | 0
column MeterEvent.EventCode | VARCHAR(60) | 0 | <none> | 0
column MeterEvent.Description | TEXT | 0 | <none> | 0
foreign key MeterEvent (MeterId) -> Meter (Id) | NO ACTION | CASCADE
index idx_me_meter on MeterEvent | 0 | c | 0 | MeterId,EventType
index idx_me_unique on MeterEvent | 1 | c | 0 | MeterId,EventType,EventDateTime,EventCode
index sqlite_autoindex_MeterEvent_1 on MeterEvent | 1 | u | 0 | MeterId,EventType,EventDateTime,EventCode
table MeterLog
column MeterLog.MeterId | integer | 1 | <none> | 1
column MeterLog.MeterDateTime | datetime | 0 | <none> | 0
column MeterLog.Description | text | 0 | <none> | 0
foreign key MeterLog (MeterId) -> Meter (Id) | NO ACTION | NO ACTION
table MeterProfilKanal
column MeterProfilKanal.MeterId | INTEGER | 1 | <none> | 1
column MeterProfilKanal.KanType | VARCHAR(30) | 1 | <none> | 2
column MeterProfilKanal.KanalIdx | INTEGER | 1 | <none> | 3
column MeterProfilKanal.KanalObis | VARCHAR(60) | 0 | <none> | 0
column MeterProfilKanal.KanalUnit | VARCHAR(30) | 0 | <none> | 0
column MeterProfilKanal.KanalAd | TEXT | 0 | <none> | 0
foreign key MeterProfilKanal (MeterId) -> Meter (Id) | NO ACTION | CASCADE
index sqlite_autoindex_MeterProfilKanal_1 on MeterProfilKanal | 1 | pk | 0 | MeterId,KanType,KanalIdx
table MeterProfileConfig | AUTOINCREMENT
column MeterProfileConfig.Id | INTEGER | 1 | <none> | 1
column MeterProfileConfig.MeterId | INTEGER | 1 | <none> | 0
column MeterProfileConfig.ProfileInterval | INTEGER | 1 | 15 | 0
column MeterProfileConfig.ProfileChannels | VARCHAR(500) | 0 | <none> | 0
column MeterProfileConfig.LastDetected | DATETIME | 0 | <none> | 0
foreign key MeterProfileConfig (MeterId) -> Meter (Id) | NO ACTION | CASCADE
index sqlite_autoindex_MeterProfileConfig_1 on MeterProfileConfig | 1 | u | 0 | Id
index sqlite_autoindex_MeterProfileConfig_2 on MeterProfileConfig | 1 | u | 0 | MeterId
table MeterRL | AUTOINCREMENT
column MeterRL.MeterRLId | integer | 1 | <none> | 1
column MeterRL.MeterId | integer | 1 | <none> | 0
column MeterRL.MeterDateTime | datetime | 0 | <none> | 0
column MeterRL.Description | text | 0 | <none> | 0
column MeterRL.RType | varchar(30) | 1 | "NA" | 0
foreign key MeterRL (MeterId) -> Meter (Id) | NO ACTION | NO ACTION
index sqlite_autoindex_MeterRL_1 on MeterRL | 1 | u | 0 | MeterRLId
table MeterTable
column MeterTable.MeterId | INTEGER | 1 | <none> | 1
column MeterTable.ObisCode | VARCHAR(60) | 1 | <none> | 2
column MeterTable.ObisGrup | VARCHAR(60) | 0 | <none> | 0
column MeterTable.MeterDateTime | DATETIME | 0 | <none> | 0
column MeterTable.ReadAt | DATETIME | 0 | <none> | 0
column MeterTable.HistoriID | VARCHAR(60) | 1 | '' | 3
column MeterTable.Val1 | VARCHAR(60) | 0 | <none> | 0
column MeterTable.Exponent | VARCHAR(30) | 0 | <none> | 0
column MeterTable.Description | TEXT | 0 | <none> | 0
foreign key MeterTable (MeterId) -> Meter (Id) | NO ACTION | CASCADE
index idx_mt_group on MeterTable | 0 | c | 0 | MeterId,,MeterDateTime,,ObisCode
index sqlite_autoindex_MeterTable_1 on MeterTable | 1 | pk | 0 | MeterId,ObisCode,HistoriID
table OkumaKural | AUTOINCREMENT
column OkumaKural.Id | INTEGER | 1 | <none> | 1
column OkumaKural.SenaryoId | INTEGER | 1 | <none> | 0
column OkumaKural.OkumaIdx | INTEGER | 1 | <none> | 0
column OkumaKural.ExceleKaydet | BOOLEAN | 1 | 1 | 0
column OkumaKural.ExcelGoster | BOOLEAN | 1 | 0 | 0
column OkumaKural.HamVeriKaydet | BOOLEAN | 1 | 1 | 0
column OkumaKural.WebPostRaw | BOOLEAN | 1 | 0 | 0
column OkumaKural.VTKaydet | BOOLEAN | 1 | 1 | 0
column OkumaKural.EkrandaGoster | BOOLEAN | 1 | 0 | 0
foreign key OkumaKural (SenaryoId) -> Senaryo (Id) | NO ACTION | CASCADE
index idx_ok_unique on OkumaKural | 1 | c | 0 | SenaryoId,OkumaIdx
index sqlite_autoindex_OkumaKural_1 on OkumaKural | 1 | u | 0 | Id
table OsfData
column OsfData.MeterId | integer | 1 | <none> | 1
column OsfData.MeterDateTime | datetime | 1 | <none> | 2
column OsfData.c1 | float(23,5) | 0 | 0 | 0
column OsfData.c2 | float(23,5) | 0 | 0 | 0
column OsfData.ReadAt | DATETIME | 0 | <none> | 0
foreign key OsfData (MeterId) -> Meter (Id) | NO ACTION | NO ACTION
index sqlite_autoindex_OsfData_1 on OsfData | 1 | pk | 0 | MeterId,MeterDateTime
table OtoOkumaJob | AUTOINCREMENT
column OtoOkumaJob.Id | INTEGER | 1 | <none> | 1
column OtoOkumaJob.GrupAnahtar | VARCHAR(150) | 1 | <none> | 0
column OtoOkumaJob.CronExpr | VARCHAR(100) | 1 | "0 0 * * * *" | 0
column OtoOkumaJob.Enabled | BOOLEAN | 1 | 1 | 0
column OtoOkumaJob.LastRunAt | DATETIME | 0 | <none> | 0
column OtoOkumaJob.Description | TEXT | 0 | <none> | 0
column OtoOkumaJob.OkumaListesi | VARCHAR(15) | 0 | "100000000000" | 0
column OtoOkumaJob.TarihTipi | VARCHAR(30) | 0 | "" | 0
column OtoOkumaJob.ExcelKaydet | INTEGER | 1 | 1 | 0
column OtoOkumaJob.ExcelGoster | INTEGER | 1 | 1 | 0
column OtoOkumaJob.HamVeriKaydet | INTEGER | 1 | 1 | 0
column OtoOkumaJob.VTKaydet | INTEGER | 1 | 1 | 0
column OtoOkumaJob.EkrandaGoster | INTEGER | 1 | 0 | 0
index idx_ooj_key on OtoOkumaJob | 0 | c | 0 | GrupAnahtar
index sqlite_autoindex_OtoOkumaJob_1 on OtoOkumaJob | 1 | u | 0 | Id
table Rapor | AUTOINCREMENT
column Rapor.Id | INTEGER | 0 | <none> | 1
column Rapor.Ad | VARCHAR(150) | 1 | <none> | 0
column Rapor.DateFrom | DATETIME | 0 | <none> | 0
column Rapor.DateTo | DATETIME | 0 | <none> | 0
column Rapor.IntervalMin | INTEGER | 1 | 15 | 0
column Rapor.Aciklama | TEXT | 0 | <none> | 0
table RaporKolon | AUTOINCREMENT
column RaporKolon.Id | INTEGER | 0 | <none> | 1
column RaporKolon.RaporId | INTEGER | 1 | <none> | 0
column RaporKolon.KolIdx | INTEGER | 1 | <none> | 0
column RaporKolon.KolAd | VARCHAR(150) | 0 | <none> | 0
column RaporKolon.Formul | TEXT | 0 | <none> | 0
foreign key RaporKolon (RaporId) -> Rapor (Id) | NO ACTION | CASCADE
table ReadNotification | AUTOINCREMENT
column ReadNotification.Id | INTEGER | 0 | <none> | 1
column ReadNotification.MeterId | INTEGER | 1 | <none> | 0
column ReadNotification.NotificationType | VARCHAR(40) | 1 | <none> | 0
column ReadNotification.Severity | VARCHAR(20) | 1 | "INFO" | 0
column ReadNotification.Source | VARCHAR(40) | 0 | <none> | 0
column ReadNotification.SystemAt | DATETIME | 1 | <none> | 0
column ReadNotification.MeterAt | DATETIME | 0 | <none> | 0
column ReadNotification.Message | TEXT | 0 | <none> | 0
column ReadNotification.CreatedAt | DATETIME | 1 | <none> | 0
foreign key ReadNotification (MeterId) -> Meter (Id) | NO ACTION | CASCADE
index idx_rn_meter on ReadNotification | 0 | c | 0 | MeterId,NotificationType,CreatedAt
table RecoveryQueue | AUTOINCREMENT
column RecoveryQueue.Id | INTEGER | 0 | <none> | 1
column RecoveryQueue.MeterId | INTEGER | 0 | <none> | 0
column RecoveryQueue.SerialNumber | TEXT | 1 | <none> | 0
column RecoveryQueue.RequestTypes | TEXT | 1 | <none> | 0
column RecoveryQueue.DateFrom | DATETIME | 1 | <none> | 0
column RecoveryQueue.DateTo | DATETIME | 1 | <none> | 0
column RecoveryQueue.Reason | TEXT | 0 | <none> | 0
column RecoveryQueue.Status | TEXT | 1 | 'pending' | 0
column RecoveryQueue.RetryCount | INTEGER | 1 | 0 | 0
column RecoveryQueue.NextTryAt | DATETIME | 1 | <none> | 0
column RecoveryQueue.LastError | TEXT | 0 | <none> | 0
column RecoveryQueue.LastAttemptAt | DATETIME | 0 | <none> | 0
column RecoveryQueue.CreatedAt | DATETIME | 1 | <none> | 0
column RecoveryQueue.UpdatedAt | DATETIME | 1 | <none> | 0
index idx_recoveryqueue_meter on RecoveryQueue | 0 | c | 0 | MeterId,Status
index idx_recoveryqueue_pending on RecoveryQueue | 0 | c | 0 | Status,NextTryAt,Id
index sqlite_autoindex_RecoveryQueue_1 on RecoveryQueue | 1 | u | 0 | SerialNumber,RequestTypes,DateFrom,DateTo,Status
table Senaryo | AUTOINCREMENT
column Senaryo.Id | INTEGER | 1 | <none> | 1
column Senaryo.Ad | VARCHAR(150) | 1 | <none> | 0
column Senaryo.CronExpr | VARCHAR(100) | 1 | "0 0 * * * *" | 0
column Senaryo.OkumaListesi | VARCHAR(15) | 0 | "110000000000" | 0
column Senaryo.Enabled | BOOLEAN | 1 | 1 | 0
column Senaryo.TarihTipi | VARCHAR(30) | 0 | "" | 0
column Senaryo.LastRunAt | DATETIME | 0 | <none> | 0
column Senaryo.Description | TEXT | 0 | <none> | 0
column Senaryo.WebPostedUntil | DATETIME | 0 | <none> | 0
index sqlite_autoindex_Senaryo_1 on Senaryo | 1 | u | 0 | Id
table SenaryoAksiyon
column SenaryoAksiyon.SenaryoId | INTEGER | 0 | <none> | 1
column SenaryoAksiyon.EmailEtkin | INTEGER | 0 | 0 | 0
column SenaryoAksiyon.EmailAlici | TEXT | 0 | <none> | 0
column SenaryoAksiyon.EmailKonu | TEXT | 0 | <none> | 0
column SenaryoAksiyon.EmailExcelEk | INTEGER | 0 | 1 | 0
column SenaryoAksiyon.EmailRaporEk | INTEGER | 0 | 1 | 0
column SenaryoAksiyon.EmailOsfEk | INTEGER | 0 | 0 | 0
column SenaryoAksiyon.SmsEtkin | INTEGER | 0 | 0 | 0
column SenaryoAksiyon.SmsTelefon | TEXT | 0 | <none> | 0
column SenaryoAksiyon.ExportEtkin | INTEGER | 0 | 0 | 0
column SenaryoAksiyon.ExportFormat | TEXT | 0 | <none> | 0
column SenaryoAksiyon.ExportKlasor | TEXT | 0 | <none> | 0
column SenaryoAksiyon.SmtpHost | TEXT | 0 | <none> | 0
column SenaryoAksiyon.BulkEtkin | INTEGER | 0 | 0 | 0
column SenaryoAksiyon.BulkDonemTipi | TEXT | 0 | <none> | 0
column SenaryoAksiyon.BulkDateFrom | DATETIME | 0 | <none> | 0
column SenaryoAksiyon.BulkDateTo | DATETIME | 0 | <none> | 0
column SenaryoAksiyon.BulkCsvEtkin | INTEGER | 0 | 1 | 0
column SenaryoAksiyon.BulkExcelEtkin | INTEGER | 0 | 0 | 0
column SenaryoAksiyon.BulkJsonEtkin | INTEGER | 0 | 0 | 0
column SenaryoAksiyon.BulkTxtEtkin | INTEGER | 0 | 0 | 0
column SenaryoAksiyon.BulkXmlEtkin | INTEGER | 0 | 0 | 0
column SenaryoAksiyon.BulkIcerikRapor | INTEGER | 0 | 1 | 0
column SenaryoAksiyon.BulkIcerikProfil | INTEGER | 0 | 0 | 0
column SenaryoAksiyon.BulkIcerikEndeks | INTEGER | 0 | 0 | 0
column SenaryoAksiyon.BulkIcerikRaporDosyasi | INTEGER | 0 | 0 | 0
column SenaryoAksiyon.BulkRaporIds | TEXT | 0 | <none> | 0
column SenaryoAksiyon.BulkRaporIntervalMin | INTEGER | 0 | 15 | 0
column SenaryoAksiyon.BulkDosyaKlasor | TEXT | 0 | <none> | 0
column SenaryoAksiyon.BulkDosyaAdSablon | TEXT | 0 | <none> | 0
column SenaryoAksiyon.BulkMailEtkin | INTEGER | 0 | 0 | 0
column SenaryoAksiyon.BulkMailAlici | TEXT | 0 | <none> | 0
column SenaryoAksiyon.BulkMailAyrikGonder | INTEGER | 0 | 0 | 0
column SenaryoAksiyon.SmtpPort | INTEGER | 0 | 587 | 0
column SenaryoAksiyon.SmtpTls | INTEGER | 0 | 1 | 0
column SenaryoAksiyon.SmtpUser | TEXT | 0 | <none> | 0
column SenaryoAksiyon.SmtpPass | TEXT | 0 | <none> | 0
column SenaryoAksiyon.SmsApiUrl | TEXT | 0 | <none> | 0
column SenaryoAksiyon.SmsApiKey | TEXT | 0 | <none> | 0
column SenaryoAksiyon.WebPostEtkin | INTEGER | 0 | 0 | 0
column SenaryoAksiyon.WebPostRowData | INTEGER | 0 | 0 | 0
column SenaryoAksiyon.DbDataOnlyMode | INTEGER | 0 | 0 | 0
column SenaryoAksiyon.WebServerUrl | TEXT | 0 | <none> | 0
column SenaryoAksiyon.WebApiKey | TEXT | 0 | <none> | 0
column SenaryoAksiyon.SmsMesajSablon | TEXT | 0 | <none> | 0
column SenaryoAksiyon.CmdTarihEtkin | INTEGER | 0 | 0 | 0
column SenaryoAksiyon.CmdSaatEtkin | INTEGER | 0 | 0 | 0
column SenaryoAksiyon.CmdTarihObis | TEXT | 0 | <none> | 0
column SenaryoAksiyon.CmdSaatObis | TEXT | 0 | <none> | 0
column SenaryoAksiyon.BulkIcerikP01 | INTEGER | 0 | <none> | 0
column SenaryoAksiyon.BulkIcerikP02 | INTEGER | 0 | <none> | 0
column SenaryoAksiyon.BulkIcerikEkran | INTEGER | 0 | <none> | 0
column SenaryoAksiyon.BulkIcerikOSF | INTEGER | 0 | <none> | 0
table SenaryoSayac | AUTOINCREMENT
column SenaryoSayac.Id | INTEGER | 1 | <none> | 1
column SenaryoSayac.SenaryoId | INTEGER | 1 | <none> | 0
column SenaryoSayac.MeterId | INTEGER | 1 | <none> | 0
foreign key SenaryoSayac (MeterId) -> Meter (Id) | NO ACTION | CASCADE
foreign key SenaryoSayac (SenaryoId) -> Senaryo (Id) | NO ACTION | CASCADE
index idx_ss_unique on SenaryoSayac | 1 | c | 0 | SenaryoId,MeterId
index sqlite_autoindex_SenaryoSayac_1 on SenaryoSayac | 1 | u | 0 | Id
trigger Delete_DataExt_trigger on Meter: CREATE TRIGGER "Delete_DataExt_trigger" BEFORE DELETE ON Meter FOR EACH ROW BEGIN DELETE FROM MeterDataExt WHERE MeterId = OLD.id; END
trigger Delete_Data_trigger on Meter: CREATE TRIGGER "Delete_Data_trigger" BEFORE DELETE ON Meter FOR EACH ROW BEGIN DELETE FROM MeterRL WHERE MeterId = OLD.id; END
trigger Delete_Event_trigger on Meter: CREATE TRIGGER "Delete_Event_trigger" BEFORE DELETE ON Meter FOR EACH ROW BEGIN DELETE FROM MeterEvent WHERE MeterId = OLD.id; END
trigger Delete_MeterData_trigger on Meter: CREATE TRIGGER "Delete_MeterData_trigger" BEFORE DELETE ON Meter FOR EACH ROW BEGIN DELETE FROM MeterData WHERE MeterId = OLD.id; END
trigger Delete_MeterDisplay_trigger on Meter: CREATE TRIGGER "Delete_MeterDisplay_trigger" BEFORE DELETE ON Meter FOR EACH ROW BEGIN DELETE FROM MeterDisplay WHERE MeterId = OLD.id; END
trigger Delete_MeterLog_trigger on Meter: CREATE TRIGGER "Delete_MeterLog_trigger" BEFORE DELETE ON Meter FOR EACH ROW BEGIN DELETE FROM MeterLog WHERE MeterId = OLD.id; END
trigger Delete_MeterTable_trigger on Meter: CREATE TRIGGER "Delete_MeterTable_trigger" BEFORE DELETE ON Meter FOR EACH ROW BEGIN DELETE FROM MeterTable WHERE MeterId = OLD.id; END
trigger Delete_OSF_trigger on Meter: CREATE TRIGGER "Delete_OSF_trigger" BEFORE DELETE ON Meter FOR EACH ROW BEGIN DELETE FROM OSFDATA WHERE MeterId = OLD.id; END
)schema";

// Sixteen lines: the table, its thirteen columns and two indexes. Id shows not null 0 and key
// position 1 because SQLite reports NOT NULL only where the declaration spells it out, even for an
// INTEGER PRIMARY KEY. Such a key is the rowid itself, so no sqlite_autoindex line belongs here.
// Both indexes have origin c, made by CREATE INDEX, and unique 0: the schema itself lets two rows
// carry the same DedupeKey. The column order inside an index matters: Sent,NextTryAt,Id serves a
// search for one Sent value ordered by NextTryAt, which another order would not.
const char *const kOutboxDatabase = R"schema(
table WebOutbox | AUTOINCREMENT
column WebOutbox.Id | INTEGER | 0 | <none> | 1
column WebOutbox.ServerUrl | TEXT | 1 | <none> | 0
column WebOutbox.ApiKey | TEXT | 0 | <none> | 0
column WebOutbox.EndpointPath | TEXT | 1 | <none> | 0
column WebOutbox.Payload | TEXT | 1 | <none> | 0
column WebOutbox.JobType | TEXT | 0 | <none> | 0
column WebOutbox.DedupeKey | TEXT | 0 | <none> | 0
column WebOutbox.RetryCount | INTEGER | 1 | 0 | 0
column WebOutbox.NextTryAt | DATETIME | 1 | <none> | 0
column WebOutbox.LastError | TEXT | 0 | <none> | 0
column WebOutbox.Sent | INTEGER | 1 | 0 | 0
column WebOutbox.SentAt | DATETIME | 0 | <none> | 0
column WebOutbox.CreatedAt | DATETIME | 1 | <none> | 0
index idx_weboutbox_dedupe on WebOutbox | 0 | c | 0 | DedupeKey
index idx_weboutbox_pending on WebOutbox | 0 | c | 0 | Sent,NextTryAt,Id
)schema";

// Turns one literal into the list form of schemaDetail(), one entry per text line. Lines are
// neither trimmed nor sorted, so a stray space, a changed letter case or a swapped pair in the
// literal ends up in the result: float(23,5) and FLOAT stay different, and so do the defaults ''
// and "", whose quotes are part of the text SQLite reports. A new object therefore has to be typed
// in at its sorted place, not added at the end.
QStringList lines(const char *text)
{
    // Each raw literal starts with a newline after its opening parenthesis and ends with one
    // before the closing one, so a plain split would add an empty first and last entry: the
    // sixteen outbox lines would give eighteen parts. SkipEmptyParts drops those two, and also a
    // blank line left between objects. Only newlines separate, so the empty names in
    // "MeterId,,MeterDateTime,,ObisCode" of idx_mt_group survive; SQLite gives no column name for
    // an index part that is an expression, and those gaps must stay.
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Gives 331 entries: 23 tables, 256 columns, 16 foreign keys, 28 indexes and 8 triggers, the sum
// of the constants in the header, so an added column changes both the literal and a constant. Four
// tables refer to Meter with NO ACTION on delete: MeterData, MeterLog, MeterRL and OsfData. Each
// has a BEFORE DELETE trigger that clears its rows first, without which enforced foreign keys
// would refuse to delete a meter that has readings. Mind the names: Delete_Data_trigger clears
// MeterRL, while Delete_MeterData_trigger clears MeterData.
QStringList expectedNewMainDatabaseDetail()
{
    // The sqlite_autoindex lines follow from the table declarations and can't be edited alone. A
    // composite key gives one with origin pk, its columns in key position order, as MeterTable's
    // positions 1, 2 and 3 give MeterId,ObisCode,HistoriID. A UNIQUE constraint gives one with
    // origin u, even on an integer key, as Meter.Id shows, while MeterLog, with a bare integer
    // key, has none. Sorting by character code puts MeterProfilKanal before MeterProfileConfig,
    // since K comes before e, and Delete_DataExt_trigger before Delete_Data_trigger, since E comes
    // before the underscore.
    return lines(kNewMainDatabase);
}

// Kept apart from the main list because the outbox is a database file of its own: its table must
// not turn up among the 23 of the main file, and the count constants in the header leave it out.
// The result has sixteen entries in the same line form, so the same reading helper serves both
// files.
QStringList expectedOutboxDatabaseDetail()
{
    // The list is built anew from the literal on each call, so a caller may sort or change its
    // copy without touching what the next caller gets.
    return lines(kOutboxDatabase);
}

} // namespace dbtest
