/*
 * Keeps a map from device name to holder, where a missing entry means a free device. Owners are
 * compared by address only. Locks are not counted: one unlock frees a device its owner took
 * several times.
 */
#include "comm/serial_port_locks.h"

SerialPortLocks &SerialPortLocks::instance()
{
    static SerialPortLocks locks;
    return locks;
}

bool SerialPortLocks::tryLock(const QString &device, const void *owner)
{
    if (device.isEmpty())
        return true;
    const auto it = m_holders.find(device);
    if (it != m_holders.end())
        return it->second == owner;
    m_holders.emplace(device, owner);
    return true;
}

void SerialPortLocks::unlock(const QString &device, const void *owner)
{
    const auto it = m_holders.find(device);
    if (it == m_holders.end() || it->second != owner)
        return;
    // Erased before the signal, so a directly connected slot can take the device at once.
    m_holders.erase(it);
    Q_EMIT released(device);
}

bool SerialPortLocks::heldByOther(const QString &device, const void *owner) const
{
    if (device.isEmpty())
        return false;
    const auto it = m_holders.find(device);
    return it != m_holders.end() && it->second != owner;
}
