#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The serial ports of this computer under their COM names. Meter rows and
// connection keys name a port "COMn"; SerialDeviceTable maps the number to a
// device path. A port that no stored entry names and that is not the
// implicit /dev/ttyS{n-1} of a free number gets the lowest free COM number,
// and the entry is stored, so the name stays the same from one run to the
// next.
namespace SerialPortList {

// Lists the device paths of the serial ports present ("/dev/ttyUSB0").
using Enumerator = std::function<QStringList()>;

// The ports Qt finds (QSerialPortInfo), by their device paths.
QStringList systemDevicePaths();

// The highest COM number looked at.
inline constexpr int kMaxComNumber = 256;

// The COM names of the ports the enumerator lists, in its order, aliasing
// new ports as above. A port whose alias cannot be stored is listed under
// the number it was given for this run.
QStringList comPortNames(const Enumerator &enumerate = &systemDevicePaths);

} // namespace SerialPortList
