/*
 * Runs a serial device as a trigger port: what the device receives is passed on whole, and what is
 * written goes out directly or waits while a rate change is pending. A change is pending exactly
 * while m_pendingBaud is above zero. It ends at once when no output is left, otherwise a timer
 * keeps looking until the output has gone; then the rate is set and the held bytes follow. Opening
 * another device or closing drops the pending rate, the timer and the held bytes together, so
 * nothing meant for one device reaches the next.
 */
#include "comm/serial_link.h"

#include "comm/serial_device_table.h"

#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include <cerrno>
#include <cstring>
#include <utility>

SerialLink::SerialLink(QObject *parent) : TriggerPort(parent)
{
    // The output is polled every 2 ms while a rate change waits; the timer runs only during such a
    // wait.
    m_drainTimer.setInterval(2);
    connect(&m_drainTimer, &QTimer::timeout, this, [this] {
        if (outputDrained())
            finishBaudChange();
    });
    connect(&m_port, &TtyDevice::readyRead, this, &SerialLink::readAvailable);
    connect(&m_port, &TtyDevice::failed, this, &SerialLink::handleFailure);
}

SerialLink::~SerialLink()
{
    m_drainTimer.stop();
    m_port.close();
}

bool SerialLink::open(int comNumber, int baud, SerialLineMode mode)
{
    m_comName = QStringLiteral("COM%1").arg(comNumber);
    const QString path = SerialDeviceTable::devicePath(comNumber);
    if (path.isEmpty()) {
        if (isOpen())
            close();
        setLastError(QStringLiteral("%1 is not a serial port number").arg(m_comName));
        return false;
    }
    return openDevice(path, baud, mode);
}

bool SerialLink::openDevice(const QString &devicePath, int baud, SerialLineMode mode)
{
    // A kept port is not announced as opened again; only a real opening reaches announceOpened().
    if (isOpen() && devicePath == m_devicePath) {
        // The next job on the same line: the port stays open and takes the
        // job's rate and line settings.
        removeAllTriggers();
        // applyLineMode() only ever turns software parity on, so it is turned off first. Otherwise
        // an 8N1 job after a software-parity job would still have parity added and stripped.
        setSoftwareParity(false);
        if (!applyLineMode(mode)) {
            setLastError(QStringLiteral("%1: cannot set the line: %2").arg(describe(), m_port.errorString()));
            close();
            return false;
        }
        // Goes through the waiting change, not straight to the device, so bytes of the previous
        // job still in the output leave at their own rate.
        setBaudRate(baud);
        return true;
    }
    if (isOpen())
        close();
    m_devicePath = devicePath;
    m_pendingBaud = 0;
    m_heldWrites.clear();
    m_drainTimer.stop();
    setSoftwareParity(false);
    if (!m_port.open(devicePath)) {
        setLastError(QStringLiteral("%1: cannot open: %2").arg(describe(), m_port.errorString()));
        return false;
    }
    m_baud = baud;
    if (!m_port.setBaudRate(baud) || !applyLineMode(mode)) {
        setLastError(QStringLiteral("%1: cannot set the line to %2 baud: %3")
                         .arg(describe()).arg(baud).arg(m_port.errorString()));
        // The opening was not announced yet, so only the device itself is closed here.
        m_port.close();
        return false;
    }
    announceOpened();
    return true;
}

bool SerialLink::applyLineMode(SerialLineMode mode)
{
    // The framing is set even for this mode, because the previous job on a port kept open may have
    // left it at 7E1.
    if (mode == SerialLineMode::Unchanged)
        return m_port.setFraming(TtyDevice::Framing::Bits8None);

    // A pseudo-terminal is sorted out before 7E1 is tried on it, so it goes straight to 8N1 with
    // software parity.
    const bool hardware = !m_port.isPseudoTerminal() && m_port.setFraming(TtyDevice::Framing::Bits7Even);
    if (!hardware) {
        if (!m_port.setFraming(TtyDevice::Framing::Bits8None))
            return false;
        setSoftwareParity(true);
        // The flag is not cleared on closing, so the notice comes once in the life of the object,
        // not once per port or job.
        if (!m_softParityNoticed) {
            m_softParityNoticed = true;
            Q_EMIT notice(serialKanalText(SerialKanalText::SoftwareParity, m_dil).arg(describe()));
        }
    }
    // Called for plain 7E1 too, so that a port kept open after an RS-485 job leaves that mode. A
    // failure here brings at most a notice; the line setup still succeeds.
    applyRs485(mode == SerialLineMode::Iec7E1Rs485);
    return true;
}

void SerialLink::applyRs485(bool on)
{
    const int fd = m_port.handle();
    serial_rs485 rs485 {};
    // Reading the current settings doubles as the test for driver support. Without support a job
    // that does not want RS-485 has nothing to change and stays silent.
    if (ioctl(fd, TIOCGRS485, &rs485) != 0) {
        if (on)
            noticeRs485Once(SerialKanalText::NoRs485Mode, errno);
        return;
    }
    const bool enabled = (rs485.flags & SER_RS485_ENABLED) != 0;
    if (enabled == on)
        return;
    // The flags are changed in the structure just read, so the driver's other settings, such as
    // the delays, are written back as they were.
    if (on)
        rs485.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    else
        rs485.flags &= ~__u32(SER_RS485_ENABLED);
    if (ioctl(fd, TIOCSRS485, &rs485) != 0 && on)
        noticeRs485Once(SerialKanalText::Rs485Refused, errno);
}

// The error number comes in as an argument because the calls that build the text could overwrite
// errno. Both RS-485 messages share one flag, so only the first of them is shown.
void SerialLink::noticeRs485Once(SerialKanalText text, int error)
{
    if (m_rs485Noticed)
        return;
    m_rs485Noticed = true;
    Q_EMIT notice(serialKanalText(text, m_dil).arg(describe(), QString::fromLocal8Bit(std::strerror(error))));
}

bool SerialLink::isOpen() const
{
    return m_port.isOpen();
}

QString SerialLink::describe() const
{
    if (m_comName.isEmpty())
        return m_devicePath;
    return QStringLiteral("%1 (%2)").arg(m_comName, m_devicePath);
}

void SerialLink::setBaudRate(int baud)
{
    if (!isOpen() || baud <= 0)
        return;
    // A second call during the wait replaces the target: 9600 followed by 19200 switches once, to
    // 19200.
    m_pendingBaud = baud;
    if (outputDrained())
        finishBaudChange();
    else if (!m_drainTimer.isActive())
        m_drainTimer.start();
}

bool SerialLink::outputDrained() const
{
    // A closed port counts as drained, so a waiting timer reaches finishBaudChange() and is
    // stopped there.
    return !m_port.isOpen() || m_port.pendingOutput() == 0;
}

void SerialLink::finishBaudChange()
{
    m_drainTimer.stop();
    const int baud = m_pendingBaud;
    // Cleared whether or not the switch succeeds; otherwise writeDevice() would go on holding
    // bytes with no timer left to release them.
    m_pendingBaud = 0;
    if (!m_port.isOpen() || baud <= 0)
        return;
    if (!m_port.setBaudRate(baud)) {
        Q_EMIT notice(QStringLiteral("%1: cannot switch to %2 baud: %3")
                          .arg(describe()).arg(baud).arg(m_port.errorString()));
    } else {
        m_baud = baud;
    }
    // Held bytes are sent even after a failed switch, and m_baud then keeps its former value.
    if (!m_heldWrites.isEmpty()) {
        const QByteArray held = std::exchange(m_heldWrites, {});
        if (!m_port.write(held))
            Q_EMIT notice(QStringLiteral("%1: write failed: %2").arg(describe(), m_port.errorString()));
    }
}

bool SerialLink::writeDevice(const QByteArray &bytes)
{
    // Here true means only that the bytes were accepted, in order, behind those already held.
    // Their write happens later, and its failure is reported by notice(), not by this return
    // value.
    if (m_pendingBaud > 0) {
        m_heldWrites += bytes;
        return true;
    }
    if (!m_port.write(bytes)) {
        setLastError(QStringLiteral("%1: write failed: %2").arg(describe(), m_port.errorString()));
        return false;
    }
    return true;
}

void SerialLink::closeDevice()
{
    m_drainTimer.stop();
    m_pendingBaud = 0;
    m_heldWrites.clear();
    m_port.close();
}

void SerialLink::readAvailable()
{
    // Reading everything in one go keeps each chunk whole for its triggers.
    deliverReceived(m_port.readAll());
}

void SerialLink::handleFailure(const QString &message)
{
    // A failure reported after the port has closed is ignored, so it cannot replace the last error
    // or close twice.
    if (!m_port.isOpen())
        return;
    setLastError(QStringLiteral("%1: the device failed: %2").arg(describe(), message));
    Q_EMIT notice(lastError());
    close();
}
