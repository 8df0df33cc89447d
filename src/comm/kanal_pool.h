#pragma once

#include "comm/kanal_channel.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

// A bundle of jobs for one connection key waiting for a channel. Owns its
// items until they are handed to a channel.
struct TKanalIs
{
    QString KanalKey;
    std::vector<PSayacNokta> Items;
};

// The pool of reading channels, one per connection key, and the dispatch of
// job bundles to them. The main window owns it and forwards its actions here;
// window thread only.
//
// Departures from the pool it replaces, kept on purpose:
// - A full pool whose idle channels are all of the other kind (serial vs TCP)
//   frees the first of them and creates a channel of the right kind;
//   otherwise such a bundle would wait for ever and the run would never end.
// - Two keys on the same serial device ("COM3@9600", "COM3@19200",
//   "OPT@COM3") never run at once: a channel whose device is held by another
//   channel's session counts as busy, and its bundle waits.
// - A session's end hands waiting bundles on only while a channel is idle
//   or the pool has room: a bundle is logged as skipped by a full pool once,
//   when it starts to wait, not again at every session's end, and a run of
//   many bundles no longer costs the square of its queue.
class KanalPool final : public QObject
{
    Q_OBJECT

public:
    // Makes the channel of a key: a serial channel, or for a "TCP@" key the
    // TCP-only channel. The default makes TfrmKanal for serial keys and
    // TfrmKanalThrd for TCP keys, at the tick clock's scale.
    using ChannelFactory = std::function<std::unique_ptr<IKanalChannel>(bool tcp)>;

    // How a session end left the run.
    struct SessionEnd
    {
        bool runWasActive = false;   // false: a session outside a run (nothing counted)
        bool runOver = false;        // the last session ended with no bundle waiting
        int activeSessions = 0;
        int waitingBundles = 0;
    };

    explicit KanalPool(QObject *parent = nullptr);
    ~KanalPool() override;
    Q_DISABLE_COPY_MOVE(KanalPool)

    void setChannelFactory(ChannelFactory factory);
    // The main window's handlers, bound to every channel the pool starts.
    // The session-done handler runs first; the pool then hides the channel's
    // panel, hands waiting bundles on and emits runFinished() when the run is
    // over.
    void setHandlers(TKanalLogEvent onLog, TKanalReadDoneEvent onReadDone, TKanalSessionDone onSessionDone);
    // `MaxKanalFrame`, kept within 1..64.
    void setMaxKanalFrame(int size);
    void setDil(int dil) { m_dil = dil; }

    int GetKanalPoolSize() const;
    IKanalChannel *GetOrCreateKanal(const QString &key);
    // Takes the list and every item in it, in all cases.
    void DispatchKanalIs(const QString &kanalKey, std::vector<PSayacNokta> items);
    void ProcessBekleyenIsler();
    void StartKanal(IKanalChannel *channel);
    // The action "Frame Modu" after it toggled its check mark.
    void acKanalFrameToggleExecute(bool checked);
    // `IClearLogs` on every channel (the log panel's clear button and the end
    // of a run).
    void clearChannelLogs();

    bool useKanalFrame() const { return m_useKanalFrame; }
    bool otoAktif() const { return m_otoAktif; }
    int activeKanalCount() const { return m_activeKanalCount; }
    int waitingBundleCount() const { return int(m_bekleyenIsler.size()); }
    int channelCount() const { return int(m_kanallar.size()); }
    IKanalChannel *channelAt(int index) const { return m_kanallar.at(size_t(index)).get(); }

    // The serial device a connection key uses ("COM3@9600", "OPT@COM3"),
    // empty for TCP keys and keys without a port number.
    static QString serialDeviceOfKey(const QString &key);
    static bool isTcpKey(const QString &key);

Q_SIGNALS:
    // A line for the automatic-reading log (`AddOtoLog`).
    void logLine(const QString &text);
    // A run began (manual reading buttons off) or ended (on again).
    void runActiveChanged(bool active);
    // The last session of a run ended with no bundle waiting.
    void runFinished();
    // A session starts: the automatic-reading log panel is to be shown.
    void sessionStarting(IKanalChannel *channel);
    void channelCreated(IKanalChannel *channel);
    // Emitted before a channel is freed (the kind swap); its panel goes.
    void channelRemoving(IKanalChannel *channel);

private:
    // A waiting bundle can start only on an idle channel or a new one.
    bool channelCanBeHad() const;
    void bindAndQueue(IKanalChannel *channel, std::vector<PSayacNokta> &items);
    bool isFree(IKanalChannel *channel, const QString &key) const;
    bool deviceHeldByOther(IKanalChannel *channel, const QString &key) const;
    IKanalChannel *createChannel(const QString &key, bool tcp);
    void freeChannel(IKanalChannel *channel);
    SessionEnd sessionEnded(IKanalChannel *channel);

    ChannelFactory m_factory;
    TKanalLogEvent m_onLog;
    TKanalReadDoneEvent m_onReadDone;
    TKanalSessionDone m_onSessionDone;
    std::vector<std::unique_ptr<IKanalChannel>> m_kanallar;
    std::deque<std::unique_ptr<TKanalIs>> m_bekleyenIsler;
    int m_maxKanalFrame = 32;
    int m_activeKanalCount = 0;
    bool m_otoAktif = false;
    bool m_useKanalFrame = true;
    bool m_useIndyFrame = true;
    int m_dil = 0;
};
