#pragma once

#include <QLoggingCategory>

// Diagnostics of the database layer: steps whose failure the start sequence
// passes over. Lines name the file and the statement, never a key or a value.
Q_DECLARE_LOGGING_CATEGORY(lcDb)
