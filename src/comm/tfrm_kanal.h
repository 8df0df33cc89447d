#pragma once

#include "comm/kanal_channel.h"
#include "comm/kanal_job.h"
#include "comm/kanal_panel_state.h"
#include "comm/line_lights_controller.h"
#include "comm/serial_kanal_texts.h"
#include "comm/serial_link.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

// The reading channel of one serial connection (an RS-485 line or an optical
// probe): a queue of jobs worked one after another over one serial link. The
// whole exchange is event-driven on the window thread: the link's data
// triggers, timer triggers and arrival event each move it one step on. A
// pause is a single-shot timer whose continuation runs only while the job
// generation it was started in is still current.
//
// Departures from the frame it replaces, kept on purpose:
// - A break or "(ERROR)" from the meter ends that job as failed (read-done
//   with its result word, no further attempt) and the session goes on. After
//   a break in answer to the password, the queued jobs of the same meter that
//   need the password (programming mode, commands) end the same way without
//   being tried; its table readouts, which send no password, and the jobs of
//   other meters go on.
// - A programming-mode attempt that times out sends the break before the
//   port closes, so the meter leaves programming mode.
// - A line that hangs up after a readout's end and block check have come
//   does not lose the readout: it is checked and reported as complete.
// - A reply longer than Iec::maxReplyBytes() ends the attempt (" YanitCokUzun").
// - The baud letter is taken from the identification line that begins with
//   "/" (not an echo of the request), not from the whole buffer.
// - Every trigger is dropped when an attempt completes, and bytes that arrive
//   between attempts belong to no job.
//
// The view (comm/ui) shows the state through the signals; the class holds
// no widget.
class TfrmKanal final : public QObject, public IKanalChannel
{
    Q_OBJECT

public:
    explicit TfrmKanal(QObject *parent = nullptr);
    ~TfrmKanal() override;
    Q_DISABLE_COPY_MOVE(TfrmKanal)

    // IKanalChannel
    void AddToQueue(PSayacNokta item) override;
    void ClearQueue() override;
    void StartSession() override;
    void StopSession() override;
    bool IsIdle() const override;
    std::int32_t QueueCount() const override;
    void ISetDil(std::int32_t value) override
    {
        m_dil = value;
        m_link.setDil(value);
    }
    void ISetKanalAd(const QString &value) override { SetKanalAd(value); }
    QString IGetKanalAd() const override { return m_kanalAd; }
    void ISetOnLog(TKanalLogEvent value) override { m_onLog = std::move(value); }
    void ISetOnReadDone(TKanalReadDoneEvent value) override { m_onReadDone = std::move(value); }
    void ISetOnSessionDone(TKanalSessionDone value) override { m_onSessionDone = std::move(value); }
    void IClearLogs() override;
    void ISetUseIndyTCP(bool value) override { m_useIndyTcp = value; }
    void ISetOperationTimeoutMs(std::int32_t value) override;
    void ISetVisible(bool value) override;

    void SetKanalAd(const QString &value);
    std::int32_t Dil() const { return m_dil; }
    std::int32_t operationTimeoutMs() const { return m_operationTimeoutMs; }

    // What the panel shows.
    KanalPanelState *panelState() override { return &m_panel; }
    const QStringList &logLines() const { return m_panel.logLines(); } // the log panel
    const QString &memoText() const { return m_panel.memo(); }         // raw readouts
    QString durum() const { return m_panel.durum(); }
    bool durumActive() const { return m_panel.durumActive(); }
    QString sayacAd() const { return m_panel.sayacAd(); }
    bool isShown() const { return m_panel.isVisible(); }

    SerialLink &link() { return m_link; }
    // `lc1`: drives the line-state lights from the port while a job runs.
    const LineLightsController &lineLights() const { return m_lineLights; }

private:
    enum class Phase { Idle, Attempt, Completing, BetweenJobs };

    struct Triggers
    {
        TriggerPort::Handle flagTimeOut = 0;
        TriggerPort::Handle readTbOkTimer = 0;
        TriggerPort::Handle flagIdent7bit = 0;
        TriggerPort::Handle tbReadStart = 0;
        TriggerPort::Handle tbReadEnd = 0;
        TriggerPort::Handle tbReadEndAlt = 0;
        TriggerPort::Handle tbReadEndBare = 0;
        TriggerPort::Handle readTbNakTimer = 0;
        TriggerPort::Handle readYbOkTimer = 0;
        TriggerPort::Handle passwordOperand = 0;
        TriggerPort::Handle ypNak = 0;
        TriggerPort::Handle ppAck = 0;
        TriggerPort::Handle breakMessage = 0;
        TriggerPort::Handle breakMessageRaw = 0;
        TriggerPort::Handle ypErrorMessage = 0;
        TriggerPort::Handle ypSetMessageStx = 0;
        TriggerPort::Handle ypMessageEtx = 0;
        TriggerPort::Handle setMessageAck = 0;
    };

    // Session and job flow (tfrm_kanal.cpp).
    void AddLog(const QString &msg);
    void addLogUnfiltered(const QString &line);
    void SetDurum(const QString &text, bool active);
    void setSayacAd(const QString &text);
    // The port light and the lights controller, on while a job holds the port.
    void setLights(bool on);
    void LoadNextJob();
    void ArmOperationTimer();
    void OnOperationTimeout();
    void SetupPort();
    void OpenAndSignOn();
    void sendSignOn();
    void failConnection(const QString &message);
    bool IsReplyComplete() const;
    void FinishJob();
    void endJobsOfRejectedMeter(const TSayacNokta &rejected);
    void SignalSessionDone();
    void pause(int ticks, std::function<void()> next);
    bool send(const QByteArray &frame);
    void closePort();

    // Port events (tfrm_kanal_triggers.cpp).
    void PortOpened();
    void PortClosed();
    void PortTriggerAvail(const QByteArray &bytes);
    void PortTriggerData(TriggerPort::Handle handle);
    void PortTriggerTimer(TriggerPort::Handle handle);
    void handleIdentification();
    void handlePasswordAccepted();
    void handleMeterRefusal(SerialKanalText text, bool isBreak);
    void checkReadout(bool table);
    bool blockCheckArrived() const;
    void endReplyTooLong();
    void RemoveTrigger(TriggerPort::Handle &handle);
    void RemoveTimeoutTrigger() { RemoveTrigger(m_trg.flagTimeOut); }
    void removeTableEndTriggers();
    void SetTimerTrigger(TriggerPort::Handle handle, int ticks);
    void appendKomutGrupToSonuc();
    QString text(SerialKanalText id) const;
    bool isTableJob() const;
    bool isLongReadJob() const;

    SerialLink m_link;
    LineLightsController m_lineLights {m_link};
    QTimer m_operationTimer;
    KanalJobQueue m_queue;
    KanalCurrentJob m_cur;
    Triggers m_trg;
    Phase m_phase = Phase::Idle;
    quint64 m_generation = 0;

    QByteArray m_s;     // everything received in the attempt
    QByteArray m_s1;    // what was received in the current step
    int m_bit = 7;
    bool m_inPSon = false;
    bool m_closingPort = false;        // the channel itself closes the port
    bool m_noRetry = false;            // the meter refused: this job ends here
    bool m_passwordSent = false;
    bool m_passwordAccepted = false;
    bool m_passwordRejected = false;
    bool m_readoutEndSeen = false;     // the readout's end marker came; its check is due
    bool m_identified = false;         // the identification of the attempt came and was acknowledged
    std::int32_t m_operationTimeoutMs = kDefaultOperationTimeoutMs;
    QDateTime m_portSetUpAt;

    std::int32_t m_dil = 0;
    QString m_kanalAd = QStringLiteral("Kanal");
    TKanalLogEvent m_onLog;
    TKanalReadDoneEvent m_onReadDone;
    TKanalSessionDone m_onSessionDone;
    bool m_sessionDoneSignaled = true;
    bool m_useIndyTcp = false;

    KanalPanelState m_panel;
};
