/*
 * Runs the queued meter reads of one channel, each in a TCP worker thread. StartSession() either
 * waits out a reopen pause on m_nextReadTimer or loads a job and starts its worker. The worker's
 * callbacks are posted back to the channel's thread with the worker's id, and a call whose id is
 * no longer the current one is dropped. A job ends through TCPThreadDone() or
 * OnOperationTimeout(), whichever comes first, and both store the outcome in m_current before
 * calling FinishJob().
 */
#include "comm/frm_kanal_thrd.h"

#include "comm/iec_tcp_thread.h"
#include "comm/kanal_log.h"
#include "comm/result_words.h"
#include "util/log_lines.h"

#include <QPointer>

#include <cmath>
#include <exception>

namespace {
constexpr int kMaxLogLines = 500;
const QString kTcpPrefix = QStringLiteral("[TCP] ");
} // namespace

TfrmKanalThrd::TfrmKanalThrd(QObject *parent)
    : QObject(parent)
    , m_panel(KanalPanelState::Kind::Tcp, kMaxLogLines, kMaxLogLines)
{
    m_operationTimeoutTimer.setSingleShot(true);
    m_nextReadTimer.setSingleShot(true);
    connect(&m_operationTimeoutTimer, &QTimer::timeout, this, &TfrmKanalThrd::OnOperationTimeout);
    connect(&m_nextReadTimer, &QTimer::timeout, this, &TfrmKanalThrd::OnNextReadTimer);
    m_panel.setConnectionState(QStringLiteral("TCP: -"));
}

TfrmKanalThrd::~TfrmKanalThrd()
{
    m_operationTimeoutTimer.stop();
    m_nextReadTimer.stop();
    AbandonWorker();
}

// Scales a pause by timeScale, rounds it and never returns less than 1 ms once a scale is set:
// 5000 at 0.01 gives 50, and 5000 at 0.00001 rounds to 0 and becomes 1.
int TfrmKanalThrd::scaled(int ms) const
{
    if (m_timing.timeScale == 1.0)
        return ms;
    return std::max(1, static_cast<int>(std::lround(ms * m_timing.timeScale)));
}

void TfrmKanalThrd::AddToQueue(PSayacNokta item)
{
    m_queue.add(std::move(item));
}

void TfrmKanalThrd::ClearQueue()
{
    // A pending pause counts as busy in IsIdle(), so it has to end with the queue it was waiting
    // for. A running worker is not touched here.
    m_nextReadTimer.stop();
    m_queue.clear();
}

std::int32_t TfrmKanalThrd::QueueCount() const
{
    return m_queue.count();
}

bool TfrmKanalThrd::IsIdle() const
{
    return QueueCount() == 0 && !m_worker && !m_nextReadTimer.isActive();
}

void TfrmKanalThrd::ISetKanalAd(const QString &value)
{
    m_kanalAd = value;
    m_panel.setKanalAd(value);
}

void TfrmKanalThrd::IClearLogs()
{
    m_panel.clearLogs();
}

void TfrmKanalThrd::ISetOperationTimeoutMs(std::int32_t value)
{
    m_operationTimeoutMs = normalizedOperationTimeoutMs(value);
}

void TfrmKanalThrd::ISetVisible(bool value)
{
    m_panel.setVisible(value);
}

void TfrmKanalThrd::addLogLineUnfiltered(const QString &line)
{
    m_panel.appendLogLine(line);
}

void TfrmKanalThrd::AddLog(const QString &msg)
{
    // A message the filter rejects reaches neither the panel nor the m_onLog listener.
    if (!ShouldShowKanalLog(msg))
        return;
    const QString line = u'[' + nowLogTimeText() + QStringLiteral("] [") + m_kanalAd + QStringLiteral("] ") + msg;
    addLogLineUnfiltered(line);
    if (m_onLog)
        m_onLog(this, line);
}

void TfrmKanalThrd::SetDurum(const QString &text, bool active)
{
    m_panel.setDurum(text, active);
}

void TfrmKanalThrd::setSayacAd(const QString &text)
{
    m_panel.setSayacAd(text);
}

void TfrmKanalThrd::setTcpDurum(const QString &text)
{
    m_panel.setConnectionState(text);
}

void TfrmKanalThrd::setMemoLog(const QString &text)
{
    m_panel.setMemo(text);
}

void TfrmKanalThrd::StartSession()
{
    // With nothing queued the call has no effect: the old log lines and the status stay as they
    // are.
    if (QueueCount() == 0)
        return;
    IClearLogs();
    addLogLineUnfiltered(QStringLiteral("= %1  %2  [%3 komut] =")
                             .arg(m_kanalAd, nowLogTimeText())
                             .arg(m_queue.queuedCount()));
    SetDurum(QStringLiteral("Baslatiliyor"), true);
    try {
        // During the pause no job has been taken yet, so the queue stays whole and the job's
        // operation timer is not running.
        const std::int32_t wait = TcpReopenWaitMs(m_kanalAd, scaled(5000));
        if (wait > 0) {
            AddLog(QStringLiteral("Ayni baglanti yeni kapandi; port acilmadan once %1 ms bekleniyor.").arg(wait));
            SetDurum(QStringLiteral("Bekliyor"), true);
            m_nextReadTimer.start(wait);
            return;
        }
        LoadNextJob();
        StartTCPThread();
    } catch (const std::exception &e) {
        failSession(QStringLiteral("StartSession hatasi: ") + QString::fromLocal8Bit(e.what()), QStringLiteral("Hata"));
    }
}

// Ends the session at once and drops the queued jobs. Its closing line goes straight to the panel,
// past the log filter and without a call to m_onLog.
void TfrmKanalThrd::StopSession()
{
    m_operationTimeoutTimer.stop();
    m_nextReadTimer.stop();
    ClearQueue();
    AbandonWorker();
    m_hasCurrent = false;
    m_current.letGo();
    setTcpDurum(QStringLiteral("TCP: -"));
    addLogLineUnfiltered(u'[' + nowLogTimeText() + QStringLiteral("] Oturum durduruldu"));
}

void TfrmKanalThrd::LoadNextJob()
{
    PSayacNokta job = m_queue.takeNext();
    if (!job)
        return;
    m_current = takeCurrentJob(*job, kanalTickMs());
    m_hasCurrent = true;
    // OnOperationTimeout() sets neither of these two, so without the reset a job that times out
    // would carry the text of the job before it.
    m_s.clear();
    m_readoutComplete = false;
    job.reset();
    const TSayacNokta &j = m_current.job;
    setSayacAd(j.SayDes.isEmpty() ? j.SaySer : j.SaySer + QStringLiteral("  |  ") + j.SayDes);
    ArmOperationTimer();
}

void TfrmKanalThrd::ArmOperationTimer()
{
    // The interval is worked out from the tick at which the operation started, not simply
    // restarted from now. It is capped before the narrowing to int: 3000000000 becomes 2147483647
    // instead of turning negative.
    const std::int64_t interval =
        operationTimerInterval(m_current.operationStartedAtTick, m_operationTimeoutMs, kanalTickMs());
    m_operationTimeoutTimer.start(static_cast<int>(std::min<std::int64_t>(interval, INT32_MAX)));
}

void TfrmKanalThrd::StartTCPThread()
{
    if (!m_hasCurrent)
        return;
    setMemoLog(QString());
    // Lets go of an earlier worker first, so that its late calls no longer match once the new id
    // is set.
    AbandonWorker();

    const TSayacNokta &j = m_current.job;
    bool isNumber = false;
    // Blanks around the number are accepted: " 4059 " gives 4059, "abc" or an empty text gives
    // 8000. The clamp comes before the cast to int, so -5 becomes -1 and 123456789012 becomes
    // 99999999.
    const qlonglong portValue = j.Ipport.trimmed().toLongLong(&isNumber);
    // Not a number: the converters' usual port. Out of range: refused by the
    // link with a connection error (never wrapped into a valid port).
    const int port = !isNumber ? 8000
                               : static_cast<int>(std::clamp<qlonglong>(portValue, -1, 99999999));

    TIECTCPThread::Params params;
    params.Ipno = j.Ipno;
    params.Ipport = port;
    params.job = IecJobTexts::of(j);
    params.ConnectTimeoutMs = m_timing.connectTimeoutMs;
    params.ReadTimeoutMs = m_timing.readTimeoutMs;
    params.pauseScale = m_timing.timeScale;

    // Counts up before use, so the first worker gets 1 and 0 stays free to mean that there is
    // none.
    const std::uint64_t id = ++m_nextWorkerId;
    // Both callbacks run on the worker's thread and may outlive the channel. They therefore hold a
    // QPointer instead of this, and leave changes to members to the queued call, which runs on the
    // channel's own thread and checks the pointer again.
    QPointer<TfrmKanalThrd> self(this);
    auto onDone = [self, id, grup = j.Grup](const QByteArray &data, bool ok, const QString &sonuc) {
        if (!self)
            return;
        // The raw bytes become text, and the text is checked for a whole
        // readout, here on the worker's thread: a readout may be megabytes.
        QString text = QString::fromLatin1(data);
        // Must be worked out before the text is moved into the queued call below, which leaves the
        // local string without its content.
        const bool complete = IsReadoutComplete(text, grup);
        QMetaObject::invokeMethod(
            self.data(),
            [self, id, text = std::move(text), complete, ok, sonuc] {
                if (self)
                    self->TCPThreadDone(id, {text, complete}, ok, sonuc);
            },
            Qt::QueuedConnection);
    };
    auto onLog = [self, id](const QString &msg) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(), [self, id, msg] { if (self) self->TCPThreadLog(id, msg); }, Qt::QueuedConnection);
    };
    m_worker = std::make_unique<TIECTCPThread>(std::move(params), std::move(onDone), std::move(onLog));
    m_workerId = id;
    m_worker->start();

    SetDurum(QStringLiteral("TCP Okuma"), true);
    setTcpDurum(QStringLiteral("TCP: ") + j.Ipno);
    AddLog(QStringLiteral("[Indy] TCP okuma baslatildi: ") + j.Ipno + u':' + j.Ipport);
}

void TfrmKanalThrd::AbandonWorker()
{
    // Never joined here: a worker may still sit in a name lookup.
    TIECTCPThread::release(std::move(m_worker));
    // Makes the released worker's queued calls fail the id check: if worker 3 is let go and worker
    // 4 started, a late result with id 3 cannot end the job of worker 4.
    m_workerId = 0;
}

void TfrmKanalThrd::TCPThreadLog(std::uint64_t workerId, const QString &msg)
{
    if (workerId != m_workerId)
        return;
    AddLog(kTcpPrefix + msg);
}

void TfrmKanalThrd::TCPThreadDone(std::uint64_t workerId, const WorkerReadout &readout, bool okumaOK,
                                  const QString &sonuc)
{
    // A completion of a worker the channel has let go reaches nobody.
    if (workerId == 0 || workerId != m_workerId)
        return;
    TIECTCPThread::release(std::move(m_worker));
    // Cleared before FinishJob(), so a second completion with the same id would be dropped.
    m_workerId = 0;
    m_s = readout.text;
    m_readoutComplete = readout.complete;
    m_current.okumaOK = okumaOK;
    m_current.sonuc = sonuc;
    m_current.bccHata = sonucHasBccFault(sonuc);
    FinishJob();
}

void TfrmKanalThrd::OnOperationTimeout()
{
    m_operationTimeoutTimer.stop();
    // The timeout is ignored without a current job, while m_inPSon is set, and when this job has
    // already timed out, so one job is not ended twice by it.
    if (m_inPSon || m_current.operationTimedOut || !m_hasCurrent)
        return;
    m_current.operationTimedOut = true;
    m_current.okumaOK = false;
    // The timeout word is added behind any result text already there, so an earlier cause stays
    // readable.
    m_current.sonuc = (m_current.sonuc + ResultWords::kOperationTimeout).trimmed();
    AddLog(QStringLiteral("[TCP] Sayaç toplam işlem süresi doldu: ") + m_current.job.SaySer);
    // Released before the job is finished, so a result the worker still delivers cannot overwrite
    // the timeout outcome.
    AbandonWorker();
    FinishJob();
}
