#pragma once

#include "comm/sayac_nokta.h"

#include <QString>

#include <cstdint>
#include <functional>

class IKanalChannel;
class KanalPanelState;

// Events by which a channel reports to the pool. Every call is made on the
// window thread; the sender is the channel.
using TKanalLogEvent = std::function<void(IKanalChannel *sender, const QString &msg)>;
using TKanalReadDoneEvent = std::function<void(IKanalChannel *sender, const TSayacKontekst &ctx,
                                               const QString &memoText, bool okumaOK,
                                               const QString &sonuc)>;
using TKanalSessionDone = std::function<void(IKanalChannel *sender)>;

// A reading channel: one connection key, a queue of jobs worked one after
// another. Implemented by the serial channel and the TCP-only channel; the
// channel pool is its only user. Window thread only.
class IKanalChannel
{
public:
    virtual ~IKanalChannel() = default;

    // Takes ownership and applies the retry defaults (KanalJobQueue::applyRetryDefaults).
    virtual void AddToQueue(PSayacNokta item) = 0;
    // Disposes of every queued item and of a waiting further attempt.
    virtual void ClearQueue() = 0;
    // Starts working the queue; nothing happens when it is empty.
    virtual void StartSession() = 0;
    // Stops at once: no read-done and no session-done call.
    virtual void StopSession() = 0;
    virtual bool IsIdle() const = 0;
    // Queued items plus 1 when a further attempt waits.
    virtual std::int32_t QueueCount() const = 0;
    virtual void ISetDil(std::int32_t value) = 0;
    virtual void ISetKanalAd(const QString &value) = 0;
    virtual QString IGetKanalAd() const = 0;
    virtual void ISetOnLog(TKanalLogEvent value) = 0;
    virtual void ISetOnReadDone(TKanalReadDoneEvent value) = 0;
    virtual void ISetOnSessionDone(TKanalSessionDone value) = 0;
    virtual void IClearLogs() = 0;
    virtual void ISetUseIndyTCP(bool value) = 0;
    // Total time per attempt; a value below 1000 gives 180000.
    virtual void ISetOperationTimeoutMs(std::int32_t value) = 0;
    virtual void ISetVisible(bool value) = 0;
    // What the channel's panel shows; none for a channel without a panel.
    virtual KanalPanelState *panelState() { return nullptr; }

protected:
    IKanalChannel() = default;
    IKanalChannel(const IKanalChannel &) = default;
    IKanalChannel &operator=(const IKanalChannel &) = default;
};

// Total time per attempt: a value below 1000 gives 180000.
std::int32_t normalizedOperationTimeoutMs(std::int32_t value);
inline constexpr std::int32_t kDefaultOperationTimeoutMs = 180000;
