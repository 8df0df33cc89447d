/*
 * Pairs two simulated meters that differ in serial number and transport, for tests that read over
 * both.
 */
#include "support/tcp_and_serial_meters.h"

#include "comm/serial_device_table.h"

namespace {

MeterIdentity identity(const char *serial)
{
    MeterIdentity id;
    id.serial = serial;
    return id;
}

} // namespace

TcpAndSerialMeters::TcpAndSerialMeters() : tcp(identity("11111111")), serial(identity("22222222"))
{
}

std::string TcpAndSerialMeters::start()
{
    std::string error;
    if (!tcp.startTcp(0, &error) || !serial.startPty(&error))
        return error.empty() ? std::string("the meter simulator did not start") : error;
    // The path is asked for only after startPty() has succeeded; a failed start leaves the device
    // table unchanged.
    SerialDeviceTable::setDevicePath(3, QString::fromStdString(serial.ptyPath()));
    return {};
}
