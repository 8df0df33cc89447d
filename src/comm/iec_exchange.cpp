#include "comm/iec_exchange.h"

#include "comm/iec_frames.h"
#include "comm/result_words.h"
#include "util/iec_identification.h"
#include "util/parity.h"

#include <cmath>

namespace {
// Terminators are searched on the 7-bit value of each byte.
qsizetype indexOf7(const QByteArray &data, char byte, qsizetype from)
{
    const auto want = static_cast<std::uint8_t>(byte & 0x7F);
    for (qsizetype i = std::max<qsizetype>(0, from); i < data.size(); ++i) {
        if ((static_cast<std::uint8_t>(data.at(i)) & 0x7Fu) == want)
            return i;
    }
    return -1;
}

qsizetype indexOfSeq7(const QByteArray &data, const QByteArray &seq, qsizetype from)
{
    if (seq.isEmpty())
        return -1;
    for (qsizetype i = indexOf7(data, seq.at(0), from); i >= 0; i = indexOf7(data, seq.at(0), i + 1)) {
        if (i + seq.size() > data.size())
            return -1;
        bool match = true;
        for (qsizetype k = 1; k < seq.size() && match; ++k)
            match = (static_cast<std::uint8_t>(data.at(i + k)) & 0x7Fu)
                    == (static_cast<std::uint8_t>(seq.at(k)) & 0x7Fu);
        if (match)
            return i + seq.size() - 1;
    }
    return -1;
}
} // namespace

IecExchange::IecExchange(IecByteLink &link, IecJobTexts job, IecExchangeTiming timing, LogFn log)
    : m_link(link)
    , m_job(std::move(job))
    , m_timing(timing)
    , m_log(std::move(log))
{
}

void IecExchange::log(const QString &msg) const
{
    if (m_log && !stopped())
        m_log(msg);
}

int IecExchange::scaled(int ms) const
{
    if (m_timing.pauseScale == 1.0)
        return ms;
    return std::max(1, static_cast<int>(std::lround(ms * m_timing.pauseScale)));
}

void IecExchange::pause(int ms)
{
    if (ms > 0 && !stopped())
        m_link.pause(scaled(ms));
}

void IecExchange::sendFrame(const QByteArray &text, int bitMode)
{
    const QByteArray wire = textToWireBytes(text, bitMode);
    m_link.send(wire);
    m_echo = wireBytesTo7Bit(wire);
}

IecExchange::Echo IecExchange::settleEcho()
{
    // Some line converters send every byte back. A reply that begins with the
    // whole frame just sent is that echo and is dropped; any difference means
    // there is no echo.
    if (m_echo.isEmpty())
        return Echo::None;
    const qsizetype n = std::min(m_in.size(), m_echo.size());
    for (qsizetype i = 0; i < n; ++i) {
        if ((static_cast<std::uint8_t>(m_in.at(i)) & 0x7Fu) != static_cast<std::uint8_t>(m_echo.at(i))) {
            m_echo.clear();
            return Echo::None;
        }
    }
    if (n < m_echo.size())
        return Echo::Undecided;
    m_in.remove(0, m_echo.size());
    m_echo.clear();
    return Echo::Dropped;
}

std::optional<QByteArray> IecExchange::readThrough(const Finder &find, qsizetype tailBack,
                                                   int timeoutMs, const QString &errWord)
{
    // Only the newly arrived part is searched after each wait (from searchFrom),
    // so long readouts are not rescanned.
    qsizetype searchFrom = 0;
    const auto search = [&]() -> qsizetype {
        const Echo echo = settleEcho();
        if (echo == Echo::Undecided)
            return -1; // searchFrom stays: nothing was looked at yet
        if (echo == Echo::Dropped)
            searchFrom = 0;
        const qsizetype found = find(searchFrom);
        searchFrom = std::max<qsizetype>(0, m_in.size() - tailBack);
        return found;
    };
    qsizetype end = search();
    while (end < 0) {
        if (stopped())
            return std::nullopt;
        QString error;
        const IecByteLink::Wait w = m_link.waitForData(timeoutMs, m_in, error);
        if (w == IecByteLink::Wait::Stopped || stopped())
            return std::nullopt;
        if (w == IecByteLink::Wait::Timeout) {
            m_sonuc += ResultWords::timeout(timeoutMs);
            return std::nullopt;
        }
        end = search(); // bytes that came with an error are still searched
        if (end < 0 && w == IecByteLink::Wait::Error) {
            m_sonuc += errWord + error;
            return std::nullopt;
        }
        if (end < 0 && m_in.size() > Iec::maxReplyBytes()) {
            replyTooLong();
            return std::nullopt;
        }
    }
    const QByteArray consumed = m_in.left(end + 1);
    m_in.remove(0, end + 1);
    m_lastWire = consumed;
    m_lastRaw = wireBytesTo7Bit(consumed);
    return wireBytesToCleanText(consumed);
}

std::optional<QByteArray> IecExchange::readIdent(int timeoutMs)
{
    // The read ends with the line that holds the identification, or with a
    // line that holds no "/" at all (a converter's text, garbage). A line with
    // a "/" but no identification (a stray "/" or "/P") is noise before it.
    qsizetype lineStart = 0; // lines before it were judged noise
    const auto find = [this, &lineStart](qsizetype from) -> qsizetype {
        for (qsizetype lf = indexOf7(m_in, Iec::LF, std::max(from, lineStart)); lf >= 0;
             lf = indexOf7(m_in, Iec::LF, lineStart)) {
            const QByteArrayView line = QByteArrayView(m_in).sliced(lineStart, lf + 1 - lineStart);
            if (identificationStart(line) >= 0 || indexOf7(line.toByteArray(), '/', 0) < 0)
                return lf;
            lineStart = lf + 1;
        }
        return -1;
    };
    auto line = readThrough(find, 0, timeoutMs, ResultWords::kReadIdentErr);
    if (line) {
        // Bit mode of the rest of the exchange: that of the identification,
        // or of the line when it holds none.
        const QByteArrayView wire(m_lastWire);
        if (identificationStart(wire) >= 0) {
            m_bitMode = Iec::identificationBitMode(wire);
        } else {
            m_bitMode = 7;
            for (const char c : wire.sliced(lineStart))
                if (static_cast<std::uint8_t>(c) & 0x80u)
                    m_bitMode = 8;
        }
    }
    return line;
}

std::optional<QByteArray> IecExchange::readUntilByte(char byte, int timeoutMs)
{
    return readThrough([this, byte](qsizetype from) { return indexOf7(m_in, byte, from); }, 0,
                       timeoutMs, ResultWords::kReadErr);
}

std::optional<QByteArray> IecExchange::readUntilEither(char a, char b, int timeoutMs, char &which)
{
    const auto find = [this, a, b](qsizetype from) {
        const qsizetype ia = indexOf7(m_in, a, from);
        const qsizetype ib = indexOf7(m_in, b, from);
        if (ia < 0)
            return ib;
        if (ib < 0)
            return ia;
        return std::min(ia, ib);
    };
    auto text = readThrough(find, 0, timeoutMs, ResultWords::kReadEitherErr);
    if (text)
        which = text->isEmpty() ? 0 : text->back();
    return text;
}

std::optional<QByteArray> IecExchange::readUntilSequence(const QByteArray &seq, int timeoutMs)
{
    return readThrough([this, seq](qsizetype from) { return indexOfSeq7(m_in, seq, from); },
                       seq.size() - 1, timeoutMs, ResultWords::kReadSeqErr);
}

bool IecExchange::byteReady()
{
    // An echo of the frame just sent is taken off first; what is left after
    // it, if anything, is the answer. An empty buffer means: wait on.
    if (m_in.isEmpty() || settleEcho() == Echo::Undecided)
        return false;
    return !m_in.isEmpty();
}

std::optional<char> IecExchange::readOneByte(int timeoutMs)
{
    m_lastReadException = false;
    while (!byteReady()) {
        if (stopped())
            return std::nullopt;
        QString error;
        const IecByteLink::Wait w = m_link.waitForData(timeoutMs, m_in, error);
        if (byteReady())
            break; // bytes that came with an error still count
        if (w == IecByteLink::Wait::Error) {
            m_lastReadException = true;
            if (!stopped())
                m_sonuc += ResultWords::kReadByteErr + error;
            return std::nullopt;
        }
        if (w != IecByteLink::Wait::Data)
            return std::nullopt;
    }
    const auto wire = static_cast<std::uint8_t>(m_in.front());
    m_lastRawByte = wire & 0x7Fu;
    m_in.remove(0, 1);
    return cleanReceivedByte(wire);
}

void IecExchange::sendBreakIgnoringErrors()
{
    try {
        sendFrame(Iec::breakFrame(), m_bitMode);
    } catch (const IecLinkError &) {
        // The break is a courtesy to the meter; a dead link needs no break.
    }
}

void IecExchange::closeLink()
{
    m_link.disconnect();
}

void IecExchange::replyTooLong()
{
    // Each chunk restarts the inactivity wait, so an endless sender would be
    // buffered without bound; the job's total time still applies below this.
    m_replyTooLong = true;
    m_in.clear();
    appendWord(ResultWords::kYanitCokUzun);
    log(Iec::replyTooLongLogText(m_job.Grup, m_job.Komut));
    closeLink();
}

void IecExchange::bccMissing()
{
    if (!m_lastReadException && m_link.isConnected())
        appendTrimmedWord(ResultWords::kBccMissing);
    else
        appendTrimmedWord(ResultWords::kBccMissingDisconnected);
    closeLink();
    log(QStringLiteral("BCC gelmedi; okuma yeniden denenecek."));
}
