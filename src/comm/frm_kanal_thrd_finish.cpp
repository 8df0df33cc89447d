// Completion of one job of the TCP-only channel and the step to the next.
#include "comm/frm_kanal_thrd.h"

#include "comm/kanal_log.h"
#include "comm/result_words.h"
#include "util/log_lines.h"

#include <exception>

void TfrmKanalThrd::FinishJob()
{
    // m_inPSon bars re-entry: a callback below that leads back here returns at once. With no
    // current job there is nothing to finish, so a late timer or a second call does no harm.
    if (m_inPSon || !m_hasCurrent)
        return;
    m_operationTimeoutTimer.stop();
    m_inPSon = true;
    m_hasCurrent = false;
    const TSayacNokta &job = m_current.job;

    // At log level 0 nothing goes to the memo; level 1 passes 4000 as the text limit, level 2 and
    // above 700000. The header gives the full size of m_s, whatever the limit.
    if (!m_s.isEmpty() && kanalLogLevel() > 0) {
        const qsizetype limit = kanalLogLevel() >= 2 ? 700000 : 4000;
        const QString header = QStringLiteral("-* %1 / %2 [%3] (%4 bayt) *-\r\n")
                                   .arg(job.Grup, job.Komut, nowLogTimeText())
                                   .arg(m_s.size());
        const QString separator = m_panel.memo().isEmpty() ? QString() : QStringLiteral("\r\n");
        m_panel.appendMemo(separator + header + TruncateLogText(m_s, limit));
    }

    AttemptOutcome outcome = evaluateAttempt(m_current, m_readoutComplete, QStringLiteral("TCPIP"), 0, 0);
    if (outcome.acceptedUnverified)
        AddLog(QStringLiteral("[TCP] Ucuncu denemede BCC dogrulanamadi; yanit yapisal olarak tam, kaydedilecek."));
    if (outcome.storageLimited)
        AddLog(QStringLiteral("BCC hatasi: ham veri zorunlu kaydediliyor, Excel/VT atlandı."));

    // The receiver gets m_s before it is cleared below. An exception from it is only logged, so
    // the retry and the step to the next job still happen.
    if (outcome.reportReadDone && m_onReadDone) {
        try {
            m_onReadDone(this, outcome.context, m_s, outcome.okumaOK, outcome.sonuc);
        } catch (const std::exception &e) {
            AddLog(QStringLiteral("[TCP] Okuma tamamlama callback hatası: ") + QString::fromLocal8Bit(e.what()));
        }
    }

    if (outcome.retryWanted) {
        AddLog(retryQueuedLogText(job.Grup, job.Komut, m_current.retryAttempt + 1,
                                  m_current.retryAttempt + m_current.retryLeft));
        // The retry must be queued before QueueCount is tested below; otherwise a last job that
        // wants another attempt would end the session.
        m_queue.setRetryNext(std::move(outcome.retryJob));
    }

    m_s.clear();
    m_readoutComplete = false;
    const bool success = outcome.okumaOK;
    const int delayMs = outcome.sonuc.toUpper().contains(u"VARIOMOD") ? 5000 : 3000;
    m_current.sonuc.clear();
    m_current.letGo(); // a further attempt holds the run on its own
    // Released before endSession, so a job begun from the session callback can be finished by a
    // later call.
    m_inPSon = false;

    if (QueueCount() == 0) {
        endSession();
        return;
    }
    SetDurum(QStringLiteral("Bekliyor"), true);
    // After a success the next job starts in 1000 ms. After a failure the wait is 3000 ms, or 5000
    // ms when the result words contain VARIOMOD; scaled() then adjusts the value for the timer,
    // while the log line shows the unscaled seconds.
    int interval = 1000;
    if (!success) {
        interval = delayMs;
        AddLog(QStringLiteral("[TCP] Baglanti/okuma hatasi; yeniden baglanmadan once %1 sn bekleniyor.")
                   .arg(delayMs / 1000));
    }
    m_nextReadTimer.start(scaled(interval));
}

void TfrmKanalThrd::endSession()
{
    setTcpDurum(QStringLiteral("TCP: -"));
    setSayacAd(QString());
    SetDurum(QStringLiteral("Bosta"), false);
    RememberTcpKanalClose(m_kanalAd);
    if (!m_onSessionDone)
        return;
    try {
        m_onSessionDone(this);
    } catch (const std::exception &e) {
        AddLog(QStringLiteral("[TCP] Oturum tamamlanma callback hatası: ") + QString::fromLocal8Bit(e.what()));
    }
}

void TfrmKanalThrd::OnNextReadTimer()
{
    // Stopped first so that a repeating timer can't fire again while the job it starts is running.
    m_nextReadTimer.stop();
    if (QueueCount() == 0)
        return;
    try {
        LoadNextJob();
        StartTCPThread();
    } catch (const std::exception &e) {
        failSession(QStringLiteral("[TCP] Sonraki okuma baslatilamadi: ") + QString::fromLocal8Bit(e.what()),
                    QStringLiteral("Bosta"));
    }
}

// A job that could not be started ends the session: the job just taken goes
// with it, so its total-time timer must not end it (and report it) again.
void TfrmKanalThrd::failSession(const QString &logLine, const QString &durum)
{
    m_operationTimeoutTimer.stop();
    m_hasCurrent = false;
    m_current.letGo();
    AddLog(logLine);
    // The remaining jobs are dropped rather than tried, since the session ends here.
    ClearQueue();
    SetDurum(durum, false);
    if (m_onSessionDone)
        m_onSessionDone(this);
}
