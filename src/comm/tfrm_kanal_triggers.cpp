// The port events of the serial reading channel: arrival, data triggers and
// timer triggers, each moving the exchange one step on.
#include "comm/tfrm_kanal.h"

#include "comm/iec_frames.h"
#include "comm/result_words.h"
#include "comm/serial_bcc.h"

#include <QLocale>

#include <array>
#include <exception>

namespace {

constexpr qsizetype kLongReadWarnChars = 3000000;
constexpr qsizetype kReadWarnChars = 100000;

// Baud letters "0".."9"; any other letter means 300.
int baudOfLetter(char letter)
{
    static constexpr std::array<int, 10> kRates = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    if (letter < '0' || letter > '9')
        return 300;
    return kRates.at(size_t(letter - '0'));
}

QString failureText()
{
    try {
        throw;
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

} // namespace

void TfrmKanal::PortOpened()
{
    AddLog(text(SerialKanalText::PortOpened));
    m_cur.okumaOK = false;
}

void TfrmKanal::PortClosed()
{
    setLights(false);
    AddLog(text(SerialKanalText::PortClosed));
    // The device went away under a running attempt (a probe pulled out, a
    // line that hung up): its triggers went with it, so the attempt ends here
    // instead of waiting for the total time.
    if (!m_closingPort && m_phase == Phase::Attempt && !m_inPSon) {
        if (m_readoutEndSeen && blockCheckArrived()) {
            // The end and the block check had come before the line hung up:
            // the readout is complete and is checked now instead of lost.
            AddLog(QStringLiteral("Hat kapandi; okuma sonu ve BCC gelmisti, okuma tamamlaniyor."));
            checkReadout(isTableJob());
            return;
        }
        const QString reason = m_link.lastError().isEmpty()
            ? QStringLiteral("%1 closed during the reading").arg(m_link.describe())
            : m_link.lastError();
        failConnection(reason);
    }
}

void TfrmKanal::PortTriggerAvail(const QByteArray &bytes)
{
    if (m_phase != Phase::Attempt)
        return;   // bytes between attempts belong to no job
    m_lineLights.noteReceive();
    m_s += bytes;
    if (m_s.size() > Iec::maxReplyBytes()) {
        endReplyTooLong();
        return;
    }
    if (m_s.size() > (isLongReadJob() ? kLongReadWarnChars : kReadWarnChars))
        AddLog(QStringLiteral("[UYARI] S buffer %1KB büyüyor").arg(m_s.size() / 1024));
    // The end markers are looked for in what just came (with the three bytes
    // before it, for a marker split across arrivals), not in the whole step
    // again: a long readout would otherwise be rescanned on every arrival.
    const qsizetype from = std::max<qsizetype>(0, m_s1.size() - 3);
    m_s1 += bytes;
    const auto endMarkerCame = [this, from](char end) {
        const QByteArrayView tail = QByteArrayView(m_s1).sliced(from);
        return tail.contains(QByteArray("!\r\n") + end) || tail.contains(QByteArray("!\n") + end)
            || tail.contains(QByteArray("!") + end);
    };

    if (isTableJob() && m_identified) {
        if (endMarkerCame('\x04')) {
            const bool complete = m_s1.contains('\x02') && m_s1.contains('!') && m_s1.contains('(') && m_s1.contains(')');
            if (complete) {
                m_cur.okumaOK = true;
                m_cur.bccHata = false;
                m_cur.sonuc = (m_cur.sonuc + ResultWords::kEotEnd).trimmed();
                AddLog(QStringLiteral("Tablo EOT sonlandirmasi yapisal olarak tam; BCC aranmadan kabul edildi."));
            } else {
                m_cur.okumaOK = false;
                m_cur.sonuc = (m_cur.sonuc + ResultWords::kEotInvalid).trimmed();
            }
            removeTableEndTriggers();
            RemoveTimeoutTrigger();
            FinishJob();
            return;
        }
        if (endMarkerCame('\x03')) {
            m_cur.okumaOK = true;
            m_readoutEndSeen = true;
            removeTableEndTriggers();
            RemoveTimeoutTrigger();
            SetTimerTrigger(m_trg.readTbOkTimer, 10);
            return;
        }
    }
    SetTimerTrigger(m_trg.flagTimeOut, isLongReadJob() ? 500 : 300);
}

void TfrmKanal::PortTriggerData(TriggerPort::Handle handle)
{
    if (m_phase != Phase::Attempt || handle == 0)
        return;
    // What came before the identification is noise: an ACK, NAK or STX in
    // it moves no step on. The trigger stays armed for the meter's own.
    if (!m_identified && handle != m_trg.flagIdent7bit)
        return;
    try {
        if (handle == m_trg.flagIdent7bit) {
            handleIdentification();
        } else if (handle == m_trg.tbReadStart) {
            AddLog(text(SerialKanalText::TableReadStarted));
            m_link.removeTrigger(handle);
        } else if (handle == m_trg.tbReadEnd || handle == m_trg.tbReadEndAlt || handle == m_trg.tbReadEndBare) {
            m_cur.okumaOK = true;
            m_readoutEndSeen = true;
            AddLog(text(SerialKanalText::TableReadEnded));
            removeTableEndTriggers();
            RemoveTimeoutTrigger();
            SetTimerTrigger(m_trg.readTbOkTimer, 10);
        } else if (handle == m_trg.passwordOperand) {
            m_link.removeTrigger(handle);
            pause(18, [this] {
                // The frame carries the password; it is never logged.
                m_passwordSent = true;
                send(Iec::passwordFrame(m_cur.job.SayPws));
            });
        } else if (handle == m_trg.ypErrorMessage) {
            handleMeterRefusal(SerialKanalText::StartDateProblem, false);
            m_link.removeTrigger(handle);
            RemoveTrigger(m_trg.ypMessageEtx);
        } else if (handle == m_trg.breakMessage || handle == m_trg.breakMessageRaw) {
            handleMeterRefusal(SerialKanalText::CheckPassword, true);
            m_link.removeTrigger(handle);
        } else if (handle == m_trg.ppAck) {
            m_link.removeTrigger(handle);
            m_passwordAccepted = true;
            handlePasswordAccepted();
        } else if (handle == m_trg.ypNak) {
            AddLog(text(SerialKanalText::CommandDenied));
            m_cur.okumaOK = false;
            appendKomutGrupToSonuc();
            m_link.removeTrigger(handle);
        } else if (handle == m_trg.setMessageAck) {
            AddLog(text(SerialKanalText::SettingOk));
            send(Iec::breakFrame());
            RemoveTimeoutTrigger();
            m_link.removeTrigger(handle);
            // A write that took ends the session without a completion.
            m_operationTimer.stop();
            ++m_generation;
            m_phase = Phase::Idle;
            closePort();
            SignalSessionDone();
        } else if (handle == m_trg.ypSetMessageStx) {
            AddLog(text(SerialKanalText::ProfileReadStarted));
            m_link.removeTrigger(handle);
        } else if (handle == m_trg.ypMessageEtx) {
            AddLog(text(SerialKanalText::ProfileReadEnding));
            m_readoutEndSeen = true;
            m_link.removeTrigger(handle);
            SetTimerTrigger(m_trg.readYbOkTimer, 10);
        }
    } catch (...) {
        AddLog(QStringLiteral("TriggerData güvenli yakalama: ") + failureText());
    }
}

void TfrmKanal::handleIdentification()
{
    m_bit = 7;
    const QByteArray line = Iec::identificationLine(m_s);
    if (line.isEmpty())
        return;   // only an echo of the request or noise so far
    m_link.removeTrigger(m_trg.flagIdent7bit);
    m_identified = true;
    // The step's text begins after the identification: the block check and
    // the completeness of the readout look at the meter's data, never at an
    // STX or ETX in the noise of the waking line before it.
    m_s1.remove(0, std::max<qsizetype>(0, Iec::identificationEnd(m_s1)));
    const char letter = Iec::baudLetterOf(line);
    const QString &komut = m_cur.job.Komut;
    QByteArray mode = "1";
    if (isTableJob() && !komut.isEmpty())
        mode = komut.toLatin1();
    pause(9, [this, letter, mode] {
        send(QByteArray("\x06" "0") + letter + mode + "\r\n");
        // The port follows the meter's letter, not the job's rate.
        m_link.setBaudRate(baudOfLetter(letter));
    });
}

void TfrmKanal::handlePasswordAccepted()
{
    const bool write = m_cur.job.Grup == u"KOMUTSET";
    pause(write ? 20 : 10, [this, write] {
        const TSayacNokta &j = m_cur.job;
        const bool special = Iec::isSpecialCommand(j.Komut);
        if (write) {
            AddLog(text(SerialKanalText::PasswordOkSet));
            m_trg.setMessageAck = m_link.addDataTrigger(QByteArrayLiteral("\x06"));
            send(Iec::writeFrame(j.Komut, j.SayKomut, j.SayPws));
            m_s1.clear();
            return;
        }
        AddLog(text(SerialKanalText::PasswordOk));
        if (!special) {
            m_trg.ypSetMessageStx = m_link.addDataTrigger(QByteArrayLiteral("\x02"));
            m_trg.ypMessageEtx = m_link.addDataTrigger(QByteArrayLiteral("\r\n\x03"));
        } else {
            m_trg.ypMessageEtx = m_link.addDataTrigger(QByteArrayLiteral("\x03"));
        }
        const auto sendRead = [this] {
            const TSayacNokta &job = m_cur.job;
            send(Iec::readFrame(job.Komut, job.TrhKomut, job.SayKomut));
            m_s1.clear();
        };
        if (j.Cikis == u"RS485")
            pause(5, sendRead);
        else
            sendRead();
    });
}

void TfrmKanal::handleMeterRefusal(SerialKanalText message, bool isBreak)
{
    AddLog(text(message));
    m_cur.okumaOK = false;
    appendKomutGrupToSonuc();
    m_noRetry = true;
    if (isBreak && m_passwordSent && !m_passwordAccepted)
        m_passwordRejected = true;
    SetTimerTrigger(m_trg.readTbNakTimer, 20);
}

void TfrmKanal::PortTriggerTimer(TriggerPort::Handle handle)
{
    if (m_phase != Phase::Attempt || handle == 0)
        return;
    try {
        if (handle == m_trg.flagTimeOut) {
            m_cur.okumaOK = false;
            m_cur.sonuc = ResultWords::kDataTimeout + m_cur.job.Grup + QStringLiteral("/") + m_cur.job.Komut;
            AddLog(text(SerialKanalText::ReadoutTimeout)
                   + QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
            m_link.removeTrigger(handle);
            // A meter left in programming mode would not answer the next
            // sign-ons until its own time-out.
            if (!isTableJob())
                send(Iec::breakFrame());
            closePort();
            setLights(false);
            SetDurum(QStringLiteral("Bosta"), false);
            setSayacAd(QString());
            FinishJob();
        } else if (handle == m_trg.readTbOkTimer || handle == m_trg.readYbOkTimer) {
            checkReadout(handle == m_trg.readTbOkTimer);
        } else if (handle == m_trg.readTbNakTimer) {
            AddLog(text(SerialKanalText::RetryReading));
            m_cur.okumaOK = false;
            m_link.removeTrigger(handle);
            RemoveTimeoutTrigger();
            send(Iec::breakFrame());
            pause(18, [this] {
                closePort();
                FinishJob();
            });
        }
    } catch (...) {
        AddLog(QStringLiteral("TriggerTimer güvenli yakalama: ") + failureText());
    }
}

void TfrmKanal::checkReadout(bool table)
{
    const QString check = table ? SerialBcc::checkReadout(m_s1, m_portSetUpAt)
                                : SerialBcc::checkProfile(m_s1, m_portSetUpAt);
    AddLog(check);
    m_cur.bccHata = SerialBcc::failed(check);
    m_cur.okumaOK = !m_cur.bccHata;
    if (m_cur.bccHata) {
        m_cur.sonuc += ResultWords::kBccErr;
        AddLog(table ? QStringLiteral("BCC hatası: veri parse edilmeyecek, ham veri kaydedilecek.")
                     : QStringLiteral("LP BCC hatası: veri parse edilmeyecek, ham veri kaydedilecek."));
    }
    RemoveTrigger(table ? m_trg.readTbOkTimer : m_trg.readYbOkTimer);
    RemoveTimeoutTrigger();
    if (table) {
        FinishJob();
    } else {
        send(Iec::breakFrame());
        pause(9, [this] { FinishJob(); });
    }
}

bool TfrmKanal::blockCheckArrived() const
{
    const qsizetype etx = m_s1.indexOf('\x03');
    return etx >= 0 && etx + 1 < m_s1.size();
}

void TfrmKanal::endReplyTooLong()
{
    // Each arrival restarts the data time-out, so an endless sender would be
    // buffered without bound; the job's total time still applies below this.
    m_cur.okumaOK = false;
    m_cur.sonuc += ResultWords::kYanitCokUzun;
    AddLog(Iec::replyTooLongLogText(m_cur.job.Grup, m_cur.job.Komut));
    RemoveTimeoutTrigger();
    if (!isTableJob())
        send(Iec::breakFrame());
    closePort();
    FinishJob();
}

void TfrmKanal::RemoveTrigger(TriggerPort::Handle &handle)
{
    if (handle == 0)
        return;
    m_link.removeTrigger(handle);
    handle = 0;
}

void TfrmKanal::removeTableEndTriggers()
{
    RemoveTrigger(m_trg.tbReadEnd);
    RemoveTrigger(m_trg.tbReadEndAlt);
    RemoveTrigger(m_trg.tbReadEndBare);
}

void TfrmKanal::SetTimerTrigger(TriggerPort::Handle handle, int ticks)
{
    m_link.setTimerTrigger(handle, ticks);
}

void TfrmKanal::appendKomutGrupToSonuc()
{
    m_cur.sonuc += QStringLiteral(" ") + m_cur.job.Komut + QStringLiteral(" ") + m_cur.job.Grup;
}
