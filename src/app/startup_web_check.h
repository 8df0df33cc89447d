#pragma once

#include "delivery/web_settings.h"

#include <QString>

#include <optional>

// The check against the web service when the program starts (on a worker
// thread): with the web settings of "Mail.ini" complete, a client with a
// 1200 ms time-out and no retries aligns the service's meter count with the
// local one. Nothing when the settings are incomplete; a failure becomes
// (false, 0, "Startup web check skipped: " + its text). `mainDatabaseParams`
// is the parameter text of the main database (a secret: never logged).
std::optional<TWebSyncResult> runStartupWebCheck(const QString &mainDatabaseParams);
