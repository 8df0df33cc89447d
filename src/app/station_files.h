#pragma once

#include "platform/file_refusal.h"

#include <QStringList>

// The files the station keeps at fixed names: the database and the files
// SQLite keeps beside it, the database of an older version, the outbox and
// its side files, "Mail.ini" (in the product folder and beside the program,
// whatever its case) and the settings.
QStringList stationFiles();

// The first of the station's files that another user holds (his file, or his
// link or folder on the way; see foreignStationFileReason), or none. The
// start refuses to go on with it, before anything in it is read.
FileRefusal foreignStationFile();

// What stands in the way of the database at a start it failed: another
// user's file among the database's, else a folder that cannot be written
// (see unwritableFolderReason), else none.
FileRefusal databaseStartCondition();
