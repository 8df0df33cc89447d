#pragma once

#include <QObject>
#include <QString>

#include <map>

// The per-device lock of the serial ports, shared by the channel pool and the
// classic engine so that the two never open one device at once ("COM3@9600"
// and the manual bar's COM3 lead to the same device). Window thread only.
class SerialPortLocks final : public QObject
{
    Q_OBJECT

public:
    static SerialPortLocks &instance();

    // Takes the device for the owner; true when it was free or already the
    // owner's. An empty device name is never locked.
    bool tryLock(const QString &device, const void *owner);
    // Frees the device when the owner holds it; released() follows.
    void unlock(const QString &device, const void *owner);
    bool heldByOther(const QString &device, const void *owner) const;

Q_SIGNALS:
    void released(const QString &device);

private:
    SerialPortLocks() = default;
    Q_DISABLE_COPY_MOVE(SerialPortLocks)

    std::map<QString, const void *> m_holders;
};
