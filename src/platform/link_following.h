#pragma once

#include "platform/file_refusal.h"

#include <QString>

#include <sys/types.h>

// Where a write to a path ends up, with every link on the way followed.
struct LinkFollowing
{
    // The path with no link left in it (the folders too); empty when a link
    // was refused.
    QString path;
    // Why the path cannot be followed ("the link /srv/out.csv belongs to
    // nobody, ..."), for a log line; empty when it can.
    QString refusal;
    // The same, to be said in the interface language.
    FileRefusal refused;
};

// Whether the station trusts what this user made (a link, a file whose mode
// it takes over, a folder it keeps its files in): its own user, or root.
bool isTrustedOwner(uid_t owner);

// The name of a local user ("nobody"), else "user 1234".
QString userNameOf(uid_t uid);

// Follows the links of `path` as the station writes through them: a chain of
// links is followed to its end, a link to a missing file leads to the file it
// names (a write then creates it), and ".." goes up from where a link led.
// A link is followed only when it belongs to this process's user or to root:
// any other user could have planted it, in his own folder, a group folder or
// a shared one, to redirect the station's writes. Every write, mode change
// and folder the station makes goes through this check first.
// A missing part of the path is left as it is, for the write to report.
LinkFollowing followLinksForWriting(const QString &path);
