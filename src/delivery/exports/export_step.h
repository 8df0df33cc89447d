#pragma once

#include "delivery/exports/osf_template_files.h"
#include "schedule/scenarios/senaryo_records.h"

#include <QDateTime>
#include <QString>

#include <chrono>

class Database;
class DeliveryMarks;

struct PostActionStepContext;

// One run of the Export step.
struct ExportStepRun
{
    TSenaryoAksiyon settings;
    int scenarioId = 0;
    QString scenarioName;
    QDateTime runAt; // the start of this run's window
    QDateTime now;   // invalid: the clock
    int lang = 0;    // interface language, for the OSF template
    ExportLog log;   // tag, text; empty: the post-action log
    // The scenario's export marks (none: the single export takes the rows of
    // its window by date): the single export takes the rows after them, and
    // they move once its file is written.
    DeliveryMarks *marks = nullptr;
};

// The expanded bulk folder made a folder of this machine, or the default bulk
// folder ("VLOKData/TopluGonderi" in the product folder) when it is blank;
// created with missing parents. Throws ExportError when it cannot be created.
QString ResolveBulkFolder(const QString &folder);

// The single export's file name without extension: "Senaryo_<id>_<name with
// blanks as _>_<yyyyMMdd_HHmmss>", safe for a file name.
QString singleExportBaseName(int scenarioId, const QString &scenarioName, const QDateTime &now);

// The Export step: the bulk files, report workbooks and OSF sheets, then the
// single export file. Does nothing when neither part is on. An exception
// (ExportError, DbError, SheetError) ends the step at once; the files
// written before it stay.
void RunExportStep(Database &db, const ExportStepRun &run);

// The Export step as the post-action worker runs it: the run's effective
// settings, scenario and window start, on the worker's connection, logging
// through the post-action log.
void RunExportStep(const PostActionStepContext &context);

// A pause at the start of the worker's Export step, after its "start" line:
// none, unless the program was started to try a stop or a kill inside the
// step (VEMRALOK_PAUSE_IN_EXPORT_STEP_MS).
void setPauseInExportStep(std::chrono::milliseconds pause);
