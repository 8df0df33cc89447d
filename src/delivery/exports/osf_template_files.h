#pragma once

#include "delivery/exports/export_query.h"

#include <QString>
#include <QStringList>

#include <functional>

class Database;

// A post-action log line: a tag ("Email.Attach.OSF") and a text.
using ExportLog = std::function<void(const QString &tag, const QString &text)>;

// The monthly OSF sheets of a selection's meters: the hourly, multiplied
// OSF sums of each meter and month filled into a copy of the OSF template of
// the interface language (`lang`: 1 English, 2 German, else Turkish) found in
// the product folder, saved in outputDir as prefix + "_" + serial + "_" +
// meter id + "_" + "yyyy-MM" + "_OSF.xls" (the serial made safe for a file
// name). Every written path is appended to outFiles as soon as it is saved.
//
// Throws ExportError "OSF template not found: <path>" before any query when
// the template is missing, "Invalid OSF timestamp: <text>" before any file
// is written; a sheet that cannot be filled or saved throws SheetError, the
// files saved before it staying in outFiles.
struct OsfTemplateRequest
{
    QString outputDir;
    QString prefix;
    ExportSelection selection; // its content is ignored: always the hourly sums
    int lang = 0;
    ExportLog log;
};

void BuildOsfTemplateFiles(Database &db, const OsfTemplateRequest &request, QStringList &outFiles);
