#pragma once

#include "platform/ini_file.h"

#include <QString>

#include <optional>

// What tells one version of a file or folder from another: its modification
// and status-change times, size and identity. A folder's times move when an
// entry is added, removed or renamed in it.
struct FileStamp
{
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    qint64 size = 0;
    quint64 inode = 0;
    quint64 device = 0;

    bool operator==(const FileStamp &) const = default;
};

// The stamp of a file or folder, or none when it does not exist.
std::optional<FileStamp> fileStampOf(const QString &path);

// True when the last change lies far enough back that a later change within
// the same tick of the file system's clock cannot share its stamp.
bool hasSettled(const FileStamp &stamp);

// The contents of an INI file that is read far more often than it changes
// (the web switch of "Mail.ini", the settings file), parsed again only when
// the file has changed since: another modification or status-change time,
// size or file (an editor that saves by renaming a new file over it). A file
// read within a moment of its last change is not kept, so a second write in
// the same tick of the file system's clock is never missed. A missing file
// reads as empty. Throws std::runtime_error as IniFile does. Safe on any
// thread.
IniFile readIniFileCached(const QString &path);
