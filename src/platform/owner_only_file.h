#pragma once

#include "platform/file_refusal.h"

#include <QString>

#include <stdexcept>

// What another user put at a station name (a link, the file itself, a folder
// on the way) is never used: the refusal names it and its owner.
class RefusedFileError : public std::runtime_error
{
public:
    RefusedFileError(const QString &path, const FileRefusal &refusal);
    const FileRefusal &refusal() const { return m_refusal; }

private:
    FileRefusal m_refusal;
};

// Makes sure the file exists and only its owner may read and write it: a
// missing file is created empty with those permissions (never readable by
// others, not even for a moment); an existing one of the station's user (or
// root) loses the permissions of its group and of others and any set-ID or
// sticky bit. A link on the way is followed only when it belongs to the
// station's user or root (see followLinksForWriting); a file, or a folder on
// the way, of any other user is refused too: behind such a link and in such a
// file nothing is created, read or changed (RefusedFileError). Throws
// std::runtime_error naming the file and why.
// With MissingFile::LeaveMissing a missing file stays missing (a side file
// that its database may remove at any moment).
enum class MissingFile { Create, LeaveMissing };
void ensureOwnerOnlyFile(const QString &path, MissingFile missing = MissingFile::Create);
