/*
 * Grows one buffer that serves both forms of the received text: while they agree, the 7-bit form
 * is only the tail from m_sevenFrom. append() splits off a second buffer at the first socket chunk
 * that makes them differ, and restartSevenBit() joins them again.
 */
#include "comm/classic/klasik_received.h"

#include "util/parity.h"

void KlasikReceived::clear()
{
    m_text.clear();
    restartSevenBit();
}

void KlasikReceived::restartSevenBit()
{
    m_sevenFrom = m_text.size();
    m_apart = false;
    m_sevenApart.clear();
}

void KlasikReceived::dropSevenBitFront(qsizetype count)
{
    // A count beyond the end empties the 7-bit form and a negative one changes nothing; m_text is
    // left whole either way.
    count = qBound<qsizetype>(0, count, sevenBit().size());
    if (m_apart)
        m_sevenApart.remove(0, count);
    else
        m_sevenFrom += count;
}

QByteArrayView KlasikReceived::append(const QByteArray &chunk, bool socket)
{
    const qsizetype at = m_text.size();
    if (!socket) {
        m_text += chunk;
        if (m_apart)
            m_sevenApart += chunk;
        return QByteArrayView(m_text).sliced(at);
    }
    // Cleaning turns exactly these two into CR where clearing bit 7 does not.
    const bool differs = chunk.contains('\xBD') || chunk.contains('\xBF');
    // Copied before m_text grows, so the copy holds only earlier characters and this chunk is
    // added once, below.
    if (differs && !m_apart) {
        m_sevenApart = m_text.sliced(m_sevenFrom);
        m_apart = true;
    }
    m_text.resize(at + chunk.size());
    char *out = m_text.data() + at;
    for (const char c : chunk)
        *out++ = cleanReceivedByte(static_cast<std::uint8_t>(c));
    const QByteArrayView clean = QByteArrayView(m_text).sliced(at);
    if (m_apart && differs)
        m_sevenApart += wireBytesTo7Bit(chunk);
    else if (m_apart)
        m_sevenApart += clean;
    return clean;
}

QByteArrayView KlasikReceived::sevenBit() const
{
    if (m_apart)
        return m_sevenApart;
    return QByteArrayView(m_text).sliced(m_sevenFrom);
}
