#pragma once

#include <QString>

// Who may change what is in a folder the station makes.
enum class FolderAccess {
    // Others may look in but never write, whatever the umask.
    NoWriteForOthers,
    // Only the owner may enter it (0700): the folder holds secrets.
    OwnerOnly,
};

// The one way the station makes a folder: the folder and its missing parents
// are made, none of them writable by others; the folder itself, when it is
// made now, gets the access asked for (an existing one is left as it is).
// Returns an empty text when the folder is there afterwards, else the
// system's reason ("Read-only file system").
QString makeStationFolder(const QString &path, FolderAccess access = FolderAccess::NoWriteForOthers);

// Takes the write permission of others off an existing folder of the station
// (one an older version made under a permissive umask). A failure is logged,
// never thrown; a missing folder is left alone.
void removeOthersWriteFromFolder(const QString &path);
