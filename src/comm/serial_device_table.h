#pragma once

#include <QString>

// Serial ports keep their Windows numbers in connection keys and meter rows
// ("COM3"). Each number maps to a device path through a table in the
// settings store: key "Vemra-Lok\SerialPorts", one value per port named
// "COMn" holding the path. A port without an entry is /dev/ttyS{n-1}.
namespace SerialDeviceTable {

QString settingsKey();
// The device path of port n; empty for n below 1.
QString devicePath(int comNumber);
void setDevicePath(int comNumber, const QString &path);

} // namespace SerialDeviceTable
