// The classic engine's flow: taking a job, port set-up, sign-on, the end of a
// job (storage, block-check retry, next entry) and the abort.
#include "comm/classic/klasik_engine.h"

#include "comm/socket_error_texts.h"

#include "comm/classic/klasik_readout.h"
#include "comm/iec_frames.h"
#include "comm/serial_device_table.h"
#include "comm/serial_port_locks.h"
#include "comm/tick_clock.h"
#include "util/lang_res.h"
#include "util/parity.h"

#include <QLocale>
#include <QStringList>

#include <exception>
#include <typeinfo>

namespace {

bool isOptic(const QString &cikis)
{
    return cikis == u"Optic Port" || cikis == u"Optic";
}

} // namespace

KlasikEngine::KlasikEngine(QObject *parent) : QObject(parent)
{
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &KlasikEngine::MainRetryTimerTimer);
    for (TriggerPort *p : {static_cast<TriggerPort *>(&m_cp1), static_cast<TriggerPort *>(&m_cp2)}) {
        connect(p, &TriggerPort::portOpened, this, &KlasikEngine::pcpOpen);
        connect(p, &TriggerPort::portClosed, this, &KlasikEngine::pcpClose);
        connect(p, &TriggerPort::triggerAvail, this, &KlasikEngine::pcpTriggerAvail);
        connect(p, &TriggerPort::triggerData, this, &KlasikEngine::pcpTriggerData);
        connect(p, &TriggerPort::triggerTimer, this, &KlasikEngine::pcpTriggerTimer);
    }
    connect(&m_cp2, &SocketLink::socketError, this, &KlasikEngine::pwsError);
    connect(&m_cp2, &SocketLink::connectFailed, this, &KlasikEngine::connectFailed);
}

KlasikEngine::~KlasikEngine()
{
    m_closing = true;
    m_cp1.close();
    m_cp2.close();
    releaseDevice();
}

bool KlasikEngine::start(QString *error)
{
    if (m_queue.empty()) {
        if (error)
            *error = QStringLiteral("the reading queue is empty");
        return false;
    }
    m_running = true;
    NextKlasikJob();
    if (!SetupKlasikPort(error))
        return false;
    KlasikSignOn();
    return true;
}

void KlasikEngine::NextKlasikJob()
{
    PKlasikSayacNokta entry = std::move(m_queue.front());
    m_queue.pop_front();
    if (!m_retryPending)
        m_bccRetry = 0;
    m_retryPending = false;
    m_job = *entry;
    m_job.RetryLeft = 0;
    m_jobOpen = true;
    ++m_generation;
}

bool KlasikEngine::SetupKlasikPort(QString *error)
{
    removeAll();
    m_flagTot = true;
    m_startedAt = QDateTime::currentDateTime();
    m_okumaSonuc.clear();
    const IecJobTexts texts{m_job.SaySer, m_job.SayPws, m_job.Grup, m_job.Komut, m_job.SayKomut, m_job.TrhKomut};
    QString failure;
    const QString badField = Iec::invalidOperandField(texts);
    if (!badField.isEmpty()) {
        failure = QStringLiteral("HATA [%1/%2]: %3 gecersiz karakter iceriyor; is atlandi.").arg(m_job.Grup, m_job.Komut, badField);
    } else if (!onSocket()) {
        const QString device = SerialDeviceTable::devicePath(m_job.ComPort);
        if (m_job.ComPort <= 0 || device.isEmpty()) {
            failure = text(KlasikText::PortSetupFailed);
        } else if (m_lockedDevice != device) {
            releaseDevice();
            if (!SerialPortLocks::instance().tryLock(device, this))
                failure = text(KlasikText::PortSetupFailed) + QStringLiteral(" (COM%1: ").arg(m_job.ComPort)
                    + QStringLiteral("otomatik okuma kanalı kullanıyor)");
            else
                m_lockedDevice = device;
        }
    }
    if (failure.isEmpty())
        return true;
    Q_EMIT otoLog(failure);
    if (error)
        *error = failure;
    AbortKlasikSession();
    return false;
}

void KlasikEngine::KlasikSignOn()
{
    m_received.clear();
    m_identWire.clear();
    m_identified = false;
    Q_EMIT memoCleared();
    setLights(true);
    m_jobActive = true;
    m_errorArmed = false;
    m_readoutEnded = false;
    m_readoutChecked = false;
    m_keptPortUnanswered = onSocket() ? m_cp2.isOpen() : m_cp1.isOpen();
    const quint64 generation = m_generation;
    if (!onSocket()) {
        const SerialLineMode mode = m_job.Cikis == u"RS485" ? SerialLineMode::Iec7E1Rs485
            : (isOptic(m_job.Cikis) || m_job.Cikis == u"RS232") ? SerialLineMode::Iec7E1
                                                                : SerialLineMode::Unchanged;
        const int baud = m_job.Baud > 0 ? m_job.Baud : 300;
        // The port stays open between the jobs of a run; a new job starts at
        // its own rate.
        if (!m_cp1.isOpen() ? !m_cp1.open(m_job.ComPort, baud, mode) : (m_cp1.setBaudRate(baud), false)) {
            Q_EMIT otoLog(text(KlasikText::SignOnFailed) + QStringLiteral(" (COM%1: %2)").arg(m_job.ComPort).arg(m_cp1.lastError()));
            AbortKlasikSession();
            return;
        }
        if (generation != m_generation)
            return;
        m_trg.timeOut = addTimer();
        m_trg.readTbOkTimer = addTimer();
        m_bit = 7;
        m_trg.ident7 = addData(QByteArrayLiteral("\r\n"));
        if (m_flagTot)
            m_cp1.setTimerTrigger(m_trg.timeOut, 182);
        if (isTable()) {
            m_trg.tbReadStart = addData(QByteArrayLiteral("\x02"));
        }
        registerJobTriggers();
        if (isOptic(m_job.Cikis))
            after(5, [this] { sendSignOn(); });
        else if (m_job.Cikis == u"RS485" || m_job.Cikis == u"RS232")
            after(10, [this] { sendSignOn(); });
        return;
    }
    // The socket: the connection is made in the background; the sign-on
    // follows 10 ticks after it stands.
    m_bit = 7;
    if (!m_cp2.isOpen()) {
        if (!m_cp2.open(m_job.Ipno.trimmed(), m_job.Ipport.trimmed().toInt(), false)) {
            Q_EMIT otoLog(text(KlasikText::SignOnFailed) + QStringLiteral(" (%1:%2)").arg(m_job.Ipno, m_job.Ipport));
            AbortKlasikSession();
            return;
        }
    }
    m_trg.timeOut = addTimer();
    m_trg.readTbOkTimer = addTimer();
    m_trg.ident8 = m_cp2.addDataTrigger(QByteArray::fromHex("8d0a"));
    m_trg.ident7 = m_cp2.addDataTrigger(QByteArrayLiteral("\r\n"));
    m_trg.meterNotFound = m_cp2.addDataTrigger(QByteArrayLiteral("Attention:"));
    if (m_flagTot)
        m_cp2.setTimerTrigger(m_trg.timeOut, 300);
    if (m_cp2.isOpen())
        after(10, [this] { sendSignOn(); });
}

void KlasikEngine::sendSignOn()
{
    const QByteArray request = Iec::signOnRequest(m_job.SaySer.trimmed());
    const bool ok = onSocket() ? m_cp2.write(textToWireBytes(request, 8)) : m_cp1.write(request);
    if (!ok) {
        Q_EMIT otoLog(text(KlasikText::SignOnFailed) + QStringLiteral(" (%1)").arg(port().lastError()));
        AbortKlasikSession();
    }
}

// The triggers of the job's phase; on the socket once the bit mode is known.
void KlasikEngine::registerJobTriggers()
{
    if (isTable()) {
        // The table end is found in the 7-bit text by the arrival event; the
        // data triggers report it when the end and the event meet in one chunk.
        m_trg.tbReadEnd = addData(pattern(QByteArrayLiteral("!\r\n\x03")));
        m_trg.tbReadEndAlt = addData(pattern(QByteArrayLiteral("!\n\x03")));
        m_trg.tbReadEndBare = addData(pattern(QByteArrayLiteral("!\x03")));
        return;
    }
    m_trg.readTbNakTimer = addTimer();
    m_trg.readYbOkTimer = addTimer();
    m_trg.passwordOperand = addData(pattern(QByteArrayLiteral("P0\x02()\x03`")));
    m_trg.ypNak = addData(pattern(QByteArrayLiteral("\x15")));
    m_trg.ppAck = addData(pattern(QByteArrayLiteral("\x06")));
    m_trg.breakMessage = addData(pattern(QByteArrayLiteral("\x01" "B0\x03q")));
    // The break as the meter sends it with parity on a serial line, without on
    // the socket.
    m_trg.breakMessageRaw = addData(onSocket() ? QByteArrayLiteral("\x01" "B0\x03q") : QByteArray::fromHex("8142300371"));
    m_errorArmed = true;
}

void KlasikEngine::AbortKlasikSession()
{
    m_flagTot = false;
    m_okumaOk = false;
    endJob();
    m_errorArmed = false;
    m_retryTimer.stop();
    m_retryPending = false;
    setLights(false);
    dropUnread();
    removeAll();
    closePort();
    endRun();
}

void KlasikEngine::dropUnread()
{
    QStringList unread;
    if (m_jobOpen)
        unread.append(m_job.Grup + u'/' + m_job.Komut);
    for (const PKlasikSayacNokta &entry : m_queue)
        unread.append(entry->Grup + u'/' + entry->Komut);
    m_jobOpen = false;
    m_queue.clear();
    if (!unread.isEmpty())
        Q_EMIT otoLog(text(KlasikText::UnreadEntries) + unread.join(QStringLiteral(", ")));
}

void KlasikEngine::endRun()
{
    dropUnread();
    m_jobActive = false;
    releaseDevice();
    const bool wasRunning = m_running;
    m_running = false;
    Q_EMIT controlsEnabled(true);
    if (wasRunning)
        Q_EMIT runEnded();
}

void KlasikEngine::pcpOpen()
{
    if (sender() == &m_cp2) {
        log(text(KlasikText::TcpConnected));
        if (m_jobActive)
            after(10, [this] { sendSignOn(); });
    }
    log(text(KlasikText::PortOpened));
    m_okumaOk = false;
    m_flagTot = true;
}

void KlasikEngine::pcpClose()
{
    const bool socket = sender() == &m_cp2;
    bool complete = false;
    // Between two jobs a close ends nothing (the next job opens the port
    // again), nor does the close of a port the current job does not use.
    if (!m_closing && m_running && m_jobActive && sender() == &port()) {
        if (m_readoutEnded) {
            // The end of the readout had come (its block check byte may have
            // set `FlagTOTState` again as it arrived).
            complete = true;
        } else if (m_readoutChecked) {
            // The job's result is decided; its end follows the pause.
        } else if (!m_jobOpen) {
            // The entry's end was decided before the close (the meter refused
            // it, and it was named among the entries left unread; the meter
            // may hang up on the station's own break): the run ends without
            // naming it a second time.
            AbortKlasikSession();
        } else if (m_keptPortUnanswered) {
            // The port kept open from the job before closed before the meter
            // answered this job: the job opens it again.
            reopenForSignOn();
        } else {
            // A job was cut between two of its steps (or its own connection
            // dropped before the meter answered), whose triggers went with
            // the port, so nothing would end it: the run ends here, naming
            // the entry it cut.
            Q_EMIT otoLog(text(KlasikText::ErrorPrefix) + text(KlasikText::ConnectionCut)
                          + QStringLiteral(" (%1/%2)").arg(m_job.Grup, m_job.Komut));
            AbortKlasikSession();
        }
    }
    setLights(false);
    log(text(socket ? KlasikText::TcpClosed : KlasikText::PortClosed));
    if (complete)
        completeAfterHangUp();
    if (!m_retryPending && !m_running)
        Q_EMIT controlsEnabled(true);
}

// The job signs on again on a port of its own, once: the sign-on it may have
// pending on the closed port does nothing, and the port's triggers went with
// the line.
void KlasikEngine::reopenForSignOn()
{
    m_keptPortUnanswered = false;
    ++m_generation;
    removeAll();
    after(0, [this] { KlasikSignOn(); });
}

void KlasikEngine::pwsError(QAbstractSocket::SocketError error)
{
    Q_EMIT commLog(pwsErrorLine(winsockCodeFor(error), m_dil, QDateTime::currentDateTime()));
}

void KlasikEngine::connectFailed(const QString &message)
{
    if (!m_jobActive)
        return;
    // The meter's converter cannot be reached: the reading of this entry did
    // not start.
    Q_EMIT otoLog(QStringLiteral("HATA: ") + langResText(127, m_dil) + message
                  + QStringLiteral(" (%1/%2)").arg(m_job.Grup, m_job.Komut));
    AbortKlasikSession();
}
