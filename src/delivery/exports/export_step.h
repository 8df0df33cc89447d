#pragma once

#include "delivery/exports/osf_template_files.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <utility>

class Database;

// The settings of a scenario's post-actions that the Export step reads.
struct ExportStepSettings
{
    bool ExportEtkin = false;
    QString ExportFormat;
    QString ExportKlasor;
    bool BulkEtkin = false;
    QString BulkDonemTipi;
    QDateTime BulkDateFrom;
    QDateTime BulkDateTo;
    QString BulkDosyaKlasor;
    QString BulkDosyaAdSablon;
    bool BulkCsvEtkin = false;
    bool BulkExcelEtkin = false;
    bool BulkJsonEtkin = false;
    bool BulkTxtEtkin = false;
    bool BulkXmlEtkin = false;
    bool BulkIcerikP01 = false;
    bool BulkIcerikP02 = false;
    bool BulkIcerikOSF = false;
    bool BulkIcerikEndeks = false;
    bool BulkIcerikEkran = false;
    bool BulkIcerikRaporDosyasi = false;
    QString BulkRaporIds;
    int BulkRaporIntervalMin = 15;
    bool EmailOsfEk = false;
};

// What the post-action machinery lends the step: the period of a period
// code, and the expansion of folder and file-name templates with their
// placeholders for this scenario and a date window.
struct ExportStepHelpers
{
    std::function<std::pair<QDateTime, QDateTime>(const QString &periodCode, const QDateTime &from,
                                                  const QDateTime &to)>
        period;
    // A folder template expanded (no file-name cleaning: a folder may hold "/").
    std::function<QString(const QString &text, const QDateTime &from, const QDateTime &to)> expandFolder;
    // A file-name template expanded with "Toplu" as the recipient value and
    // made safe for a file name.
    std::function<QString(const QString &text, const QDateTime &from, const QDateTime &to)> expandFileName;
};

// One run of the Export step.
struct ExportStepRun
{
    ExportStepSettings settings;
    int scenarioId = 0;
    QString scenarioName;
    QDateTime runAt; // the start of this run's window
    QDateTime now;   // invalid: the clock
    int lang = 0;    // interface language, for the OSF template
    ExportStepHelpers helpers;
    ExportLog log;   // tag, text
};

// The trimmed folder, or the default bulk folder ("VLOKData/TopluGonderi" in
// the product folder) when it is empty; created with missing parents.
// Throws ExportError when it cannot be created.
QString ResolveBulkFolder(const QString &folder);

// The single export's file name without extension: "Senaryo_<id>_<name with
// blanks as _>_<yyyyMMdd_HHmmss>", safe for a file name.
QString singleExportBaseName(int scenarioId, const QString &scenarioName, const QDateTime &now);

// The Export step: the bulk files, report workbooks and OSF sheets, then the
// single export file. Does nothing when neither part is on. An exception
// (ExportError, DbError, SheetError) ends the step at once; the files
// written before it stay.
void RunExportStep(Database &db, const ExportStepRun &run);
