#pragma once

#include "db/database.h"

#include <QString>

#include <utility>
#include <vector>

// A stored report: its `Rapor` row and one `RaporKolon` row per column
// (name, formula) in order; returns the report's id.
int insertReport(Database &db, const QString &name, const std::vector<std::pair<QString, QString>> &columns);
