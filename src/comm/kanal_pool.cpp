/*
 * Hands job bundles to a bounded set of reading channels and parks those whose connection or
 * serial device is busy. A dispatched bundle either starts a session on a free channel or joins
 * the waiting list; each session end gives the device back, retries the waiting bundles and closes
 * the run when nothing is active or waiting. The run flag and the active count tie the starts to
 * the ends. Sessions may end while they are being started, so state is updated before control
 * passes to a channel.
 */
#include "comm/kanal_pool.h"

#include "comm/frm_kanal_thrd.h"
#include "comm/serial_device_table.h"
#include "comm/tfrm_kanal.h"
#include "comm/serial_port_locks.h"
#include "comm/tick_clock.h"
#include "platform/registry_settings.h"

#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace {

std::unique_ptr<IKanalChannel> makeDefaultChannel(bool tcp)
{
    if (tcp) {
        auto channel = std::make_unique<TfrmKanalThrd>();
        TfrmKanalThrd::Timing timing;
        timing.timeScale = TickClock::scale();
        channel->setTiming(timing);
        return channel;
    }
    auto channel = std::make_unique<TfrmKanal>();
    channel->ISetUseIndyTCP(false);
    return channel;
}

} // namespace

KanalPool::KanalPool(QObject *parent) : QObject(parent), m_factory(makeDefaultChannel)
{
    // A device the classic engine gave back may be what a bundle waits for.
    connect(&SerialPortLocks::instance(), &SerialPortLocks::released, this, [this] {
        // The queued connection runs this from the event loop, not inside the call that released
        // the device.
        if (!m_bekleyenIsler.empty())
            ProcessBekleyenIsler();
    }, Qt::QueuedConnection);
}

KanalPool::~KanalPool()
{
    // The lock is registered under the channel's pointer and the device comes from its key, so it
    // is given back while the channel still exists.
    for (const auto &channel : m_kanallar)
        SerialPortLocks::instance().unlock(serialDeviceOfKey(channel->IGetKanalAd()), channel.get());
    m_bekleyenIsler.clear();
    m_kanallar.clear();
}

void KanalPool::setChannelFactory(ChannelFactory factory)
{
    // An empty factory brings back the default, which keeps m_factory callable for
    // createChannel().
    m_factory = factory ? std::move(factory) : ChannelFactory(makeDefaultChannel);
}

void KanalPool::setHandlers(TKanalLogEvent onLog, TKanalReadDoneEvent onReadDone, TKanalSessionDone onSessionDone)
{
    m_onLog = std::move(onLog);
    m_onReadDone = std::move(onReadDone);
    m_onSessionDone = std::move(onSessionDone);
}

void KanalPool::setMaxKanalFrame(int size)
{
    m_maxKanalFrame = std::clamp(size, 1, 64);
}

int KanalPool::GetKanalPoolSize() const
{
    return std::max(1, m_maxKanalFrame);
}

bool KanalPool::isTcpKey(const QString &key)
{
    return key.startsWith(QStringLiteral("TCP@"), Qt::CaseInsensitive);
}

QString KanalPool::serialDeviceOfKey(const QString &key)
{
    // TCP keys leave first, since a host name containing "COM" and digits would otherwise pass for
    // a serial port.
    if (isTcpKey(key))
        return {};
    // The match may sit anywhere in the key: "COM3@9600" and "OPT@COM3" both give port 3 and
    // therefore the same device.
    static const QRegularExpression comNumber(QStringLiteral("COM(\\d+)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comNumber.match(key);
    if (!match.hasMatch())
        return {};
    return SerialDeviceTable::devicePath(match.captured(1).toInt());
}

// Tries an exact key match, then a new channel while there is room, then an idle channel of the
// same kind, then the replacement of an idle one of the other kind. An exact match is returned
// even when it is busy, and null means that no channel could be had, so callers check the result
// with isFree() before using it.
IKanalChannel *KanalPool::GetOrCreateKanal(const QString &key)
{
    const bool tcp = isTcpKey(key);
    for (const auto &channel : m_kanallar)
        if (channel->IGetKanalAd() == key)
            return channel.get();

    const int poolSize = GetKanalPoolSize();
    if (int(m_kanallar.size()) < poolSize)
        return createChannel(key, tcp);

    for (const auto &channel : m_kanallar) {
        if (channel->IsIdle() && isTcpKey(channel->IGetKanalAd()) == tcp) {
            // Jobs left over from the former key must not run on the new connection.
            channel->ClearQueue();
            channel->ISetKanalAd(key);
            channel->ISetVisible(false);
            Q_EMIT logLine(QStringLiteral("Kanal frame yeniden kullanildi (havuz=%1/%2): %3")
                               .arg(m_kanallar.size()).arg(poolSize).arg(key));
            return channel.get();
        }
    }
    // Every idle channel is of the other kind: one of them makes room.
    for (const auto &channel : m_kanallar) {
        if (channel->IsIdle()) {
            // The key is copied because the channel leaves the pool in the next call. That call
            // also erases from the list being walked, so the loop has to be left by the return
            // below.
            const QString freed = channel->IGetKanalAd();
            freeChannel(channel.get());
            Q_EMIT logLine(QStringLiteral("Kanal frame turu degistirildi (havuz=%1/%2): %3 yerine %4")
                               .arg(m_kanallar.size() + 1).arg(poolSize).arg(freed, key));
            return createChannel(key, tcp);
        }
    }
    Q_EMIT logLine(QStringLiteral("Kanal havuzu dolu (%1/%2) ve tum frame'ler mesgul - %3 atlandi.")
                       .arg(m_kanallar.size()).arg(poolSize).arg(key));
    return nullptr;
}

IKanalChannel *KanalPool::createChannel(const QString &key, bool tcp)
{
    std::unique_ptr<IKanalChannel> channel = m_factory(tcp);
    if (!channel) {
        Q_EMIT logLine(QStringLiteral("HATA [Kanal]: %1 icin kanal olusturulamadi.").arg(key));
        return nullptr;
    }
    channel->ISetKanalAd(key);
    channel->ISetDil(m_dil);
    channel->ISetVisible(false);
    IKanalChannel *raw = channel.get();
    m_kanallar.push_back(std::move(channel));
    // Emitted once the channel is in the list, so a slot already finds it through channelAt().
    Q_EMIT channelCreated(raw);
    return raw;
}

void KanalPool::freeChannel(IKanalChannel *channel)
{
    const auto it = std::find_if(m_kanallar.begin(), m_kanallar.end(),
                                 [channel](const auto &c) { return c.get() == channel; });
    if (it == m_kanallar.end())
        return;
    // Listeners are told while the channel is still alive and in the list, so they can drop their
    // pointers to it.
    Q_EMIT channelRemoving(channel);
    // Shared ownership makes the lambda below copyable; the channel is deleted when the last copy
    // of it goes.
    std::shared_ptr<IKanalChannel> doomed(std::move(*it));
    m_kanallar.erase(it);
    // The channel may be the one whose session-done call is running now:
    // it goes once that call has returned.
    QTimer::singleShot(0, this, [doomed] {});
}

bool KanalPool::deviceHeldByOther(IKanalChannel *channel, const QString &key) const
{
    // Devices are compared rather than keys: a running "COM3@9600" blocks "COM3@19200". Idle
    // channels of the pool don't count, and the lock table adds holders outside the pool. A key
    // without a serial device is never blocked here.
    const QString device = serialDeviceOfKey(key);
    if (device.isEmpty())
        return false;
    return std::any_of(m_kanallar.begin(), m_kanallar.end(), [&](const auto &other) {
        return other.get() != channel && !other->IsIdle() && serialDeviceOfKey(other->IGetKanalAd()) == device;
    }) || SerialPortLocks::instance().heldByOther(device, channel);
}

bool KanalPool::isFree(IKanalChannel *channel, const QString &key) const
{
    // The key is compared again because it is the condition for queueing: a null, busy or
    // differently bound channel makes the bundle wait.
    return channel && channel->IsIdle() && channel->IGetKanalAd() == key && !deviceHeldByOther(channel, key);
}

void KanalPool::bindAndQueue(IKanalChannel *channel, std::vector<PSayacNokta> &items)
{
    channel->ISetOnLog(m_onLog);
    channel->ISetOnReadDone(m_onReadDone);
    // Runs at each session end. sessionEnded() comes last because it may start the next bundle on
    // this same channel, which rebinds the handlers and shows the panel.
    channel->ISetOnSessionDone([this](IKanalChannel *sender) {
        if (m_onSessionDone)
            m_onSessionDone(sender);
        // An idle channel's panel is hidden; a bundle that starts on it
        // below shows it again.
        sender->ISetVisible(false);
        sessionEnded(sender);
    });
    channel->ISetDil(m_dil);
    for (PSayacNokta &item : items)
        channel->AddToQueue(std::move(item));
    // The entries were moved from, so the caller gets an empty list back instead of hollow items.
    items.clear();
    // A channel that holds no jobs is not started, so it is not counted as an active session
    // either.
    if (channel->QueueCount() > 0)
        StartKanal(channel);
}

void KanalPool::DispatchKanalIs(const QString &kanalKey, std::vector<PSayacNokta> items)
{
    if (items.empty())
        return;
    IKanalChannel *channel = GetOrCreateKanal(kanalKey);
    if (isFree(channel, kanalKey)) {
        bindAndQueue(channel, items);
        return;
    }
    // Read before the move below, which empties the vector the log line counts.
    const auto count = items.size();
    auto bundle = std::make_unique<TKanalIs>();
    bundle->KanalKey = kanalKey;
    bundle->Items = std::move(items);
    m_bekleyenIsler.push_back(std::move(bundle));
    Q_EMIT logLine(QStringLiteral("Kanal isi siraya alindi (ayni baglanti mesgul veya havuz dolu): %1 — %2 komut bekliyor.")
                       .arg(kanalKey)
                       .arg(count));
}

bool KanalPool::channelCanBeHad() const
{
    return int(m_kanallar.size()) < GetKanalPoolSize() ||
           std::any_of(m_kanallar.begin(), m_kanallar.end(), [](const auto &channel) { return channel->IsIdle(); });
}

void KanalPool::ProcessBekleyenIsler()
{
    // The waiting bundles are tried in order; those that keep waiting keep
    // their order. Once no channel is idle and the pool is full, no bundle
    // further on can start: they are not walked (nor logged again as
    // skipped by a full pool). A session that ends at once when it starts
    // comes back here; the queue is read afresh at every step.
    size_t i = 0;
    while (i < m_bekleyenIsler.size() && channelCanBeHad()) {
        const QString key = m_bekleyenIsler[i]->KanalKey;
        IKanalChannel *channel = GetOrCreateKanal(key);
        if (!isFree(channel, key)) {
            // A bundle that can't start is stepped over, so a busy connection doesn't hold up
            // later bundles for other ones.
            ++i;
            continue;
        }
        // The bundle leaves the list before its session starts. StartSession() may end at once and
        // re-enter this method, which would otherwise find the same bundle again. The index stays
        // put, since the next bundle has moved into its place.
        const std::unique_ptr<TKanalIs> bundle = std::move(m_bekleyenIsler[i]);
        m_bekleyenIsler.erase(m_bekleyenIsler.begin() + std::ptrdiff_t(i));
        bindAndQueue(channel, bundle->Items);
    }
}

void KanalPool::StartKanal(IKanalChannel *channel)
{
    if (!channel)
        return;
    // Read at each start, so a changed setting applies from the next session on.
    channel->ISetOperationTimeoutMs(readOperationTimeoutMs());
    if (!m_otoAktif) {
        m_otoAktif = true;
        Q_EMIT runActiveChanged(true);
    }
    // The count and the device lock come before StartSession(): a session that ends inside that
    // call already goes through sessionEnded(), which takes both back.
    ++m_activeKanalCount;
    SerialPortLocks::instance().tryLock(serialDeviceOfKey(channel->IGetKanalAd()), channel);
    Q_EMIT sessionStarting(channel);
    channel->ISetVisible(true);
    channel->StartSession();
}

KanalPool::SessionEnd KanalPool::sessionEnded(IKanalChannel *channel)
{
    // The device is released before the waiting bundles are tried, as one of them may need exactly
    // this port.
    SerialPortLocks::instance().unlock(serialDeviceOfKey(channel->IGetKanalAd()), channel);
    SessionEnd end;
    // A session that ends outside a run changes no count and starts no bundle, but listeners are
    // still told that no run is active.
    if (!m_otoAktif) {
        Q_EMIT runActiveChanged(false);
        return end;
    }
    end.runWasActive = true;
    // Lowered before the waiting bundles are tried, because each one that starts raises it again.
    // With two sessions active, one ending and one bundle starting, it goes 2, 1, 2 and the run
    // continues.
    --m_activeKanalCount;
    ProcessBekleyenIsler();
    end.activeSessions = m_activeKanalCount;
    end.waitingBundles = waitingBundleCount();
    // Both conditions are needed: with no session active, a bundle may still wait for a device
    // held outside the pool, and the released signal starts it later.
    if (m_activeKanalCount < 1 && m_bekleyenIsler.empty()) {
        m_activeKanalCount = 0;
        m_otoAktif = false;
        end.runOver = true;
        Q_EMIT runActiveChanged(false);
        Q_EMIT runFinished();
    } else {
        Q_EMIT logLine(QStringLiteral("Kanal oturumu bitti (aktif: %1, bekleyen kanal: %2, bekleyen is: %3)")
                           .arg(end.activeSessions)
                           .arg(0)
                           .arg(end.waitingBundles));
    }
    return end;
}

void KanalPool::acKanalFrameToggleExecute(bool checked)
{
    m_useKanalFrame = checked;
    for (const auto &channel : m_kanallar)
        channel->ISetUseIndyTCP(m_useIndyFrame);
    if (m_dil != 0)
        Q_EMIT logLine(m_useKanalFrame ? QStringLiteral("Reading mode: Frame + Indy TCP (OtoLog panel)")
                                       : QStringLiteral("Reading mode: Classic (legacy)"));
    else
        Q_EMIT logLine(m_useKanalFrame ? QStringLiteral("Okuma modu: Frame + Indy TCP (OtoLog paneli)")
                                       : QStringLiteral("Okuma modu: Klasik (eski)"));
}

void KanalPool::clearChannelLogs()
{
    for (const auto &channel : m_kanallar)
        channel->IClearLogs();
}
