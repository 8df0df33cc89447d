/*
 * Holds the SQL for the tables, indexes and delete triggers of the main database and of the
 * outbox, as texts that the schema code executes. Every statement says IF NOT EXISTS, which looks
 * at the name alone: a column or trigger body changed here reaches new files, while older ones
 * need a step of their own. Meter rows are the parents of the reading tables, and Senaryo and
 * Rapor of their own child tables. SQLite obeys the foreign keys only on a connection that has
 * them switched on, whereas the delete triggers fire without that setting.
 */
#include "db/schema_statements.h"

namespace schema {

// AUTOINCREMENT keeps the id of a deleted meter from being given out again, so rows left under it
// cannot attach to a new meter. SerialNumber is not unique here. SQLite does not enforce the
// lengths in the types, and it takes a double-quoted word after DEFAULT as text; the "0" of Auto
// is then stored as the number 0 by the column's numeric affinity.
const std::string_view kCreateMeter = R"sql(CREATE TABLE IF NOT EXISTS Meter (
    Id integer PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE,
    MeterCode varchar(60),
    MeterType varchar(60),
    SerialNumber varchar(30),
    ComType varchar(30),
    PhyAdress varchar(30),
    TcpIpNo varchar(60),
    TcpPortNo integer,
    EndBaud integer,
    Mult float(13,5) NOT NULL DEFAULT 1,
    Pws varchar(30),
    Clist varchar(250),
    Dlist varchar(250),
    AboneNo varchar(60),
    FirmaAdi varchar(150),
    KontakKisi varchar(150),
    CepTel varchar(500),
    Eposta varchar(500),
    MeterProducer varchar(60) DEFAULT "EMH",
    MeterModel varchar(60),
    Auto BOOLEAN DEFAULT "0",
    CronExpr TEXT DEFAULT ""
))sql";

// The key allows one row per meter and time, so a plain second insert for the same time fails.
// With foreign keys on, NO ACTION refuses to delete a meter that still has rows, which is why
// Delete_MeterData_trigger removes them first. A channel left out of an insert reads as 0, not as
// null.
const std::string_view kCreateMeterData = R"sql(CREATE TABLE IF NOT EXISTS MeterData (
    MeterId integer NOT NULL,
    MeterDateTime datetime NOT NULL,
    ReadAt datetime,
    Status varchar(60),
    MeterReadingTime datetime,
    c1 float(23,5) DEFAULT 0,
    c2 float(23,5) DEFAULT 0,
    c3 float(23,5) DEFAULT 0,
    c4 float(23,5) DEFAULT 0,
    c5 float(23,5) DEFAULT 0,
    c6 float(23,5) DEFAULT 0,
    c7 float(23,5) DEFAULT 0,
    c8 float(23,5) DEFAULT 0,
    c9 float(23,5) DEFAULT 0,
    c10 float(23,5) DEFAULT 0,
    c11 float(23,5) DEFAULT 0,
    c12 float(23,5) DEFAULT 0,
    c13 float(23,5) DEFAULT 0,
    c14 float(23,5) DEFAULT 0,
    c15 float(23,5) DEFAULT 0,
    c16 float(23,5) DEFAULT 0,
    PRIMARY KEY (MeterId, MeterDateTime),
    FOREIGN KEY (MeterId) REFERENCES Meter (Id) ON DELETE NO ACTION ON UPDATE NO ACTION
))sql";

// The key is the meter alone, so a meter has at most one row here, whatever its time.
const std::string_view kCreateMeterLog = R"sql(CREATE TABLE IF NOT EXISTS MeterLog (
    MeterId integer NOT NULL,
    MeterDateTime datetime,
    Description text,
    PRIMARY KEY (MeterId),
    FOREIGN KEY (MeterId) REFERENCES Meter (Id) ON DELETE NO ACTION ON UPDATE NO ACTION
))sql";

// Has an id of its own, so a meter may have many rows, unlike in MeterLog. A foreign key without
// ON DELETE acts as NO ACTION; Delete_Data_trigger clears the rows before the meter goes.
const std::string_view kCreateMeterRL = R"sql(CREATE TABLE IF NOT EXISTS MeterRL (
    MeterRLId integer PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE,
    MeterId integer NOT NULL,
    MeterDateTime datetime,
    Description text,
    RType varchar(30) NOT NULL DEFAULT "NA",
    FOREIGN KEY (MeterId) REFERENCES Meter (Id)
))sql";

// Follows the key and delete rules of MeterData, with Delete_OSF_trigger doing the clearing.
const std::string_view kCreateOsfData = R"sql(CREATE TABLE IF NOT EXISTS "OsfData" (
    MeterId integer NOT NULL,
    MeterDateTime datetime NOT NULL,
    c1 float(23,5) DEFAULT 0,
    c2 float(23,5) DEFAULT 0,
    PRIMARY KEY (MeterId, MeterDateTime),
    FOREIGN KEY (MeterId) REFERENCES Meter (Id) ON DELETE NO ACTION ON UPDATE NO ACTION
))sql";

// Has the same key as MeterData but 32 channels instead of 16. Its rows go with the meter by the
// cascade when foreign keys are on, and by Delete_DataExt_trigger in either case.
const std::string_view kCreateMeterDataExt = R"sql(CREATE TABLE IF NOT EXISTS MeterDataExt (
    MeterId INTEGER NOT NULL,
    MeterDateTime DATETIME NOT NULL,
    ReadAt DATETIME,
    c1 FLOAT DEFAULT 0,
    c2 FLOAT DEFAULT 0,
    c3 FLOAT DEFAULT 0,
    c4 FLOAT DEFAULT 0,
    c5 FLOAT DEFAULT 0,
    c6 FLOAT DEFAULT 0,
    c7 FLOAT DEFAULT 0,
    c8 FLOAT DEFAULT 0,
    c9 FLOAT DEFAULT 0,
    c10 FLOAT DEFAULT 0,
    c11 FLOAT DEFAULT 0,
    c12 FLOAT DEFAULT 0,
    c13 FLOAT DEFAULT 0,
    c14 FLOAT DEFAULT 0,
    c15 FLOAT DEFAULT 0,
    c16 FLOAT DEFAULT 0,
    c17 FLOAT DEFAULT 0,
    c18 FLOAT DEFAULT 0,
    c19 FLOAT DEFAULT 0,
    c20 FLOAT DEFAULT 0,
    c21 FLOAT DEFAULT 0,
    c22 FLOAT DEFAULT 0,
    c23 FLOAT DEFAULT 0,
    c24 FLOAT DEFAULT 0,
    c25 FLOAT DEFAULT 0,
    c26 FLOAT DEFAULT 0,
    c27 FLOAT DEFAULT 0,
    c28 FLOAT DEFAULT 0,
    c29 FLOAT DEFAULT 0,
    c30 FLOAT DEFAULT 0,
    c31 FLOAT DEFAULT 0,
    c32 FLOAT DEFAULT 0,
    PRIMARY KEY (MeterId, MeterDateTime),
    FOREIGN KEY (MeterId) REFERENCES Meter (Id) ON DELETE CASCADE
))sql";

// HistoriID is part of the key and is never null, because SQLite treats nulls in a key as
// different from each other. With the default '', a second row for meter 5 and code 1.8.0 without
// a history id collides with the first instead of standing beside it.
const std::string_view kCreateMeterTableExisting = R"sql(CREATE TABLE IF NOT EXISTS MeterTable (
    MeterId INTEGER NOT NULL,
    ObisCode VARCHAR(60) NOT NULL,
    ObisGrup VARCHAR(30),
    MeterDateTime DATETIME,
    ReadAt DATETIME,
    HistoriID VARCHAR(60) NOT NULL DEFAULT '',
    Val1 VARCHAR(60),
    Exponent VARCHAR(30),
    Description TEXT,
    PRIMARY KEY (MeterId, ObisCode, HistoriID),
    FOREIGN KEY (MeterId) REFERENCES Meter (Id) ON DELETE CASCADE
))sql";

// Differs from kCreateMeterTableExisting in the declared width of ObisGrup alone, 60 against 30,
// which SQLite does not enforce. Any other change has to be made in both texts.
const std::string_view kCreateMeterTableNew = R"sql(CREATE TABLE IF NOT EXISTS MeterTable (
    MeterId INTEGER NOT NULL,
    ObisCode VARCHAR(60) NOT NULL,
    ObisGrup VARCHAR(60),
    MeterDateTime DATETIME,
    ReadAt DATETIME,
    HistoriID VARCHAR(60) NOT NULL DEFAULT '',
    Val1 VARCHAR(60),
    Exponent VARCHAR(30),
    Description TEXT,
    PRIMARY KEY (MeterId, ObisCode, HistoriID),
    FOREIGN KEY (MeterId) REFERENCES Meter (Id) ON DELETE CASCADE
))sql";

// EventDateTime and EventCode may be null, and nulls count as different in a UNIQUE rule: two
// events alike in all else are both kept when one of these is null.
const std::string_view kCreateMeterEvent = R"sql(CREATE TABLE IF NOT EXISTS MeterEvent (
    Id INTEGER PRIMARY KEY AUTOINCREMENT,
    MeterId INTEGER NOT NULL,
    EventType VARCHAR(30) NOT NULL,
    EventDateTime DATETIME,
    EventCode VARCHAR(60),
    Description TEXT,
    FOREIGN KEY (MeterId) REFERENCES Meter (Id) ON DELETE CASCADE,
    UNIQUE (MeterId, EventType, EventDateTime, EventCode)
))sql";

// Nothing here is unique, so the same notice may be stored repeatedly. SystemAt and CreatedAt have
// no default and must come with the insert.
const std::string_view kCreateReadNotification = R"sql(CREATE TABLE IF NOT EXISTS ReadNotification (
    Id INTEGER PRIMARY KEY AUTOINCREMENT,
    MeterId INTEGER NOT NULL,
    NotificationType VARCHAR(40) NOT NULL,
    Severity VARCHAR(20) NOT NULL DEFAULT "INFO",
    Source VARCHAR(40),
    SystemAt DATETIME NOT NULL,
    MeterAt DATETIME,
    Message TEXT,
    CreatedAt DATETIME NOT NULL,
    FOREIGN KEY (MeterId) REFERENCES Meter (Id) ON DELETE CASCADE
))sql";

// Channel numbers count within a KanType: a meter may have index 1 once under each type.
const std::string_view kCreateMeterProfilKanal = R"sql(CREATE TABLE IF NOT EXISTS MeterProfilKanal (
    MeterId INTEGER NOT NULL,
    KanType VARCHAR(30) NOT NULL,
    KanalIdx INTEGER NOT NULL,
    KanalObis VARCHAR(60),
    KanalUnit VARCHAR(30),
    KanalAd TEXT,
    PRIMARY KEY (MeterId, KanType, KanalIdx),
    FOREIGN KEY (MeterId) REFERENCES Meter (Id) ON DELETE CASCADE
))sql";

// MeterId is unique, so a meter has one set-up or none, and saving again must replace or update
// the row.
const std::string_view kCreateMeterProfileConfig = R"sql(CREATE TABLE IF NOT EXISTS MeterProfileConfig (
    Id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE,
    MeterId INTEGER NOT NULL UNIQUE,
    ProfileInterval INTEGER NOT NULL DEFAULT 15,
    ProfileChannels VARCHAR(500),
    LastDetected DATETIME,
    FOREIGN KEY (MeterId) REFERENCES Meter (Id) ON DELETE CASCADE
))sql";

// Has no meter column, so the choice of codes is not tied to one meter. Rows inserted without a
// SortOrder all get 0 and need a second sort key for a steady order.
const std::string_view kCreateEkranObis = R"sql(CREATE TABLE IF NOT EXISTS EkranObis (
    Id INTEGER PRIMARY KEY AUTOINCREMENT,
    ObisCode VARCHAR(60) NOT NULL UNIQUE,
    SortOrder INTEGER NOT NULL DEFAULT 0
))sql";

// A meter can be chosen once; deleting it drops the choice by the cascade when foreign keys are
// on.
const std::string_view kCreateEkranSayac = R"sql(CREATE TABLE IF NOT EXISTS EkranSayac (
    Id INTEGER PRIMARY KEY AUTOINCREMENT,
    MeterId INTEGER NOT NULL UNIQUE,
    SortOrder INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY (MeterId) REFERENCES Meter (Id) ON DELETE CASCADE
))sql";

// The time is part of the UNIQUE rule, so a code read at two times gives two rows, while storing
// the same reading twice is refused. All three columns are NOT NULL, so no null slips past the
// rule.
const std::string_view kCreateMeterDisplay = R"sql(CREATE TABLE IF NOT EXISTS MeterDisplay (
    Id INTEGER PRIMARY KEY AUTOINCREMENT,
    MeterId INTEGER NOT NULL,
    LastReadDateTime DATETIME NOT NULL,
    ObisCode VARCHAR(60) NOT NULL,
    Val1 VARCHAR(60),
    Unit VARCHAR(30),
    UNIQUE (MeterId, LastReadDateTime, ObisCode),
    FOREIGN KEY (MeterId) REFERENCES Meter (Id) ON DELETE CASCADE
))sql";

// GrupAnahtar is not unique, so the table accepts several jobs for one key. The default CronExpr
// has six fields, not the five of classic cron, and its reader must expect that. OkumaListesi is a
// text of twelve characters; its text affinity keeps leading zeros.
const std::string_view kCreateOtoOkumaJob = R"sql(CREATE TABLE IF NOT EXISTS OtoOkumaJob (
    Id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE,
    GrupAnahtar VARCHAR(150) NOT NULL,
    CronExpr VARCHAR(100) NOT NULL DEFAULT "0 0 * * * *",
    Enabled BOOLEAN NOT NULL DEFAULT 1,
    LastRunAt DATETIME,
    Description TEXT,
    OkumaListesi VARCHAR(15) DEFAULT "100000000000",
    TarihTipi VARCHAR(30) DEFAULT "",
    ExcelKaydet INTEGER NOT NULL DEFAULT 1,
    ExcelGoster INTEGER NOT NULL DEFAULT 1,
    HamVeriKaydet INTEGER NOT NULL DEFAULT 1,
    VTKaydet INTEGER NOT NULL DEFAULT 1,
    EkrandaGoster INTEGER NOT NULL DEFAULT 0
))sql";

// The default OkumaListesi has its first two characters set, where that of OtoOkumaJob has only
// the first. DeliveryMark refers to a scenario without a foreign key, so no cascade removes its
// marks; as AUTOINCREMENT never reuses an id, a new scenario cannot take over the marks of a
// deleted one.
const std::string_view kCreateSenaryo = R"sql(CREATE TABLE IF NOT EXISTS Senaryo (
    Id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE,
    Ad VARCHAR(150) NOT NULL,
    CronExpr VARCHAR(100) NOT NULL DEFAULT "0 0 * * * *",
    OkumaListesi VARCHAR(15) DEFAULT "110000000000",
    Enabled BOOLEAN NOT NULL DEFAULT 1,
    TarihTipi VARCHAR(30) DEFAULT "",
    LastRunAt DATETIME,
    Description TEXT
))sql";

// How far each delivery of a scenario got, per table: the highest row id of
// the table that it delivered (`RowId`), or, until its first step reads the
// table, the time its rows start from (`SeedAt`, on the row with an empty
// `TableName`).
const std::string_view kCreateDeliveryMark = R"sql(CREATE TABLE IF NOT EXISTS DeliveryMark (
    SenaryoId INTEGER NOT NULL,
    Delivery VARCHAR(30) NOT NULL,
    TableName VARCHAR(30) NOT NULL DEFAULT '',
    RowId INTEGER,
    SeedAt DATETIME,
    PRIMARY KEY (SenaryoId, Delivery, TableName)
))sql";

// Deleting either parent removes the link and leaves the other parent alone. That a pair occurs
// once is ensured by idx_ss_unique, not by this text.
const std::string_view kCreateSenaryoSayac = R"sql(CREATE TABLE IF NOT EXISTS SenaryoSayac (
    Id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE,
    SenaryoId INTEGER NOT NULL,
    MeterId INTEGER NOT NULL,
    FOREIGN KEY (SenaryoId) REFERENCES Senaryo (Id) ON DELETE CASCADE,
    FOREIGN KEY (MeterId) REFERENCES Meter (Id) ON DELETE CASCADE
))sql";

// A row given just its scenario and OkumaIdx has ExceleKaydet, HamVeriKaydet and VTKaydet at 1 and
// the other flags at 0. One row per OkumaIdx within a scenario is the rule of idx_ok_unique.
const std::string_view kCreateOkumaKural = R"sql(CREATE TABLE IF NOT EXISTS OkumaKural (
    Id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE,
    SenaryoId INTEGER NOT NULL,
    OkumaIdx INTEGER NOT NULL,
    ExceleKaydet BOOLEAN NOT NULL DEFAULT 1,
    ExcelGoster BOOLEAN NOT NULL DEFAULT 0,
    HamVeriKaydet BOOLEAN NOT NULL DEFAULT 1,
    WebPostRaw BOOLEAN NOT NULL DEFAULT 0,
    VTKaydet BOOLEAN NOT NULL DEFAULT 1,
    EkrandaGoster BOOLEAN NOT NULL DEFAULT 0,
    FOREIGN KEY (SenaryoId) REFERENCES Senaryo (Id) ON DELETE CASCADE
))sql";

// The scenario's id is the primary key, so a scenario has one row at most. There is no foreign
// key, so deleting the scenario does not cascade to this row. A table made from this text has
// DbDataOnlyMode from the start, so EnsureSenaryoAksiyonSchema copies nothing into it; a column
// added here needs a matching step there for older files.
const std::string_view kCreateSenaryoAksiyon = R"sql(CREATE TABLE IF NOT EXISTS SenaryoAksiyon (
    SenaryoId INTEGER PRIMARY KEY,
    EmailEtkin INTEGER DEFAULT 0,
    EmailAlici TEXT,
    EmailKonu TEXT,
    EmailExcelEk INTEGER DEFAULT 1,
    EmailRaporEk INTEGER DEFAULT 1,
    EmailOsfEk INTEGER DEFAULT 0,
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
    BulkIcerikRaporDosyasi INTEGER DEFAULT 0,
    BulkRaporIds TEXT,
    BulkRaporIntervalMin INTEGER DEFAULT 15,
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
    DbDataOnlyMode INTEGER DEFAULT 0,
    WebServerUrl TEXT,
    WebApiKey TEXT,
    SmsMesajSablon TEXT,
    CmdTarihEtkin INTEGER DEFAULT 0,
    CmdSaatEtkin INTEGER DEFAULT 0,
    CmdTarihObis TEXT,
    CmdSaatObis TEXT
))sql";

// Both dates may be null, so a reader has to handle a report without a fixed range.
const std::string_view kCreateRapor = R"sql(CREATE TABLE IF NOT EXISTS Rapor (
    Id INTEGER PRIMARY KEY AUTOINCREMENT,
    Ad VARCHAR(150) NOT NULL,
    DateFrom DATETIME,
    DateTo DATETIME,
    IntervalMin INTEGER NOT NULL DEFAULT 15,
    Aciklama TEXT
))sql";

// KolIdx is not unique within a report, so the table itself does not refuse two columns at the
// same position.
const std::string_view kCreateRaporKolon = R"sql(CREATE TABLE IF NOT EXISTS RaporKolon (
    Id INTEGER PRIMARY KEY AUTOINCREMENT,
    RaporId INTEGER NOT NULL,
    KolIdx INTEGER NOT NULL,
    KolAd VARCHAR(150),
    Formul TEXT,
    FOREIGN KEY (RaporId) REFERENCES Rapor (Id) ON DELETE CASCADE
))sql";

// Status is part of the UNIQUE rule: the same request may stand once as 'pending' and once under
// another status, but moving a row to a status that its twin already has fails. MeterId may be
// null and has no foreign key, so an entry outlives its meter and is still identified by
// SerialNumber.
const std::string_view kCreateRecoveryQueue = R"sql(CREATE TABLE IF NOT EXISTS RecoveryQueue (
    Id INTEGER PRIMARY KEY AUTOINCREMENT,
    MeterId INTEGER,
    SerialNumber TEXT NOT NULL,
    RequestTypes TEXT NOT NULL,
    DateFrom DATETIME NOT NULL,
    DateTo DATETIME NOT NULL,
    Reason TEXT,
    Status TEXT NOT NULL DEFAULT 'pending',
    RetryCount INTEGER NOT NULL DEFAULT 0,
    NextTryAt DATETIME NOT NULL,
    LastError TEXT,
    LastAttemptAt DATETIME,
    CreatedAt DATETIME NOT NULL,
    UpdatedAt DATETIME NOT NULL,
    UNIQUE (SerialNumber, RequestTypes, DateFrom, DateTo, Status)
))sql";

// Also serves searches by SenaryoId, its first column, but not searches by MeterId alone.
const std::string_view kCreateIdxSsUnique = R"sql(CREATE UNIQUE INDEX IF NOT EXISTS idx_ss_unique ON SenaryoSayac (SenaryoId, MeterId))sql";

// Duplicate pairs in an older table make this statement fail, and it is run without a guard.
const std::string_view kCreateIdxOkUnique = R"sql(CREATE UNIQUE INDEX IF NOT EXISTS idx_ok_unique ON OkumaKural (SenaryoId, OkumaIdx))sql";

// Kept beside idx_me_unique, which starts with the same two columns, because that one may be
// absent from an older file with duplicate events.
const std::string_view kCreateIdxMeMeter = R"sql(CREATE INDEX IF NOT EXISTS idx_me_meter ON MeterEvent (MeterId, EventType))sql";

// Repeats the UNIQUE rule of the table's own text for tables created without it.
const std::string_view kCreateIdxMeUnique = R"sql(CREATE UNIQUE INDEX IF NOT EXISTS idx_me_unique ON MeterEvent (MeterId, EventType, EventDateTime, EventCode))sql";

// Meter and type come first to be matched exactly, which leaves CreatedAt for a range or a sort.
const std::string_view kCreateIdxRnMeter = R"sql(CREATE INDEX IF NOT EXISTS idx_rn_meter ON ReadNotification (MeterId, NotificationType, CreatedAt))sql";

// The second term is the group, or the code when the group is null or empty: ObisGrup '' with
// ObisCode '1.8.0' gives '1.8.0'. Within a group the newest time comes first, and at equal times
// rows whose HistoriID is empty or equals the code (0) come before the others (1). SQLite uses an
// indexed expression only for a query that writes the same expression, so a change here must be
// made in such queries too.
const std::string_view kCreateIdxMtGroup = R"sql(CREATE INDEX IF NOT EXISTS idx_mt_group ON MeterTable (MeterId, COALESCE(NULLIF(ObisGrup, ''), ObisCode), MeterDateTime DESC, CASE WHEN HistoriID = ObisCode OR HistoriID = '' THEN 0 ELSE 1 END, ObisCode))sql";

// With Status matched exactly, the entries lie in order of NextTryAt, and Id settles equal times.
const std::string_view kCreateIdxRecoveryQueuePending = R"sql(CREATE INDEX IF NOT EXISTS idx_recoveryqueue_pending ON RecoveryQueue (Status, NextTryAt, Id))sql";

const std::string_view kCreateIdxRecoveryQueueMeter = R"sql(CREATE INDEX IF NOT EXISTS idx_recoveryqueue_meter ON RecoveryQueue (MeterId, Status))sql";

// Not unique, so jobs sharing a key are accepted; ensureGroupKeyIndex runs it when no other index
// leads with the column.
const std::string_view kCreateIdxOojKey = R"sql(CREATE INDEX IF NOT EXISTS idx_ooj_key ON OtoOkumaJob (GrupAnahtar))sql";

// Clears MeterRL; the rows of MeterData have a trigger of their own below. It must fire before the
// delete, as the foreign key of MeterRL has no cascade.
const std::string_view kCreateDeleteDataTrigger = R"sql(CREATE TRIGGER IF NOT EXISTS "Delete_Data_trigger" BEFORE DELETE ON Meter FOR EACH ROW BEGIN DELETE FROM MeterRL WHERE MeterId = OLD.id; END)sql";

// OSFDATA is the table created as OsfData, since SQLite compares table names without case.
const std::string_view kCreateDeleteOsfTrigger = R"sql(CREATE TRIGGER IF NOT EXISTS "Delete_OSF_trigger" BEFORE DELETE ON Meter FOR EACH ROW BEGIN DELETE FROM OSFDATA WHERE MeterId = OLD.id; END)sql";

// The table has a cascade as well; the trigger does the same work on a connection with foreign
// keys off.
const std::string_view kCreateDeleteEventTrigger = R"sql(CREATE TRIGGER IF NOT EXISTS "Delete_Event_trigger" BEFORE DELETE ON Meter FOR EACH ROW BEGIN DELETE FROM MeterEvent WHERE MeterId = OLD.id; END)sql";

const std::string_view kCreateDeleteDataExtTrigger = R"sql(CREATE TRIGGER IF NOT EXISTS "Delete_DataExt_trigger" BEFORE DELETE ON Meter FOR EACH ROW BEGIN DELETE FROM MeterDataExt WHERE MeterId = OLD.id; END)sql";

const std::string_view kCreateDeleteMeterTableTrigger = R"sql(CREATE TRIGGER IF NOT EXISTS "Delete_MeterTable_trigger" BEFORE DELETE ON Meter FOR EACH ROW BEGIN DELETE FROM MeterTable WHERE MeterId = OLD.id; END)sql";

const std::string_view kCreateDeleteMeterDisplayTrigger = R"sql(CREATE TRIGGER IF NOT EXISTS "Delete_MeterDisplay_trigger" BEFORE DELETE ON Meter FOR EACH ROW BEGIN DELETE FROM MeterDisplay WHERE MeterId = OLD.id; END)sql";

// Needed even with foreign keys on, because the NO ACTION of MeterData would otherwise stop the
// delete.
const std::string_view kCreateDeleteMeterDataTrigger = R"sql(CREATE TRIGGER IF NOT EXISTS "Delete_MeterData_trigger" BEFORE DELETE ON Meter FOR EACH ROW BEGIN DELETE FROM MeterData WHERE MeterId = OLD.id; END)sql";

// Serves MeterLog in the same way, its foreign key being NO ACTION too.
const std::string_view kCreateDeleteMeterLogTrigger = R"sql(CREATE TRIGGER IF NOT EXISTS "Delete_MeterLog_trigger" BEFORE DELETE ON Meter FOR EACH ROW BEGIN DELETE FROM MeterLog WHERE MeterId = OLD.id; END)sql";

// Belongs to the outbox file, not to the main database, so no foreign key leads to a meter or
// scenario. NextTryAt has no default: even a post not yet tried needs a time from which it is due.
const std::string_view kCreateWebOutbox = R"sql(CREATE TABLE IF NOT EXISTS WebOutbox (
    Id INTEGER PRIMARY KEY AUTOINCREMENT,
    ServerUrl TEXT NOT NULL,
    ApiKey TEXT,
    EndpointPath TEXT NOT NULL,
    Payload TEXT NOT NULL,
    JobType TEXT,
    DedupeKey TEXT,
    RetryCount INTEGER NOT NULL DEFAULT 0,
    NextTryAt DATETIME NOT NULL,
    LastError TEXT,
    Sent INTEGER NOT NULL DEFAULT 0,
    SentAt DATETIME,
    CreatedAt DATETIME NOT NULL
))sql";

// Sent leads, so unsent rows lie together, ordered by due time and then by Id: of two rows due at
// the same time, the one with the lower Id comes first.
const std::string_view kCreateIdxWebOutboxPending = R"sql(CREATE INDEX IF NOT EXISTS idx_weboutbox_pending ON WebOutbox (Sent, NextTryAt, Id))sql";

// A plain index: it speeds up the search for a DedupeKey but does not refuse a second row with the
// same one.
const std::string_view kCreateIdxWebOutboxDedupe = R"sql(CREATE INDEX IF NOT EXISTS idx_weboutbox_dedupe ON WebOutbox (DedupeKey))sql";

} // namespace schema
