/*
 * Reads and writes the table of port paths straight through the settings store, keeping no copy
 * here.
 */
#include "comm/serial_device_table.h"

#include "platform/registry.h"
#include "platform/settings_store.h"

namespace SerialDeviceTable {

QString settingsKey()
{
    return kRegistryKey + QStringLiteral("\\SerialPorts");
}

QString devicePath(int comNumber)
{
    if (comNumber < 1)
        return {};
    const QString stored =
        settingsStore().read(settingsKey(), QStringLiteral("COM%1").arg(comNumber)).trimmed();
    // Trimming makes an entry of blanks count as missing, so COM3 then becomes /dev/ttyS2.
    if (!stored.isEmpty())
        return stored;
    return QStringLiteral("/dev/ttyS%1").arg(comNumber - 1);
}

void setDevicePath(int comNumber, const QString &path)
{
    settingsStore().write(settingsKey(), QStringLiteral("COM%1").arg(comNumber), path);
}

} // namespace SerialDeviceTable
