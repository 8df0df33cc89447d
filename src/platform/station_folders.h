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
// Folders are made only along a path whose links the station follows (see
// followLinksForWriting) and whose folders belong to the station's user or
// root (see foreignFolderOnTheWay): on a path through another user's link or
// folder, made beforehand or meanwhile, nothing is made and the folder is
// not the station's. Returns an empty text when the folder is there
// afterwards and the station's to use, else why not: the refusal of a link or
// folder naming its owner, or the system's reason ("Read-only file system").
QString makeStationFolder(const QString &path, FolderAccess access = FolderAccess::NoWriteForOthers);

// Takes the write permission of others off an existing folder of the station
// (one an older version made under a permissive umask): only off a folder of
// the station's own user, reached without following another user's link. A
// failure is logged, never thrown; a missing folder is left alone.
void removeOthersWriteFromFolder(const QString &path);

// The same for the station's data folder ("VLOKData" in the product folder),
// each folder in it (the meter folders, "TopluGonderi", "Rapor", "Ekran") and
// each folder in those (the reading folders of a meter). A link in them is
// not followed; a folder in them of a user other than the station's or root
// is named in a line as not used, and nothing below it is touched. The start
// runs it once.
void removeOthersWriteFromDataFolders();
