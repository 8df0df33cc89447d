// The classic engine's port events: the arrival event, the data triggers and
// the timer triggers, each moving the job one step on.
#include "comm/classic/klasik_engine.h"

#include "comm/classic/klasik_readout.h"
#include "comm/iec_frames.h"
#include "comm/result_words.h"
#include "comm/serial_bcc.h"
#include "util/parity.h"

void KlasikEngine::pcpTriggerAvail(const QByteArray &bytes)
{
    if (!m_jobActive || bytes.isEmpty())
        return;
    m_keptPortUnanswered = false;
    const bool longRead = KlasikReadout::isLongReadGroup(m_job.Grup);
    const qsizetype warnSize = longRead ? 3000000 : 500000;
    const int rearmTicks = longRead ? 500 : 300;

    // The patterns are looked for in what just came, with the bytes before
    // it that could begin one split across arrivals: a readout of megabytes
    // is not searched again from its start at every arrival.
    static const QByteArray kError = QByteArrayLiteral("(ERROR)");
    const qsizetype from = qMax<qsizetype>(0, m_received.sevenBit().size() - (kError.size() - 1));
    // A chunk that would take the text past the cap is not kept.
    if (m_received.text().size() + bytes.size() > Iec::maxReplyBytes()) {
        endReplyTooLong();
        return;
    }
    if (!m_identified)
        m_identWire += bytes; // the bit mode is read from the identification's own bytes
    const QByteArrayView text = m_received.append(bytes, onSocket());
    const qsizetype received = m_received.text().size();
    const QByteArrayView fresh = m_received.sevenBit().sliced(from);
    if (received > warnSize)
        Q_EMIT otoLog(QStringLiteral("[UYARI] Buffer %1KB büyüyor: %2").arg(received / 1024).arg(m_job.Grup));

    // What came before the identification is noise: nothing in it ends or
    // moves on the job.
    if (m_errorArmed && m_identified && fresh.contains(kError)) {
        handleStartDateError();
        return;
    }
    if (isTable() && !m_tableEnded && m_identified) {
        static const QByteArray kEnds[] = {QByteArrayLiteral("!\r\n\x03"), QByteArrayLiteral("!\n\x03"),
                                           QByteArrayLiteral("!\x03")};
        static const QByteArray kSerialEnds[] = {QByteArrayLiteral("!\r\n\x04"), QByteArrayLiteral("!\n\x04"),
                                                 QByteArrayLiteral("!\x04")};
        bool ended = false;
        for (const QByteArray &end : kEnds)
            ended = ended || fresh.contains(end);
        if (!onSocket())
            for (const QByteArray &end : kSerialEnds)
                ended = ended || fresh.contains(end);
        if (ended) {
            // The start marker came in the same chunk: its trigger reports
            // it only after this event, so the start is told here, first.
            if (m_trg.tbReadStart != 0 && text.contains('\x02'))
                tableStarted();
            tableEnded();
            return;
        }
    }
    Q_EMIT memoAppended(QString::fromLatin1(text));
    m_flagTot = true;
    if (m_trg.timeOut != 0)
        port().setTimerTrigger(m_trg.timeOut, rearmTicks);
}

void KlasikEngine::tableStarted()
{
    remove(m_trg.tbReadStart);
    m_flagTot = false;
    log(text(KlasikText::TableReadStarted));
}

void KlasikEngine::tableEnded()
{
    log(text(KlasikText::TableReadEnded));
    m_tableEnded = true;
    m_readoutEnded = true;
    m_flagTot = false;
    m_okumaOk = true;
    remove(m_trg.tbReadEnd);
    remove(m_trg.tbReadEndAlt);
    remove(m_trg.tbReadEndBare);
    remove(m_trg.timeOut);
    port().setTimerTrigger(m_trg.readTbOkTimer, 10);
}

void KlasikEngine::pcpTriggerData(TriggerPort::Handle handle)
{
    if (!m_jobActive || handle == 0)
        return;
    // An ACK, NAK or STX in the noise before the identification moves no
    // step on; the trigger stays armed for the meter's own. A converter's
    // "Attention:" comes instead of an identification.
    if (!m_identified && handle != m_trg.ident7 && handle != m_trg.ident8 && handle != m_trg.meterNotFound)
        return;
    if (handle == m_trg.ident7 || handle == m_trg.ident8) {
        handleIdentification();
    } else if (handle == m_trg.meterNotFound) {
        // "Attention:" from the converter: no meter behind it.
        m_flagTot = false;
        remove(m_trg.meterNotFound);
        m_okumaOk = false;
        appendKomutGrup();
        logPlain(m_okumaSonuc.trimmed());
        endJob();
        removeAll();
        closePort();
        setLights(false);
        endRun();
    } else if (handle == m_trg.tbReadStart) {
        tableStarted();
    } else if (handle == m_trg.tbReadEnd || handle == m_trg.tbReadEndAlt || handle == m_trg.tbReadEndBare) {
        if (!m_tableEnded)
            tableEnded();
    } else if (handle == m_trg.passwordOperand) {
        remove(m_trg.passwordOperand);
        after(18, [this] { send(Iec::passwordFrame(m_job.SayPws.trimmed())); });
    } else if (handle == m_trg.breakMessage || handle == m_trg.breakMessageRaw) {
        log(text(KlasikText::CheckPassword));
        remove(m_trg.breakMessage);
        remove(m_trg.breakMessageRaw);
        handleMeterRefusal(true);
    } else if (handle == m_trg.ppAck) {
        handlePasswordAccepted();
    } else if (handle == m_trg.ypNak) {
        log(text(KlasikText::CommandDenied));
        remove(m_trg.ypNak);
        m_okumaOk = false;
        m_flagTot = false;
        appendKomutGrup();
        logPlain(m_okumaSonuc);
        if (!onSocket())
            dropUnread();
        Q_EMIT controlsEnabled(false);
        // The time-out stays armed and ends the session.
    } else if (handle == m_trg.setMessageAck) {
        logPlain(onSocket() ? QStringLiteral("Ayar işlemi başarılı... OK!") : QStringLiteral("Ayar işlemi başarılı.. OK!"));
        send(Iec::breakFrame());
        m_flagTot = false;
        remove(m_trg.timeOut);
        remove(m_trg.setMessageAck);
        logPlain(m_job.Grup + QStringLiteral(" işlem yapıldı "));
        m_jobOpen = false;
        endJob();
        removeAll();
        closePort();
        setLights(false);
        endRun();
    } else if (handle == m_trg.setMessageStx) {
        log(text(onSocket() ? KlasikText::DataReadStartedSocket : KlasikText::DataReadStartedSerial));
        m_flagTot = false;
        remove(m_trg.setMessageStx);
    } else if (handle == m_trg.messageEtx) {
        remove(m_trg.messageEtx);
        remove(m_trg.eot);
        log(text(KlasikText::DataReadEnding));
        m_flagTot = false;
        m_readoutEnded = true;
        port().setTimerTrigger(m_trg.readYbOkTimer, onSocket() ? 20 : 10);
    } else if (handle == m_trg.eot) {
        logPlain(QStringLiteral("... EOT .."));
        remove(m_trg.eot);
        remove(m_trg.timeOut);
        m_readoutEnded = true;
        port().setTimerTrigger(m_trg.readYbOkTimer, 10);
    }
}

void KlasikEngine::handleIdentification()
{
    // The letter is the identification's own, whatever noise came before it.
    const QByteArray line = Iec::identificationLine(m_received.text());
    if (line.isEmpty())
        return; // noise or a stray "/" line so far: a later line, or the time-out, ends the wait
    remove(m_trg.ident7);
    remove(m_trg.ident8);
    m_identified = true;
    // So is the bit mode on the socket (whichever line end fired, a noise
    // line's among them); the serial port does the 7E1 framing itself.
    m_bit = onSocket() ? Iec::identificationBitMode(m_identWire) : 7;
    m_identWire.clear();
    // `S1` begins after the identification: the block check and the end of
    // the readout look at the meter's data, not at an STX in the noise.
    m_received.dropSevenBitFront(Iec::identificationEnd(m_received.sevenBit()));
    const char z = Iec::baudLetterOf(line);
    const int dataBaud = KlasikReadout::baudOfLetter(z, m_job.Baud);
    const QByteArray mode = isTable() ? m_job.Komut.toLatin1() : QByteArrayLiteral("1");
    const QByteArray ack = QByteArrayLiteral("\x06" "0") + QByteArray(1, z) + mode + QByteArrayLiteral("\r\n");
    if (!onSocket()) {
        after(9, [this, ack, dataBaud] {
            send(ack);
            m_cp1.setBaudRate(dataBaud);
        });
        return;
    }
    if (isTable()) {
        registerJobTriggers();
        after(9 + 12, [this, ack] { send(ack); });
    } else {
        after(9, [this, ack] {
            registerJobTriggers();
            after(5 + 12, [this, ack] { send(ack); });
        });
    }
}

void KlasikEngine::handlePasswordAccepted()
{
    remove(m_trg.ppAck);
    if (m_job.Grup != u"KOMUTSET") {
        after(10, [this] {
            log(text(KlasikText::PasswordOk));
            const bool rse = Iec::isSpecialCommand(m_job.Komut.trimmed());
            if (!rse)
                m_trg.setMessageStx = addData(pattern(QByteArrayLiteral("\x02")));
            m_trg.messageEtx = addData(pattern(rse ? QByteArrayLiteral("\x03") : QByteArrayLiteral("\r\n\x03")));
            if (onSocket())
                m_trg.eot = addData(pattern(QByteArrayLiteral("\x04")));
            m_flagTot = false;
            const auto sendRead = [this, rse] {
                send(rse ? Iec::readFrame(m_job.Komut.trimmed(), QString(), m_job.SayKomut)
                         : Iec::readFrame(m_job.Komut.trimmed(), m_job.TrhKomut, m_job.SayKomut));
                m_received.restartSevenBit();
            };
            if (m_job.Cikis == u"RS485" || onSocket())
                after(5, sendRead);
            else
                sendRead();
        });
        return;
    }
    after(20, [this] {
        log(text(KlasikText::PasswordOkSet));
        m_trg.setMessageAck = addData(pattern(QByteArrayLiteral("\x06")));
        m_flagTot = false;
        send(Iec::writeFrame(m_job.Komut.trimmed(), m_job.SayKomut, m_job.SayPws));
        m_received.restartSevenBit();
    });
}

void KlasikEngine::handleStartDateError()
{
    log(text(KlasikText::StartDateProblem));
    m_errorArmed = false;
    remove(m_trg.messageEtx);
    handleMeterRefusal(false);
}

void KlasikEngine::handleMeterRefusal(bool passwordRefused)
{
    if (passwordRefused)
        m_errorArmed = false;
    m_okumaOk = false;
    m_flagTot = false;
    appendKomutGrup();
    logPlain(m_okumaSonuc);
    dropUnread();
    port().setTimerTrigger(m_trg.readTbNakTimer, 20);
}

void KlasikEngine::pcpTriggerTimer(TriggerPort::Handle handle)
{
    if (!m_jobActive || handle == 0)
        return;
    if (handle == m_trg.timeOut) {
        log(text(KlasikText::ReadoutTimeout));
        // A meter left in programming mode would not answer the next
        // sign-ons until its own time-out.
        if (!isTable() && port().isOpen())
            send(Iec::breakFrame());
        AbortKlasikSession();
    } else if (handle == m_trg.readTbOkTimer) {
        tableDone();
    } else if (handle == m_trg.readYbOkTimer) {
        remove(m_trg.readYbOkTimer);
        remove(m_trg.timeOut);
        if (onSocket())
            after(12, [this] { programmingDone(); });
        else
            programmingDone();
    } else if (handle == m_trg.readTbNakTimer) {
        failureEnd();
    }
}

void KlasikEngine::tableDone()
{
    m_readoutEnded = false;
    m_readoutChecked = true;
    const QString report = SerialBcc::checkReadout(m_received.sevenBit(), m_startedAt);
    logPlain(report);
    remove(m_trg.readTbOkTimer);
    remove(m_trg.timeOut);
    m_flagTot = false;
    if (SerialBcc::failed(report)) {
        m_okumaOk = false;
        m_okumaSonuc = (m_okumaSonuc + QStringLiteral(" [BCC_ERR]")).trimmed();
    } else {
        m_okumaOk = true;
    }
    FinishKlasikJob();
}

void KlasikEngine::programmingDone()
{
    m_readoutEnded = false;
    m_readoutChecked = true;
    const QString report = SerialBcc::checkProfile(m_received.sevenBit(), m_startedAt);
    logPlain(report);
    m_flagTot = false;
    if (SerialBcc::failed(report)) {
        m_okumaOk = false;
        m_okumaSonuc = (m_okumaSonuc + QStringLiteral(" [BCC_ERR]")).trimmed();
    } else {
        m_okumaOk = true;
    }
    send(Iec::breakFrame());
    after(onSocket() ? 20 : 9, [this] { FinishKlasikJob(); });
}

void KlasikEngine::failureEnd()
{
    logPlain(QStringLiteral("Okumayı Tekrarlayınız"));
    remove(m_trg.readTbNakTimer);
    remove(m_trg.timeOut);
    m_flagTot = false;
    m_okumaOk = false;
    send(Iec::breakFrame());
    after(onSocket() ? 20 : 18, [this] {
        endJob();
        removeAll();
        closePort();
        setLights(false);
        endRun();
    });
}

// The line closed after the end of the readout had come, before the short
// wait for its block check was over: the reading is judged now instead of
// lost. A block check that did not come fails as any other and is retried.
void KlasikEngine::completeAfterHangUp()
{
    // The port dropped every trigger with the line, and the hang-up ends the
    // job now: the pause before the block check that may be running out
    // (the socket's 12 ticks) must not end it a second time.
    m_trg = Triggers{};
    ++m_generation;
    m_errorArmed = false;
    if (blockCheckArrived())
        logPlain(QStringLiteral("Hat kapandi; okuma sonu ve BCC gelmisti, okuma tamamlaniyor."));
    if (isTable())
        tableDone();
    else
        programmingDone();
}

bool KlasikEngine::blockCheckArrived() const
{
    const QByteArrayView s1 = m_received.sevenBit();
    const qsizetype etx = s1.indexOf('\x03');
    return etx >= 0 && etx + 1 < s1.size();
}

// Every arrival re-arms the time-out, so an endless sender would be buffered
// without bound: the job ends at the cap and the run goes on.
void KlasikEngine::endReplyTooLong()
{
    m_okumaOk = false;
    m_flagTot = false;
    m_okumaSonuc += ResultWords::kYanitCokUzun;
    logPlain(Iec::replyTooLongLogText(m_job.Grup, m_job.Komut));
    if (!isTable())
        send(Iec::breakFrame());
    removeAll();
    closePort();
    FinishKlasikJob();
}
