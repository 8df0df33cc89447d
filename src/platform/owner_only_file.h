#pragma once

#include <QString>

// Makes sure the file exists and only its owner may read and write it: a
// missing file is created empty with those permissions (never readable by
// others, not even for a moment); an existing one loses the permissions of
// its group and of others. Throws std::runtime_error naming the file.
void ensureOwnerOnlyFile(const QString &path);
