#pragma once

#include <QByteArray>
#include <QString>

// Overwrites the second page of a closed SQLite file (with its journal folded
// in) with a pattern, as a disk or a stray write would: the file still opens,
// its first page (the schema) is whole. Returns the file's bytes afterwards;
// empty when the file is too short to have a second page or cannot be written.
QByteArray overwriteSecondPage(const QString &sqliteFile);
