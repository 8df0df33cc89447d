#pragma once

#include "comm/trigger_port.h"

#include "comm/serial_kanal_texts.h"
#include "comm/tty_device.h"

#include <QTimer>

// How a serial line is set up for a job.
enum class SerialLineMode {
    Iec7E1,         // 7 data bits, even parity, 1 stop bit (optical probe, RS-232)
    Iec7E1Rs485,    // the same, with the driver's RS-485 mode on
    Unchanged,      // 8N1, as the port is after opening
};

// A serial port as a trigger port, on the window thread. The device is
// driven directly through termios (TtyDevice): opening a port through
// QSerialPort writes and syncs a lock file, which stalled the window thread
// for tens of milliseconds per session. When the device
// does not take 7E1 in hardware (pseudo-terminals, some USB bridges), the
// line runs 8N1 and parity is added and stripped in software; that and a
// missing RS-485 mode are reported once through notice().
class SerialLink final : public TriggerPort
{
    Q_OBJECT

public:
    explicit SerialLink(QObject *parent = nullptr);
    ~SerialLink() override;
    Q_DISABLE_COPY_MOVE(SerialLink)

    // Opens "COMn" (through the device table) at the baud rate; an open
    // link is closed first. False with lastError() on failure.
    bool open(int comNumber, int baud, SerialLineMode mode);
    // Opens a device path directly (tests, tools).
    bool openDevice(const QString &devicePath, int baud, SerialLineMode mode);

    bool isOpen() const override;
    QString describe() const override;
    QString devicePath() const { return m_devicePath; }

    // Changes the rate once every byte written so far has left the port;
    // bytes written meanwhile go out at the new rate.
    void setBaudRate(int baud);
    int baudRate() const { return m_baud; }
    bool baudChangePending() const { return m_pendingBaud > 0; }

    // The language of the notices (0 Turkish, 1 English, 2 German).
    void setDil(int dil) { m_dil = dil; }

    // A descriptor of the open port of the caller's own, for asking the line
    // status off the window thread (see TtyDevice); -1 while closed.
    int duplicateDescriptor() const { return m_port.duplicateDescriptor(); }

private:
    bool writeDevice(const QByteArray &bytes) override;
    void closeDevice() override;

    bool applyLineMode(SerialLineMode mode);
    void applyRs485(bool on);
    void noticeRs485Once(SerialKanalText text, int error);
    bool outputDrained() const;
    void finishBaudChange();
    void readAvailable();
    void handleFailure(const QString &message);

    TtyDevice m_port;
    QTimer m_drainTimer;
    QString m_comName;
    QString m_devicePath;
    int m_baud = 0;
    int m_pendingBaud = 0;
    QByteArray m_heldWrites;
    bool m_softParityNoticed = false;
    bool m_rs485Noticed = false;
    int m_dil = 0;
};
