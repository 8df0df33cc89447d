// The completion of one attempt of the serial reading channel and the end of
// its session.
#include "comm/tfrm_kanal.h"

#include "comm/iec_frames.h"
#include "comm/kanal_log.h"
#include "comm/result_words.h"
#include "util/log_lines.h"

#include <exception>

namespace {

// Rethrows the stored exception to find its type. The pointer must not be null; the callers pass
// std::current_exception() from inside a catch block.
QString exceptionText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

// Wired lines get longer pauses between jobs: 10 and then 60 ticks, against 5 and 40 for other
// outputs.
bool isRs485OrRs232(const QString &cikis)
{
    return cikis == u"RS485" || cikis == u"RS232";
}

} // namespace

// Completes an attempt in a fixed order: silence the port, judge the reply, report it, queue a
// retry, then go on to the next job or end the session. m_inPSon keeps a second call out while
// this one runs, for instance from inside the read-done handler.
void TfrmKanal::FinishJob()
{
    if (m_inPSon)
        return;
    m_operationTimer.stop();
    m_inPSon = true;
    ++m_generation;   // pauses of the finished attempt do nothing more
    m_phase = Phase::Completing;
    const quint64 generation = m_generation;

    setLights(false);
    m_link.removeAllTriggers();
    m_trg = Triggers{};

    // A copy, because the job's fields are still needed after m_cur has let go of it.
    const TSayacNokta job = m_cur.job;
    if (!m_s.isEmpty() && kanalLogLevel() > 0) {
        // Log level 1 passes a limit of 4000 for the raw reply, level 2 and above 60000; at level
        // 0 the memo gets nothing.
        m_panel.appendMemo(QStringLiteral("-* %1 / %2 [%3] (%4 bayt) *-\r\n")
                               .arg(job.Grup, job.Komut, nowLogTimeText())
                               .arg(m_s.size())
                           + TruncateLogText(QString::fromLatin1(m_s), kanalLogLevel() >= 2 ? 60000 : 4000)
                           + QStringLiteral("\r\n"));
    }

    // Overrides even a readout that passed its check: this text in any letter case makes the
    // attempt a failed one.
    if (m_s.toUpper().contains("VARIOMOD XC METER")) {
        m_cur.okumaOK = false;
        m_cur.sonuc = (m_cur.sonuc + ResultWords::kVariomodUnavailable).trimmed();
        AddLog(QStringLiteral("Variomod XC meter mesaji algilandi; bu kanal %1 sn sonra yeniden denenecek.").arg(5));
    }

    // A meter that refused (break, "(ERROR)") gives the same answer again.
    if (m_noRetry)
        m_cur.retryLeft = 0;
    // Comes after the refusal has set retryLeft to 0, so the verdict already takes the missing
    // retries into account.
    AttemptOutcome outcome = evaluateAttempt(m_cur, IsReplyComplete(), job.Cikis, job.ComPort, job.Baud);
    if (outcome.acceptedUnverified)
        AddLog(QStringLiteral("Ucuncu denemede BCC dogrulanamadi; yanit yapisal olarak tam oldugu icin parse edilecek."));
    if (outcome.storageLimited)
        AddLog(QStringLiteral("BCC hatası: ham veri zorunlu kaydediliyor, Excel/VT atlandı."));

    if (outcome.reportReadDone && m_onReadDone) {
        try {
            m_onReadDone(this, outcome.context, QString::fromLatin1(m_s), outcome.okumaOK, outcome.sonuc);
        } catch (...) {
            AddLog(QStringLiteral("Okuma tamamlama callback hatası: ") + exceptionText(std::current_exception()));
        }
        // StopSession has already closed the port and emptied the queue, so queuing a retry or
        // starting another job here would revive a stopped session.
        if (generation != m_generation) {   // the handler stopped the session
            m_inPSon = false;
            return;
        }
    }

    if (outcome.retryJob) {
        // Read before the job is moved into the queue. The total in the log is attempts made plus
        // attempts left: 1 and 2 give 3.
        const std::int32_t next = outcome.retryJob->RetryAttempt;
        const std::int32_t max = m_cur.retryAttempt + m_cur.retryLeft;
        m_queue.setRetryNext(std::move(outcome.retryJob));
        AddLog(retryQueuedLogText(job.Grup, job.Komut, next, max));
    }
    // Done before the queue is counted, so a session whose remaining jobs all drop out here ends
    // at once.
    if (m_passwordRejected)
        endJobsOfRejectedMeter(job);

    m_s.clear();
    m_s1.clear();
    m_cur.sonuc.clear();
    m_cur.letGo(); // a further attempt holds the run on its own

    if (QueueCount() == 0) {
        closePort();
        m_phase = Phase::Idle;
        SetDurum(QStringLiteral("Bosta"), false);
        setSayacAd(QString());
        // Cleared before the signal, so that a session started from the session-done handler can
        // finish its own jobs.
        m_inPSon = false;
        SignalSessionDone();
        return;
    }

    m_phase = Phase::BetweenJobs;
    m_inPSon = false;
    const bool wiredLine = isRs485OrRs232(job.Cikis);
    // The first pause follows the finished job's line, the second the next job's: RS485 followed
    // by an optical job waits 10 and then 40 ticks. The next job's operation time already runs
    // during the second pause, and a time-out there cancels the sign-on through the generation.
    pause(wiredLine ? 10 : 5, [this] {
        try {
            LoadNextJob();
            SetupPort();
        } catch (const std::exception &e) {
            // This runs from a timer, so an exception not caught here would escape into the Qt
            // event loop.
            AddLog(QStringLiteral("StartSession hatasi: ") + QString::fromLocal8Bit(e.what()));
            m_cur.letGo();
            closePort();
            m_phase = Phase::Idle;
            SetDurum(QStringLiteral("Hata"), false);
            SignalSessionDone();
            return;
        }
        pause(isRs485OrRs232(m_cur.job.Cikis) ? 60 : 40, [this] { OpenAndSignOn(); });
    });
}

void TfrmKanal::endJobsOfRejectedMeter(const TSayacNokta &rejected)
{
    // The same password would be sent again and meters lock after repeated
    // wrong passwords: the meter's later jobs that send it end as this one
    // did. Its table readouts send no password and are still read.
    std::vector<PSayacNokta> kept;
    std::vector<PSayacNokta> skipped;
    // Empties the queue completely, then puts the kept jobs back in the order they were taken.
    while (PSayacNokta item = m_queue.takeNext()) {
        // Both the id and the serial number must match; a job that shares only one of them is
        // kept.
        const bool sameMeter = item->SayId == rejected.SayId && item->SaySer == rejected.SaySer;
        const bool needsPassword = !Iec::isTableGroup(item->Grup);
        (sameMeter && needsPassword ? skipped : kept).push_back(std::move(item));
    }
    for (PSayacNokta &item : kept)
        m_queue.add(std::move(item));

    for (PSayacNokta &item : skipped) {
        KanalCurrentJob skippedJob = takeCurrentJob(*item, kanalTickMs());
        skippedJob.retryLeft = 0;
        // Same form as appendKomutGrupToSonuc gives the refused job: command, then group, each
        // after a space.
        skippedJob.sonuc = QStringLiteral(" ") + item->Komut + QStringLiteral(" ") + item->Grup;
        AttemptOutcome outcome = evaluateAttempt(skippedJob, false, item->Cikis, item->ComPort, item->Baud);
        AddLog(QStringLiteral("%1/%2 denenmedi: ayni sayacin sifresi reddedildi (%3).")
                   .arg(item->Grup, item->Komut, item->SaySer));
        if (!outcome.reportReadDone || !m_onReadDone)
            continue;
        // Caught for each job, so a handler that throws for one does not keep the others from
        // being reported.
        try {
            m_onReadDone(this, outcome.context, QString(), false, outcome.sonuc);
        } catch (...) {
            AddLog(QStringLiteral("Okuma tamamlama callback hatası: ") + exceptionText(std::current_exception()));
        }
    }
}

void TfrmKanal::SignalSessionDone()
{
    m_operationTimer.stop();
    if (m_sessionDoneSignaled)
        return;
    // Set before the handler runs: a session started inside it clears the flag again, and setting
    // it afterwards would suppress that session's own end signal.
    m_sessionDoneSignaled = true;
    RememberTcpKanalClose(m_kanalAd);
    if (!m_onSessionDone)
        return;
    try {
        m_onSessionDone(this);
    } catch (...) {
        AddLog(QStringLiteral("Oturum tamamlanma callback hatası: ") + exceptionText(std::current_exception()));
    }
}
