/*
 * Runs the session side of the serial channel: taking a job, opening the port, sending the
 * sign-on, and ending an attempt on a time-out or connection failure. StartSession calls
 * LoadNextJob, SetupPort and OpenAndSignOn in that order, as the port is opened with the job's
 * settings and the triggers are added to a cleared set. After the sign-on the port's signals drive
 * the exchange. Failures end in FinishJob, which goes on to the next job or ends the session.
 * m_phase decides whether port events count, m_generation whether a pending pause may still
 * continue.
 */
#include "comm/tfrm_kanal.h"

#include "comm/iec_frames.h"
#include "comm/kanal_log.h"
#include "comm/result_words.h"
#include "comm/tick_clock.h"
#include "util/log_lines.h"

#include <exception>

namespace {

constexpr int kLogCutAbove = 400;
constexpr int kLogKeep = 200;

// Both spellings count, compared exactly. The result selects the line mode and the shorter pause
// before the sign-on.
bool isOptic(const QString &cikis)
{
    return cikis == u"Optic Port" || cikis == u"Optic";
}

} // namespace

TfrmKanal::TfrmKanal(QObject *parent)
    : QObject(parent)
    , m_panel(KanalPanelState::Kind::Serial, kLogCutAbove, kLogKeep)
{
    m_operationTimer.setSingleShot(true);
    connect(&m_operationTimer, &QTimer::timeout, this, &TfrmKanal::OnOperationTimeout);
    connect(&m_link, &TriggerPort::portOpened, this, &TfrmKanal::PortOpened);
    connect(&m_link, &TriggerPort::portClosed, this, &TfrmKanal::PortClosed);
    connect(&m_link, &TriggerPort::triggerAvail, this, &TfrmKanal::PortTriggerAvail);
    connect(&m_link, &TriggerPort::triggerData, this, &TfrmKanal::PortTriggerData);
    connect(&m_link, &TriggerPort::triggerTimer, this, &TfrmKanal::PortTriggerTimer);
    connect(&m_link, &TriggerPort::notice, this, [this](const QString &message) { AddLog(message); });
    connect(&m_lineLights, &LineLightsController::lightsChanged, &m_panel, &KanalPanelState::setLineLights);
}

// The link's signals are cut before it is closed, so the close cannot call PortClosed on a channel
// that is being destroyed.
TfrmKanal::~TfrmKanal()
{
    m_operationTimer.stop();
    ++m_generation;
    disconnect(&m_link, nullptr, this, nullptr);
    m_link.close();
}

// --- IKanalChannel ---------------------------------------------------------

void TfrmKanal::AddToQueue(PSayacNokta item)
{
    m_queue.add(std::move(item));
}

void TfrmKanal::ClearQueue()
{
    m_queue.clear();
}

bool TfrmKanal::IsIdle() const
{
    // The job being worked is no longer in the queue, so an empty queue alone does not mean idle;
    // the phase covers the last job and the pauses.
    return m_queue.count() == 0 && !m_link.isOpen() && m_phase == Phase::Idle;
}

std::int32_t TfrmKanal::QueueCount() const
{
    return m_queue.count();
}

void TfrmKanal::ISetOperationTimeoutMs(std::int32_t value)
{
    // Takes effect with the next job taken: the timer of a running job was started with the
    // earlier value.
    m_operationTimeoutMs = normalizedOperationTimeoutMs(value);
}

void TfrmKanal::ISetVisible(bool value)
{
    m_panel.setVisible(value);
}

void TfrmKanal::SetKanalAd(const QString &value)
{
    m_kanalAd = value;
    m_panel.setKanalAd(value);
}

void TfrmKanal::IClearLogs()
{
    m_panel.clearLogs();
}

void TfrmKanal::StartSession()
{
    // An empty queue starts nothing and also signals no session end.
    if (m_queue.queuedCount() == 0)
        return;
    // Allows SignalSessionDone to report once for this session.
    m_sessionDoneSignaled = false;
    IClearLogs();
    addLogUnfiltered(QStringLiteral("= %1  %2  [%3 komut] =").arg(m_kanalAd, nowLogTimeText()).arg(m_queue.queuedCount()));
    SetDurum(QStringLiteral("Baslatiliyor"), true);
    try {
        LoadNextJob();
        SetupPort();
        OpenAndSignOn();
    } catch (const std::exception &e) {
        m_operationTimer.stop();
        AddLog(QStringLiteral("StartSession hatasi: ") + QString::fromLocal8Bit(e.what()));
        ClearQueue();
        m_cur.letGo();
        SetDurum(QStringLiteral("Hata"), false);
        SignalSessionDone();
    }
}

// Ends the session without a read-done or session-done report. The new generation cancels pending
// pauses, and the Idle phase makes late port events do nothing. When a read-done handler calls
// this, FinishJob notices the changed generation and leaves the rest of its work undone.
void TfrmKanal::StopSession()
{
    m_operationTimer.stop();
    ++m_generation;
    m_phase = Phase::Idle;
    ClearQueue();
    m_cur.letGo();
    closePort();
    setLights(false);
    addLogUnfiltered(QStringLiteral("[%1] Oturum durduruldu").arg(nowLogTimeText()));
}

// --- Log and state shown by the view ---------------------------------------

void TfrmKanal::AddLog(const QString &msg)
{
    // Empty and filtered messages reach neither the panel nor the log handler. Lines given
    // straight to addLogUnfiltered reach the panel only.
    if (msg.isEmpty() || !ShouldShowKanalLog(msg))
        return;
    const QString line = QStringLiteral("[%1] [%2] ").arg(nowLogTimeText(), m_kanalAd) + msg;
    addLogUnfiltered(line);
    if (m_onLog)
        m_onLog(this, line);
}

void TfrmKanal::addLogUnfiltered(const QString &line)
{
    m_panel.appendLogLine(line);
}

void TfrmKanal::SetDurum(const QString &value, bool active)
{
    m_panel.setDurum(value, active);
}

void TfrmKanal::setSayacAd(const QString &value)
{
    m_panel.setSayacAd(value);
}

void TfrmKanal::setLights(bool on)
{
    m_panel.setLight(on);
    m_lineLights.setActive(on);
}

QString TfrmKanal::text(SerialKanalText id) const
{
    return serialKanalText(id, m_dil);
}

bool TfrmKanal::isTableJob() const
{
    return Iec::isTableGroup(m_cur.job.Grup);
}

// These groups get more room in PortTriggerAvail: 500 ticks of silence instead of 300, and a
// buffer warning above 3000000 bytes instead of 100000.
bool TfrmKanal::isLongReadJob() const
{
    const QString &g = m_cur.job.Grup;
    return g == u"OSF" || g == u"PROFIL" || g == u"LOG";
}

// --- One job ---------------------------------------------------------------

void TfrmKanal::LoadNextJob()
{
    // Throws on an empty queue; StartSession and the pause in FinishJob catch it and end the
    // session.
    PSayacNokta job = m_queue.takeNext();
    if (!job)
        throw std::runtime_error("no job in the queue");
    m_cur = takeCurrentJob(*job, kanalTickMs());
    // A retry is taken through here as well, so refusal and password state never carry over from
    // one attempt to the next.
    m_noRetry = false;
    m_passwordSent = false;
    m_passwordAccepted = false;
    m_passwordRejected = false;
    const TSayacNokta &j = m_cur.job;
    setSayacAd(j.SayDes.isEmpty() ? j.SaySer : j.SaySer + QStringLiteral("  |  ") + j.SayDes);
    // Comes after m_cur is set, because the interval is worked out from the job's start tick.
    ArmOperationTimer();
}

void TfrmKanal::ArmOperationTimer()
{
    m_operationTimer.stop();
    m_operationTimer.start(int(operationTimerInterval(m_cur.operationStartedAtTick, m_operationTimeoutMs,
                                                      kanalTickMs())));
}

void TfrmKanal::OnOperationTimeout()
{
    m_operationTimer.stop();
    // The job's time runs from the moment it is taken, so it also covers the
    // pause before its sign-on; only a channel without a job ignores it.
    if (m_inPSon || m_cur.operationTimedOut || m_phase == Phase::Idle)
        return;
    // Marks the job so that a second time-out for it is ignored.
    m_cur.operationTimedOut = true;
    m_cur.okumaOK = false;
    m_cur.sonuc = (m_cur.sonuc + ResultWords::kOperationTimeout).trimmed();
    AddLog(QStringLiteral("Sayaç toplam işlem süresi doldu: ") + m_cur.job.SaySer);
    if (!isTableJob() && m_link.isOpen())
        send(Iec::breakFrame()); // out of programming mode before the port closes
    // Needed here because FinishJob itself closes the port only when the queue is empty.
    closePort();
    FinishJob();
}

void TfrmKanal::SetupPort()
{
    // Handles are zeroed together with the link's triggers, since 0 stands for "no trigger" and an
    // old handle must not match a later event.
    m_link.removeAllTriggers();
    m_trg = Triggers{};
    m_portSetUpAt = QDateTime::currentDateTime();
}

void TfrmKanal::OpenAndSignOn()
{
    m_s.clear();
    m_s1.clear();
    m_readoutEndSeen = false;
    m_panel.setMemo(QString());
    setLights(true);
    SetDurum(QStringLiteral("Okuma"), true);
    // Set before the port opens: arrivals and triggers are ignored in any other phase.
    m_phase = Phase::Attempt;

    const TSayacNokta &j = m_cur.job;
    const QString badField = Iec::invalidOperandField(j);
    if (!badField.isEmpty()) {
        // Such a text would break the frame; the job cannot succeed by retrying.
        m_cur.okumaOK = false;
        m_cur.sonuc = (m_cur.sonuc + ResultWords::kGecersizOperand).trimmed();
        AddLog(QStringLiteral("HATA [%1/%2]: %3 gecersiz karakter iceriyor; is atlandi.").arg(j.Grup, j.Komut, badField));
        FinishJob();
        return;
    }

    const SerialLineMode mode = j.Cikis == u"RS485" ? SerialLineMode::Iec7E1Rs485
        : (isOptic(j.Cikis) || j.Cikis == u"RS232") ? SerialLineMode::Iec7E1
                                                    : SerialLineMode::Unchanged;
    if (!m_link.open(j.ComPort, j.Baud, mode)) {
        failConnection(m_link.lastError());
        return;
    }
    m_trg.flagTimeOut = m_link.addTimerTrigger();
    m_trg.readTbOkTimer = m_link.addTimerTrigger();
    m_bit = 7;
    m_identified = false;
    m_trg.flagIdent7bit = m_link.addDataTrigger(QByteArrayLiteral("\r\n"));
    // Limits the wait for the meter's first bytes to 182 ticks; later arrivals restart the same
    // timer with their own limits.
    SetTimerTrigger(m_trg.flagTimeOut, 182);
    if (isTableJob()) {
        // The end of a table comes in three spellings, with CR LF, LF or nothing between "!" and
        // ETX. The first one seen removes all three triggers. An EOT ending is handled in
        // PortTriggerAvail.
        m_trg.tbReadStart = m_link.addDataTrigger(QByteArrayLiteral("\x02"));
        m_trg.tbReadEnd = m_link.addDataTrigger(QByteArrayLiteral("!\r\n\x03"));
        m_trg.tbReadEndAlt = m_link.addDataTrigger(QByteArrayLiteral("!\n\x03"));
        m_trg.tbReadEndBare = m_link.addDataTrigger(QByteArrayLiteral("!\x03"));
    } else {
        m_trg.readTbNakTimer = m_link.addTimerTrigger();
        m_trg.readYbOkTimer = m_link.addTimerTrigger();
        // The last character is the block check, the XOR of the bytes before it: 0x50 ^ 0x30 ^
        // 0x02 ^ 0x28 ^ 0x29 ^ 0x03 = 0x60, the backquote.
        m_trg.passwordOperand = m_link.addDataTrigger(QByteArrayLiteral("P0\x02()\x03`"));
        m_trg.ypNak = m_link.addDataTrigger(QByteArrayLiteral("\x15"));
        m_trg.ppAck = m_link.addDataTrigger(QByteArrayLiteral("\x06"));
        // Here the check leaves out the leading SOH: 0x42 ^ 0x30 ^ 0x03 = 0x71, which is "q".
        m_trg.breakMessage = m_link.addDataTrigger(QByteArrayLiteral("\x01" "B0\x03q"));
        m_trg.breakMessageRaw = m_link.addDataTrigger(QByteArray::fromHex("8142300371"));
        m_trg.ypErrorMessage = m_link.addDataTrigger(QByteArrayLiteral("(ERROR)"));
    }
    pause(isOptic(j.Cikis) ? 5 : 10, [this] { sendSignOn(); });
}

void TfrmKanal::sendSignOn()
{
    if (!send(Iec::signOnRequest(m_cur.job.SaySer)))
        failConnection(m_link.lastError());
}

void TfrmKanal::failConnection(const QString &message)
{
    AddLog(QStringLiteral("FlagSignOn hatasi: ") + message);
    m_cur.okumaOK = false;
    // Replaces any result text gathered so far, where other failures append to it.
    m_cur.sonuc = ResultWords::kConnectionError + message;
    closePort();
    setLights(false);
    SetDurum(QStringLiteral("Hata"), false);
    setSayacAd(QString());
    FinishJob();
}

bool TfrmKanal::IsReplyComplete() const
{
    // The current step is tested if it holds anything, otherwise the whole attempt. With
    // m_useIndyTcp set it is always the whole attempt.
    const QByteArray &tested = (m_useIndyTcp || m_s1.isEmpty()) ? m_s : m_s1;
    return IsReadoutComplete(QString::fromLatin1(tested), m_cur.job.Grup);
}

void TfrmKanal::pause(int ticks, std::function<void()> next)
{
    // A pause begun in generation 7 does nothing if FinishJob or StopSession has moved the count
    // to 8 before it fires, so no step of an ended job reaches the next one.
    const quint64 generation = m_generation;
    QTimer::singleShot(TickClock::ticksToMs(ticks), Qt::PreciseTimer, this, [this, generation, next = std::move(next)] {
        if (generation == m_generation)
            next();
    });
}

bool TfrmKanal::send(const QByteArray &frame)
{
    if (!m_link.write(frame))
        return false;
    m_lineLights.noteTransmit();
    return true;
}

void TfrmKanal::closePort()
{
    // Tells PortClosed that the close is the channel's own; otherwise a close during an attempt
    // would be taken for a lost device and fail the job.
    m_closingPort = true;
    m_link.close();
    m_closingPort = false;
}
