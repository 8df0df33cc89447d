#pragma once

#include "comm/classic/klasik_received.h"
#include "comm/classic/klasik_texts.h"
#include "comm/klasik_jobs.h"
#include "comm/serial_link.h"
#include "comm/socket_link.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>

// The main window's single-connection reading engine of the manual reading
// bar: it works the entries of its queue one after another over its serial
// port (cp1) or its socket port (cp2). Every step is started by a data
// trigger, a timer trigger or the arrival event of the port; every pause is a
// single-shot timer whose continuation runs only while the job it was started
// for is still current. Window thread only; no widget.
//
// Kept on purpose, against the engine it replaces:
// - The queue is emptied at the end of every run (also after a write that was
//   acknowledged and after "Attention:"), so an entry left behind never runs
//   later against another meter. Whatever end empties it names, in one line
//   of the main log, the entries that were not read.
// - The error triggers ("(ERROR)") look at the 7-bit text, so the meter's
//   answer is seen whatever its parity bit.
// - The serial device is locked against the channel pool while a job uses it.
// - An operand that breaks the operand rule ends the run before anything is
//   sent.
//
// A port closed by the far end (a meter or converter hanging up, a cable):
// after the end marker of a readout the reading is completed at once (its
// block check is judged then instead of after the short wait); in the pause
// after the block check or between two jobs it ends nothing, up to the next
// job's sign-on and its answer: a port kept open from the job before that
// closes before the meter answered the next job is opened again for it, and
// a port that cannot be opened ends that job with its own line. At any other
// step of a job (a fresh connection of its own dropped before the meter
// answered, too) the run is aborted with a line naming the job, since the
// port drops every trigger with the line and nothing else would end the job.
//
// A job ends once, whatever order a hang-up and the engine's own pauses come
// in: the end of a job (and a hang-up that completes it) leaves every pause
// it had pending without effect.
class KlasikEngine final : public QObject
{
    Q_OBJECT

public:
    // What a readout that passed becomes: the owner stores it in `MeterRL`
    // and hands it to the parsers. May throw; the engine logs the failure and
    // goes on with the next entry.
    struct Readout
    {
        TKlasikSayacNokta job;
        QByteArray raw;   // `S`
        QString rType;
    };
    using ReadoutHandler = std::function<void(const Readout &)>;

    explicit KlasikEngine(QObject *parent = nullptr);
    ~KlasikEngine() override;
    Q_DISABLE_COPY_MOVE(KlasikEngine)

    void setLanguage(int dil) { m_dil = dil; }
    void setReadoutHandler(ReadoutHandler handler) { m_onReadout = std::move(handler); }

    // `dSayacKuyruk`: BuildKlasikJobs appends to it.
    std::deque<PKlasikSayacNokta> &queue() { return m_queue; }
    // A run is under way (a port open, a retry or a pause pending).
    bool isRunning() const { return m_running; }
    // A port of the engine is in use: the serial port is open, or the socket
    // is connected or being connected.
    bool isPortOpen() const { return m_cp1.isOpen() || m_cp2.isOpen() || m_cp2.isConnecting(); }

    // NextKlasikJob, SetupKlasikPort and KlasikSignOn; false with the reason
    // when the queue is empty or the port cannot be set up.
    bool start(QString *error = nullptr);
    // Ends the session at once and empties the queue.
    void AbortKlasikSession();

    SerialLink &serialPort() { return m_cp1; }
    SocketLink &socketPort() { return m_cp2; }
    const TKlasikSayacNokta &currentJob() const { return m_job; }
    int bitMode() const { return m_bit; }

Q_SIGNALS:
    // A line of the communication log (`mLog`).
    void commLog(const QString &line);
    // A line of the main log (`AddOtoLog`).
    void otoLog(const QString &line);
    // `actoolbaron` (true) and `actoolbaroff` (false).
    void controlsEnabled(bool enabled);
    // The raw-data memo (`Memo1`): emptied for a new job; what arrived.
    // The engine keeps no copy of it.
    void memoCleared();
    void memoAppended(const QString &text);
    void lightsChanged(bool on);
    // The run is over: the queue is empty and the port closed.
    void runEnded();

private:
    struct Triggers
    {
        TriggerPort::Handle ident7 = 0;
        TriggerPort::Handle ident8 = 0;
        TriggerPort::Handle meterNotFound = 0;
        TriggerPort::Handle timeOut = 0;
        TriggerPort::Handle tbReadStart = 0;
        TriggerPort::Handle tbReadEnd = 0;
        TriggerPort::Handle tbReadEndAlt = 0;
        TriggerPort::Handle tbReadEndBare = 0;
        TriggerPort::Handle readTbOkTimer = 0;
        TriggerPort::Handle readTbNakTimer = 0;
        TriggerPort::Handle readYbOkTimer = 0;
        TriggerPort::Handle passwordOperand = 0;
        TriggerPort::Handle ypNak = 0;
        TriggerPort::Handle ppAck = 0;
        TriggerPort::Handle breakMessage = 0;
        TriggerPort::Handle breakMessageRaw = 0;
        TriggerPort::Handle setMessageAck = 0;
        TriggerPort::Handle setMessageStx = 0;
        TriggerPort::Handle messageEtx = 0;
        TriggerPort::Handle eot = 0;
    };

    // Flow (klasik_engine.cpp).
    void NextKlasikJob();
    bool SetupKlasikPort(QString *error);
    void KlasikSignOn();
    void sendSignOn();
    void registerJobTriggers();
    void FinishKlasikJob();
    // The current job is over: it takes no more port events, and every
    // pause it left pending does nothing when it runs out.
    void endJob();
    void storeReadout();
    void MainRetryTimerTimer();
    // Empties the queue; the entries it held, and the current one when it
    // has not come to its own end, are named in one line of the main log
    // ("what to read again").
    void dropUnread();
    void endRun();
    void pcpOpen();
    void pcpClose();
    void reopenForSignOn();
    void connectFailed(const QString &message);
    // `pwsError`: the socket's error text and the time into the log.
    void pwsError(QAbstractSocket::SocketError error);

    // Port events (klasik_engine_triggers.cpp).
    void pcpTriggerAvail(const QByteArray &bytes);
    void pcpTriggerData(TriggerPort::Handle handle);
    void pcpTriggerTimer(TriggerPort::Handle handle);
    void handleIdentification();
    void handlePasswordAccepted();
    void handleMeterRefusal(bool passwordRefused);
    void handleStartDateError();
    void tableStarted();
    void tableEnded();
    void readoutEnded();
    void tableDone();
    void programmingDone();
    void failureEnd();
    void completeAfterHangUp();
    void endReplyTooLong();
    bool blockCheckArrived() const;

    // Helpers.
    TriggerPort &port();
    bool onSocket() const;
    bool isOpticJob() const;
    bool isTable() const;
    void log(const QString &text);            // text + date and time
    void logPlain(const QString &text);
    QString text(KlasikText id) const;
    QByteArray wire(const QByteArray &frame) const;   // parity for the socket's bit mode
    QByteArray pattern(const QByteArray &bytes) const; // a trigger pattern with the session's parity
    bool send(const QByteArray &frame);
    void after(int ticks, std::function<void()> next);
    TriggerPort::Handle addData(const QByteArray &bytes);
    TriggerPort::Handle addTimer();
    void remove(TriggerPort::Handle &handle);
    void removeAll();
    void closePort();
    void appendKomutGrup();
    void setLights(bool on);
    void releaseDevice();

    SerialLink m_cp1;
    SocketLink m_cp2;
    QTimer m_retryTimer;   // `FMainRetryTimer`
    std::deque<PKlasikSayacNokta> m_queue;
    TKlasikSayacNokta m_job;
    Triggers m_trg;
    ReadoutHandler m_onReadout;

    KlasikReceived m_received;   // `S` and `S1`
    QByteArray m_identWire;      // the bytes as they came, until the identification is taken
    bool m_identified = false;   // the identification of the job came and is acknowledged
    int m_bit = 7;
    bool m_okumaOk = false;          // `dTagOkumaOK`
    QString m_okumaSonuc;            // `dTagOkumaSonuc`
    bool m_flagTot = false;          // `FlagTOTState`
    bool m_errorArmed = false;       // the 7-bit "(ERROR)" check of the programming phase
    bool m_tableEnded = false;       // the table end was seen; its block check is due
    bool m_readoutEnded = false;     // the end of the readout was seen; its block check is due
    bool m_readoutChecked = false;   // the block check of this job was judged
    QDateTime m_startedAt;           // `dStartDate`, `dStartTime`
    int m_bccRetry = 0;              // `FMainBccRetry`
    bool m_retryPending = false;     // `FMainRetryPending`
    bool m_running = false;
    bool m_jobActive = false;        // a job is between sign-on and its end
    bool m_jobOpen = false;          // the current entry was taken and has not ended (stored, retried, failed or written)
    bool m_keptPortUnanswered = false; // the job uses the port of the job before, and nothing came on it yet
    bool m_closing = false;          // the engine itself closes the port
    quint64 m_generation = 0;        // a pending pause runs only while this is unchanged
    QString m_lockedDevice;
    int m_dil = 0;
};
