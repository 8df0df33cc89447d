#include "comm/trigger_port.h"

#include "comm/tick_clock.h"

#include <QTimer>

#include <algorithm>
#include <vector>

char withEvenParity(char byte)
{
    const auto low = static_cast<unsigned char>(byte) & 0x7F;
    const bool odd = __builtin_parity(low) != 0;
    return static_cast<char>(odd ? (low | 0x80) : low);
}

TriggerPort::TriggerPort(QObject *parent) : QObject(parent) {}

TriggerPort::~TriggerPort() = default;

void TriggerPort::close()
{
    removeAllTriggers();
    const bool wasOpen = m_wasOpen || isOpen();
    m_wasOpen = false;
    closeDevice();
    if (wasOpen)
        Q_EMIT portClosed();
}

void TriggerPort::announceOpened()
{
    m_wasOpen = true;
    Q_EMIT portOpened();
}

bool TriggerPort::write(const QByteArray &bytes)
{
    if (!isOpen()) {
        m_lastError = QStringLiteral("%1 is not open").arg(describe());
        return false;
    }
    QByteArray out = bytes;
    if (m_softwareParity)
        std::transform(out.begin(), out.end(), out.begin(), withEvenParity);
    if (!writeDevice(out))
        return false;
    m_bytesSent += quint64(out.size());
    return true;
}

TriggerPort::Handle TriggerPort::nextHandle()
{
    // Handles are small positive numbers, 0 meaning "not armed"; a handle
    // is not given out again while its trigger exists.
    for (;;) {
        m_lastHandle = Handle(m_lastHandle + 1);
        if (m_lastHandle != 0 && m_triggers.find(m_lastHandle) == m_triggers.end())
            return m_lastHandle;
    }
}

TriggerPort::Handle TriggerPort::addDataTrigger(const QByteArray &pattern)
{
    if (pattern.isEmpty())
        return 0;
    const Handle handle = nextHandle();
    Trigger &t = m_triggers[handle];
    t.serial = m_nextSerial++;
    t.pattern = pattern;
    return handle;
}

TriggerPort::Handle TriggerPort::addTimerTrigger()
{
    const Handle handle = nextHandle();
    Trigger &t = m_triggers[handle];
    t.serial = m_nextSerial++;
    t.timer = std::make_unique<QTimer>();
    t.timer->setSingleShot(true);
    t.timer->setTimerType(Qt::PreciseTimer);
    const quint64 serial = t.serial;
    connect(t.timer.get(), &QTimer::timeout, this, [this, handle, serial] {
        if (isSameTrigger(handle, serial))
            Q_EMIT triggerTimer(handle);
    });
    return handle;
}

void TriggerPort::setTimerTrigger(Handle handle, int ticks)
{
    const auto it = m_triggers.find(handle);
    if (handle == 0 || it == m_triggers.end() || !it->second.timer)
        return;
    it->second.timer->start(TickClock::ticksToMs(ticks));
}

void TriggerPort::removeTrigger(Handle handle)
{
    const auto it = m_triggers.find(handle);
    if (it == m_triggers.end())
        return;
    // A timer may be the sender of the signal being handled: let the event
    // loop delete it.
    if (it->second.timer) {
        it->second.timer->stop();
        it->second.timer.release()->deleteLater();
    }
    m_triggers.erase(it);
}

void TriggerPort::removeAllTriggers()
{
    while (!m_triggers.empty())
        removeTrigger(m_triggers.begin()->first);
}

bool TriggerPort::hasTrigger(Handle handle) const
{
    return m_triggers.find(handle) != m_triggers.end();
}

bool TriggerPort::isSameTrigger(Handle handle, quint64 serial) const
{
    const auto it = m_triggers.find(handle);
    return it != m_triggers.end() && it->second.serial == serial;
}

void TriggerPort::deliverReceived(QByteArray bytes)
{
    if (bytes.isEmpty())
        return;
    if (m_softwareParity)
        std::transform(bytes.begin(), bytes.end(), bytes.begin(),
                       [](char c) { return char(c & 0x7F); });
    m_bytesReceived += quint64(bytes.size());

    // Find every pattern completed in this chunk among the triggers armed
    // now, with the position in the chunk at which it ended.
    struct Hit
    {
        qsizetype end;
        Handle handle;
        quint64 serial;
    };
    std::vector<Hit> hits;
    for (auto &[handle, t] : m_triggers) {
        if (t.pattern.isEmpty())
            continue;
        const QByteArray window = t.tail + bytes;
        const qsizetype offset = t.tail.size();
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = window.indexOf(t.pattern, from);
            if (at < 0)
                break;
            hits.push_back({at + t.pattern.size() - offset, handle, t.serial});
            from = at + t.pattern.size();
        }
        // Keep what could still begin a match; bytes already used by a match
        // do not count twice.
        const qsizetype keep = qMin(t.pattern.size() - 1, window.size() - from);
        t.tail = window.right(qMax<qsizetype>(0, keep));
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit &a, const Hit &b) { return a.end < b.end; });

    Q_EMIT triggerAvail(bytes);
    for (const Hit &hit : hits) {
        if (!isOpen())
            return;
        if (isSameTrigger(hit.handle, hit.serial))
            Q_EMIT triggerData(hit.handle);
    }
}
