#pragma once

#include <QLoggingCategory>

// Messages of the platform layer (settings, INI files, folders).
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
