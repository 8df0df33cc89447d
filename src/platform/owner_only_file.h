#pragma once

#include <QString>

// Makes sure the file exists and only its owner may read and write it: a
// missing file is created empty with those permissions (never readable by
// others, not even for a moment); an existing one loses the permissions of
// its group and of others. A link on the way is followed only when it belongs
// to the station's user or root (see followLinksForWriting): behind any
// other link nothing is created and no mode changed. Throws
// std::runtime_error naming the file and why.
void ensureOwnerOnlyFile(const QString &path);
