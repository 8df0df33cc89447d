/*
 * Gives each present serial device a COM name by settling numbers in order of claim: stored
 * entries first, then the numbers implied by /dev/ttyS names, then the lowest free number for the
 * rest. Only numbers of the last kind are written to the device table. Paths are compared in
 * absolute form, and a device left without a number is missing from the result.
 */
#include "comm/serial_port_list.h"

#include "comm/serial_device_table.h"
#include "platform/settings_store.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <exception>

namespace SerialPortList {

namespace {

QString comName(int number)
{
    return QStringLiteral("COM%1").arg(number);
}

// The stored entries of the device table, by COM number.
QHash<int, QString> storedEntries()
{
    QHash<int, QString> entries;
    for (int n = 1; n <= kMaxComNumber; ++n) {
        const QString path =
            settingsStore().read(SerialDeviceTable::settingsKey(), comName(n)).trimmed();
        if (!path.isEmpty())
            entries.insert(n, path);
    }
    return entries;
}

// The number of /dev/ttySk is k + 1.
int implicitNumber(const QString &devicePath)
{
    // The anchors admit only digits after ttyS: /dev/ttyS0 matches, /dev/ttyUSB0 and /dev/ttySAC0
    // do not.
    static const QRegularExpression ttyS(QStringLiteral("^/dev/ttyS(\\d+)$"));
    const QRegularExpressionMatch match = ttyS.match(devicePath);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const int k = match.captured(1).toInt(&ok);
    // 0 stands for no implicit number, also when the digits do not fit an int. With the limit of
    // 256, /dev/ttyS255 is the last device that gets one.
    return ok && k + 1 <= kMaxComNumber ? k + 1 : 0;
}

} // namespace

QStringList systemDevicePaths()
{
    QStringList paths;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports)
        paths.append(port.systemLocation());
    return paths;
}

QStringList comPortNames(const Enumerator &enumerate)
{
    const QStringList devices = enumerate ? enumerate() : QStringList();
    QHash<int, QString> entries = storedEntries();
    // Numbers taken: stored entries, and the implicit numbers of present
    // /dev/ttyS ports that no entry overrides.
    QHash<QString, int> numberOf;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        numberOf.insert(QFileInfo(it.value()).absoluteFilePath(), it.key());
    // Implicit numbers are claimed for the whole list before any new alias is given. With no
    // entries and the list ttyUSB0, ttyS0, the second holds COM1 first, so the result is COM2,
    // COM1.
    for (const QString &device : devices) {
        const QString path = QFileInfo(device).absoluteFilePath();
        const int implicit = implicitNumber(path);
        // When an entry gives COM1 to another device, /dev/ttyS0 gets no implicit number and is
        // aliased below like a new port.
        if (!numberOf.contains(path) && implicit > 0 && !entries.contains(implicit))
            numberOf.insert(path, implicit);
    }
    QStringList names;
    for (const QString &device : devices) {
        const QString path = QFileInfo(device).absoluteFilePath();
        int number = numberOf.value(path, 0);
        if (number == 0) {
            QList<int> taken = numberOf.values();
            for (int n = 1; n <= kMaxComNumber; ++n) {
                // Entries of absent devices block their numbers too, so an unplugged adapter finds
                // its name free on return.
                if (!entries.contains(n) && !taken.contains(n)) {
                    number = n;
                    break;
                }
            }
            if (number == 0)
                continue; // every COM number is in use
            // Recorded before storing, so the next new port in this loop sees the number as taken
            // even if the store fails.
            numberOf.insert(path, number);
            entries.insert(number, path);
            try {
                SerialDeviceTable::setDevicePath(number, path);
            } catch (const std::exception &) {
                // Listed under this number for this run; the next run aliases it again.
            }
        }
        names.append(comName(number));
    }
    return names;
}

} // namespace SerialPortList
