#pragma once

#include "platform/file_refusal.h"

#include <QString>

class DbError;

// The boxes shown when the program cannot start, in the interface language
// (0 Turkish, 1 English, 2 German), each saying what to do next.

// The single-instance guard could not be taken; `reason` says why and what
// was found at the lock's name, `lockFolder` is the folder of the lock.
QString guardFailureText(const QString &reason, const QString &lockFolder, int dil);
// The database could not be opened; `reason` names the file and why.
QString databaseFailureText(const QString &reason, int dil);
// The disk of the database is full or fails to write; `reason` names the
// file and why. The file itself is sound: nothing advises moving it away.
QString diskFailureText(const QString &reason, int dil);
// The folder of the database cannot be written (a file system mounted
// read-only, no permission); `reason` names the folder and the system's
// reason. The file itself is sound: nothing advises moving it away.
QString folderFailureText(const QString &reason, int dil);
// The text for a start that the database refused: a disk failure, the
// condition found at the database's names (`condition`: another user's link
// or file there, see foreignStationFileReason, else a folder that cannot be
// written, see unwritableFolderReason; empty when neither), or else a
// database that cannot be opened.
QString startDatabaseFailureText(const DbError &error, const FileRefusal &condition, int dil);
// The product or settings folder belongs to another user (or is reached
// through his link); `reason` names it. The station used nothing in it.
QString foreignFolderText(const FileRefusal &reason, int dil);
// A file at one of the station's names (the database and its side files, the
// outbox, "Mail.ini", the settings) belongs to another user, or is reached
// through his link or folder; `reason` names it. The station read nothing in
// it.
QString foreignFileText(const FileRefusal &reason, int dil);
// The caption of these boxes.
QString startFailureCaption(int dil);
