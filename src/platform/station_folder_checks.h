#pragma once

#include <QString>

// Why the station may not use `folder` as its own folder (the product folder,
// the settings folder): empty when it may. Such a folder must belong to the
// station's user; one that another user made first (or a link of another user
// standing at its name or on the way to it) would let him read or swap the
// database, its key and the mail settings. A folder that does not exist yet is
// the station's to make.
QString foreignStationFolderReason(const QString &folder);

// Why this process cannot write in `folder` ("the folder /srv/Vemra-Lok
// cannot be written: Read-only file system"), with the system's reason; empty
// when it can. For a folder still to be made, the nearest existing folder
// above it is the one named.
QString unwritableFolderReason(const QString &folder);
