#pragma once

#include "platform/file_refusal.h"

#include <QString>

// Why the station may not use `folder` as its own folder (the product folder,
// the settings folder): empty when it may. Such a folder must belong to the
// station's user, and the folders above it to that user or root; one that
// another user made first (or a link of another user standing at its name or
// on the way to it) would let him read or swap the database, its key and the
// mail settings. A folder that does not exist yet is the station's to make.
FileRefusal foreignStationFolderReason(const QString &folder);

// Why the station may not use the file at `file`, one of its own names (the
// database and its side files, "Mail.ini", the settings): a link of another
// user on the way, a folder on the way or the file itself of a user other
// than the station's or root. Empty when it may, or when nothing is there.
FileRefusal foreignStationFileReason(const QString &file);

// The first folder on `path` (a path with no link left in it, see
// followLinksForWriting), from the root down to `path` itself, that belongs
// to a user other than the station's or root: he could rename, remove or
// replace what the station keeps in it. Empty when there is none; the parts
// that do not exist yet are the station's to make.
FileRefusal foreignFolderOnTheWay(const QString &path);

// Why this process cannot write in `folder` ("the folder /srv/Vemra-Lok
// cannot be written: Read-only file system"), with the system's reason; empty
// when it can. For a folder still to be made, the nearest existing folder
// above it is the one named.
FileRefusal unwritableFolderReason(const QString &folder);
