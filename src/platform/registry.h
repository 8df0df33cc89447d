#pragma once

#include <QString>

// The key below which the station keeps its settings.
inline const QString kRegistryKey = QStringLiteral("Vemra-Lok");

// Writes one string value of the process's settings store. Throws
// std::runtime_error when the value cannot be stored.
void WriteRegString(const QString &Key, const QString &Name, const QString &Value);

// The string value, or an empty string when the key or the value is absent.
QString ReadRegString(const QString &Key, const QString &Name);
