// The four sequences of the exchange: sign-on, table read, programming-mode
// read and command write.
#include "comm/iec_exchange.h"

#include "comm/iec_frames.h"
#include "comm/result_words.h"

namespace {
// The prompt SOH "P0" STX "()" ETX has the check character 50^30^02^28^29^03 = 60 (hex), which
// leaves out the SOH. Waiting for ETX and this character together, not for ETX alone, keeps the
// check character from being taken for the one-byte password reply that is read next.
const QByteArray kPasswordPromptEnd = QByteArray(1, Iec::ETX) + QByteArray(1, Iec::kPasswordPromptBcc);
const QString kVariomod = QStringLiteral("VARIOMOD XC METER");

QString jobName(const IecJobTexts &job)
{
    return job.Grup + u'/' + job.Komut;
}
} // namespace

// Signs on and then runs the one sequence the job's group calls for. Nothing is returned: the
// outcome is in m_okumaOK, the result words and m_buf.
void IecExchange::run()
{
    // SignOn() can succeed and the exchange still end during its closing pause, so ended() is
    // asked again before anything more is sent.
    if (!SignOn() || ended())
        return;
    if (Iec::isTableGroup(m_job.Grup))
        ReadTable();
    else if (m_job.Grup == u"KOMUTSET")
        WriteCommand();
    else
        ReadProgrammingMode();
    // Looks through all the text gathered, because the message can also come after a valid
    // identification, inside a reply. It overrides a success: m_okumaOK goes back to false even if
    // the readout was complete. The search text is in capitals, hence the toUpper().
    if (QString::fromLatin1(m_buf).toUpper().contains(kVariomod)) {
        m_okumaOK = false;
        appendTrimmedWord(ResultWords::kVariomodUnavailable);
        log(QStringLiteral("Variomod XC meter mesaji algilandi; TCP oturumu yenilenecek."));
        closeLink();
    }
}

// Returns true only once a whole identification line has come; m_baudLetter is then set for the
// acknowledgement that opens each of the other sequences. Failures leave a result word, except
// when the exchange has ended: then it returns without one, a rule the other sequences follow too.
bool IecExchange::SignOn()
{
    try {
        // Sent with a fixed 8: the bit mode is judged from the meter's identification, which this
        // request has yet to bring.
        sendFrame(Iec::signOnRequest(m_job.SaySer), 8);
        log(QStringLiteral("Sign-on gonderildi"));
        const auto line = readIdent(m_timing.readTimeoutMs);
        if (!line) {
            // A read without a result means a timeout or an ended exchange; only the timeout earns
            // a log line and a word.
            if (ended())
                return false;
            log(QStringLiteral("Ident yaniti gelmedi (timeout %1ms)").arg(m_timing.readTimeoutMs));
            appendWord(ResultWords::kIdentTimeout);
            return false;
        }
        // Kept before it is judged, so a rejected answer stays in the raw text as well.
        m_buf += *line;
        const QString text = QString::fromLatin1(*line);
        // Tested before the identification, so a line that carries this message fails even if it
        // would also pass as an identification.
        if (text.toUpper().contains(kVariomod)) {
            appendTrimmedWord(ResultWords::kVariomodUnavailable);
            log(QStringLiteral("Variomod XC meter yaniti alindi; bu IP/port icin okuma yeniden denenecek."));
            return false;
        }
        log(QStringLiteral("Ident [BitMode=%1]").arg(m_bitMode));
        // Taken from the raw bytes, with any noise before the "/" cut off. From "x/ABC5..." it
        // gives "/ABC5...", whose fifth character "5" becomes the baud letter.
        const QByteArray ident = Iec::identificationLine(m_lastRaw);
        if (!ident.isEmpty()) {
            m_baudLetter = Iec::baudLetterOf(ident);
            pause(150);
            return true;
        }
        // Reached only without a valid identification, so this word inside a good line does no
        // harm.
        if (text.contains(u"Attention")) {
            log(QStringLiteral("Sayac bulunamadi (Attention)"));
            appendWord(ResultWords::kSayacBulunamadi);
            return false;
        }
        log(QStringLiteral("Gecersiz ident yaniti"));
        appendWord(ResultWords::kGecersizIdent);
        return false;
    } catch (const IecLinkError &e) {
        if (ended())
            return false;
        appendWord(ResultWords::kSignOnErr + e.message());
        log(QStringLiteral("Sign-on hatasi: ") + e.message());
        return false;
    }
}

// Acknowledges the identification and reads one table block. An ETX must be followed by a matching
// check character; an EOT ends the table without one. m_okumaOK becomes true on these two paths
// only.
bool IecExchange::ReadTable()
{
    try {
        pause(200);
        // The mode is the first character of the command: baud letter "5" and command "6" give ACK
        // "056" CR LF.
        sendFrame(Iec::optionSelect(m_baudLetter, Iec::modeCharacterOf(m_job.Grup, m_job.Komut)), m_bitMode);
        log(QStringLiteral("Tablo ACK gonderildi"));
        char which = 0;
        const auto data = readUntilEither(Iec::ETX, Iec::EOT, m_timing.readTimeoutMs, which);
        if (!data) {
            if (ended())
                return false;
            log(QStringLiteral("Tablo verisi gelmedi (timeout)"));
            appendWord(ResultWords::kTableTimeout);
            return false;
        }
        m_buf += *data;
        if (which == Iec::EOT) {
            m_okumaOK = true;
            // Keeps the word from appearing twice in the result.
            if (!m_sonuc.contains(u"[EOT_END]"))
                appendTrimmedWord(ResultWords::kEotEnd);
            log(QStringLiteral("Tablo okuma tamamlandi (EOT bitis kabul edildi) - ") + jobName(m_job));
            return true;
        }
        // Copied before the next read, since the block check below needs the readout and not
        // whatever that read leaves in m_lastRaw.
        const QByteArray readout = m_lastRaw;
        const auto bcc = readOneByte(scaled(1000));
        if (!bcc) {
            if (ended())
                return false;
            bccMissing();
            return false;
        }
        m_buf += *bcc;
        // The check expects its character right after the ETX, so the byte is joined to the
        // readout first. For STX "A" ETX it must be 41^03 = 42 (hex), the letter "B".
        const QString check = Iec::CheckReadoutBcc(readout + static_cast<char>(m_lastRawByte));
        log(check);
        // A readout that fails its check stays in m_buf, but m_okumaOK is not set and the link is
        // closed.
        if (Iec::bccCheckFailed(check)) {
            appendWord(ResultWords::kBccErr);
            closeLink();
            return false;
        }
        m_okumaOK = true;
        log(QStringLiteral("Tablo okuma tamamlandi - ") + jobName(m_job));
        return true;
    } catch (const IecLinkError &e) {
        if (ended())
            return false;
        appendWord(ResultWords::kTableReadErr + e.message());
        log(QStringLiteral("Tablo okuma hatasi: ") + e.message());
        return false;
    }
}

// Acknowledges with programming mode, waits for the password prompt, sends the password, then the
// read command, and takes one data block. Each step starts only when the one before it was
// answered, as the meter speaks in turn.
bool IecExchange::ReadProgrammingMode()
{
    try {
        pause(200);
        sendFrame(Iec::optionSelect(m_baudLetter, '1'), m_bitMode);
        log(QStringLiteral("Profil ACK gonderildi, sifre istegi bekleniyor..."));
        const auto prompt = readUntilSequence(kPasswordPromptEnd, m_timing.readTimeoutMs);
        if (!prompt) {
            if (ended())
                return false;
            log(QStringLiteral("Sifre istegi gelmedi (timeout)"));
            appendWord(ResultWords::kPwsPromptTimeout);
            return false;
        }
        m_buf += *prompt;
        log(QStringLiteral("Sifre istegi alindi"));
        pause(300);
        sendFrame(Iec::passwordFrame(m_job.SayPws), m_bitMode);
        log(QStringLiteral("Sifre gonderildi"));

        const auto reply = readOneByte(m_timing.readTimeoutMs);
        if (!reply) {
            if (ended())
                return false;
            log(QStringLiteral("Sifre yaniti gelmedi (timeout)"));
            appendWord(ResultWords::kPwsAckTimeout);
            return false;
        }
        // A block instead of ACK or NAK refuses the password. Its rest is read only to keep it in
        // m_buf: the result is the same if the block or its check character never comes.
        if (*reply == Iec::SOH) {
            if (const auto block = readUntilByte(Iec::ETX, scaled(5000))) {
                m_buf += Iec::SOH;
                m_buf += *block;
                if (const auto bcc = readOneByte(scaled(2000)))
                    m_buf += *bcc;
            }
            if (ended())
                return false;
            log(QStringLiteral("Sifre sonrasi SOH blogu alindi — sifre kabul edilmedi"));
            appendWord(ResultWords::kSifreSOHBlok);
            return false;
        }
        if (*reply == Iec::NAK) {
            log(QStringLiteral("Sifre hatali (NAK) — sifrenizi kontrol ediniz"));
            appendWord(ResultWords::kSifreNAK);
            return false;
        }
        if (*reply == Iec::ACK) {
            m_buf += Iec::ACK;
            log(QStringLiteral("Sifre basarili (ACK)"));
        } else {
            // One stray byte before the ACK is tolerated: 7F 06 (hex) passes, 7F 7F does not. A
            // SOH or NAK in second place is also refused. The stray byte is logged but not added
            // to m_buf.
            log(QStringLiteral("Beklenmeyen sifre yaniti: #%1 — 1 bayt daha okunuyor").arg(int(*reply)));
            const auto second = readOneByte(m_timing.readTimeoutMs);
            if (!second) {
                if (ended())
                    return false;
                log(QStringLiteral("Sifre yaniti alinamadi"));
                appendWord(ResultWords::kSifreUnexpected);
                return false;
            }
            if (*second != Iec::ACK) {
                log(QStringLiteral("Sifre hatasi: %1").arg(int(*second)));
                appendWord(ResultWords::kSifreUnexpected);
                return false;
            }
            m_buf += Iec::ACK;
            log(QStringLiteral("Sifre basarili (ACK — ikinci bayt)"));
        }

        pause(200);
        sendFrame(Iec::readFrame(m_job.Komut, m_job.TrhKomut, m_job.SayKomut), m_bitMode);
        // CheckLpReadoutBcc starts at the first STX it finds, so bytes left from before would move
        // its start and spoil the check.
        m_dataBuf.clear();
        log(QStringLiteral("Okuma komutu gonderildi"));
        char which = 0;
        const auto data = readUntilEither(Iec::ETX, Iec::EOT, m_timing.readTimeoutMs, which);
        if (!data) {
            if (ended())
                return false;
            log(QStringLiteral("Profil verisi gelmedi (timeout)"));
            appendWord(ResultWords::kDataTimeoutWord);
            // The password has been accepted by now, so from here on a return without a link error
            // or an ended exchange sends the break frame first.
            sendBreakIgnoringErrors();
            return false;
        }
        m_dataBuf += m_lastRaw;
        m_buf += *data;
        // An EOT has no check character after it, so the data is accepted unchecked.
        if (which == Iec::EOT) {
            m_okumaOK = true;
            if (!m_sonuc.contains(u"[EOT_END]"))
                appendTrimmedWord(ResultWords::kEotEnd);
            log(QStringLiteral("Profil okuma tamamlandi (EOT bitis kabul edildi) - ") + jobName(m_job));
            sendBreakIgnoringErrors();
            pause(333);
            return true;
        }
        // Tested before the check character is read: a refused command ends with its own word and
        // is not reported as a block check fault.
        if (m_dataBuf.contains("(ERROR)")) {
            log(QStringLiteral("Komut hatasi: sayac (ERROR) yaniti gonderdi — tarih araligini kontrol edin"));
            appendWord(ResultWords::kKomutERROR);
            sendBreakIgnoringErrors();
            pause(333);
            return false;
        }
        // Success, a failed check and a missing check character share the break and the pause
        // below; ok carries the result past them.
        bool ok = false;
        if (const auto bcc = readOneByte(scaled(1000))) {
            m_dataBuf += static_cast<char>(m_lastRawByte);
            m_buf += *bcc;
            const QString check = Iec::CheckLpReadoutBcc(m_dataBuf);
            log(check);
            if (Iec::bccCheckFailed(check)) {
                appendWord(ResultWords::kBccErr);
                closeLink();
            } else {
                ok = true;
                m_okumaOK = true;
                log(QStringLiteral("Profil okuma tamamlandi - ") + jobName(m_job));
            }
        } else {
            if (ended())
                return false;
            bccMissing();
        }
        sendBreakIgnoringErrors();
        pause(333);
        return ok;
    } catch (const IecLinkError &e) {
        if (ended())
            return false;
        appendWord(ResultWords::kProfileReadErr + e.message());
        log(QStringLiteral("Profil okuma hatasi: ") + e.message());
        return false;
    }
}

// Sends one command to the meter behind the same prompt and password steps as
// ReadProgrammingMode(), but more strictly: the first byte of the password reply must be ACK, with
// no second chance. Only an ACK to the write frame itself sets m_okumaOK.
bool IecExchange::WriteCommand()
{
    try {
        pause(200);
        sendFrame(Iec::optionSelect(m_baudLetter, '1'), m_bitMode);
        log(QStringLiteral("Komut-set ACK gonderildi"));
        const auto prompt = readUntilSequence(kPasswordPromptEnd, m_timing.readTimeoutMs);
        if (!prompt) {
            if (!ended())
                appendWord(ResultWords::kPwsPromptTimeout);
            return false;
        }
        m_buf += *prompt;
        pause(300);
        sendFrame(Iec::passwordFrame(m_job.SayPws), m_bitMode);
        log(QStringLiteral("Sifre gonderildi (komut-set)"));
        const auto reply = readOneByte(m_timing.readTimeoutMs);
        if (!reply) {
            if (!ended())
                appendWord(ResultWords::kPwsAckTimeout);
            return false;
        }
        if (*reply != Iec::ACK) {
            log(QStringLiteral("Sifre hatasi: ACK bekleniyordu, gelen: #%1").arg(int(*reply)));
            appendWord(ResultWords::kSifreHata);
            return false;
        }
        log(QStringLiteral("Sifre basarili (ACK)"));
        pause(333);
        // The password goes out a second time here, as an operand of the write frame; for "_RSE"
        // the frame leaves it out.
        sendFrame(Iec::writeFrame(m_job.Komut, m_job.SayKomut, m_job.SayPws), m_bitMode);
        log(QStringLiteral("Yazma komutu gonderildi"));
        const auto answer = readOneByte(m_timing.readTimeoutMs);
        if (!answer) {
            if (!ended())
                appendWord(ResultWords::kWriteAckTimeout);
            return false;
        }
        // Any byte but ACK counts as a refusal, not just NAK.
        if (*answer != Iec::ACK) {
            log(QStringLiteral("Ayar basarisiz: ACK beklendi, gelen #%1").arg(int(*answer)));
            appendWord(ResultWords::kWriteNAK);
            return false;
        }
        m_okumaOK = true;
        log(QStringLiteral("Ayar basarili (ACK)"));
        sendBreakIgnoringErrors();
        pause(333);
        return true;
    } catch (const IecLinkError &e) {
        // When the exchange was ended, a link error is taken as its result and not reported as a
        // fault.
        if (ended())
            return false;
        appendWord(ResultWords::kKomutSetErr + e.message());
        log(QStringLiteral("Komut-set hatasi: ") + e.message());
        return false;
    }
}
