#pragma once

#include <QString>

// Files that the Windows station found on a case-blind file system (templates,
// code-name files, "Mail.ini") are looked up by name whatever the case of
// its letters: "osf0702y.XLS" serves for "OSF0702y.xls".

// True for a name that stays in its folder: not empty, not "." or "..", no
// path separator and no NUL.
bool isPlainFileName(const QString &fileName);

// The path of the file in folder whose name matches fileName ignoring case
// (the exact name first, else the first match in name order), or an empty
// string when there is none or fileName is not a plain file name. The
// folder's listing is kept until the folder changes, so a missing file costs
// two status queries, not a listing, per call. Safe on any thread.
QString findFileIgnoringCase(const QString &folder, const QString &fileName);
