#include "comm/trigger_port.h"

#include "comm/tick_clock.h"
#include "util/parity.h"

#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace {
constexpr qsizetype kEchoMemory = 4096;
constexpr int kEchoHoldTicks = 2;
} // namespace

TriggerPort::TriggerPort(QObject *parent) : QObject(parent), m_echoTimer(std::make_unique<QTimer>())
{
    m_echoTimer->setSingleShot(true);
    connect(m_echoTimer.get(), &QTimer::timeout, this, [this] {
        // Nothing more came: the held bytes were a reply, not an echo.
        m_echoExpected.clear();
        dispatch(std::exchange(m_echoHeld, {}));
    });
}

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
    const QByteArray out = m_softwareParity ? textToWireBytes(bytes, 8) : bytes;
    if (!writeDevice(out))
        return false;
    m_echoExpected += bytes;
    if (m_echoExpected.size() > kEchoMemory)
        m_echoExpected = m_echoExpected.right(kEchoMemory);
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
    forgetEcho();
}

void TriggerPort::forgetEcho()
{
    m_echoTimer->stop();
    m_echoExpected.clear();
    m_echoHeld.clear();
}

bool TriggerPort::takeOffEcho(QByteArray &bytes)
{
    m_echoTimer->stop();
    if (m_echoExpected.isEmpty())
        return true;
    bytes.prepend(std::exchange(m_echoHeld, {}));
    qsizetype matched = 0;
    // A 7E1 line gives the characters back without the parity bit that the
    // bytes were written with (and a converter that passes the bit, with it):
    // the echo is compared on its 7-bit form.
    while (matched < bytes.size() && matched < m_echoExpected.size()
           && ((bytes.at(matched) ^ m_echoExpected.at(matched)) & 0x7F) == 0)
        ++matched;
    if (matched == m_echoExpected.size()) {
        m_echoExpected.clear();
        bytes.remove(0, matched);
        return true;
    }
    if (matched == bytes.size()) {
        m_echoHeld = bytes;
        m_echoTimer->start(TickClock::ticksToMs(kEchoHoldTicks));
        return false;
    }
    m_echoExpected.clear();   // a reply, and this line does not echo
    return true;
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
        bytes = wireBytesTo7Bit(bytes);
    m_bytesReceived += quint64(bytes.size());
    if (!takeOffEcho(bytes))
        return;
    dispatch(bytes);
}

void TriggerPort::dispatch(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;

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
