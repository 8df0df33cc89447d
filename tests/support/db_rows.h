#pragma once

#include "db/database.h"

#include <QStringList>

#include <string_view>

// Every row of a query, its columns joined with "|" (NULL as "<null>").
QStringList queryRows(Database &db, std::string_view sql);
