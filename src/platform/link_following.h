#pragma once

#include <QString>

// Where a write to a path ends up, with every link on the way followed.
struct LinkFollowing
{
    // The path with no link left in it (the folders too); empty when a link
    // was refused.
    QString path;
    // Why the path cannot be followed ("the link /srv/out.csv belongs to
    // nobody, in a folder others may write"); empty when it can.
    QString refusal;
};

// Follows the links of `path` as the station writes through them: a chain of
// links is followed to its end, a link to a missing file leads to the file it
// names (a write then creates it), and ".." goes up from where a link led.
// A link is never followed when it lies in a folder others may write and
// belongs neither to this process's user nor to the folder's owner: another
// user could have planted it there to redirect the station's writes.
// A missing part of the path is left as it is, for the write to report.
LinkFollowing followLinksForWriting(const QString &path);
