/*
 * Forwards string reads and writes to whatever settings store the process has at the call.
 */
#include "platform/registry.h"

#include "platform/settings_store.h"

void WriteRegString(const QString &Key, const QString &Name, const QString &Value)
{
    settingsStore().write(Key, Name, Value);
}

QString ReadRegString(const QString &Key, const QString &Name)
{
    return settingsStore().read(Key, Name);
}
