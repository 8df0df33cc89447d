#pragma once

#include <QByteArray>
#include <QByteArrayView>

// What the classic engine has received in the current job, held once: the
// text stored as the raw readout (`S`) and its 7-bit form since the last
// command was sent (`S1`), which the end patterns and the block check read.
// On the serial port the two are the same characters, and so they are on the
// socket unless the line delivers 0xBD or 0xBF (an "=" with parity): the
// stored text turns those into CR, the 7-bit form into "=" and "?". Only from
// such a chunk on is the 7-bit form written out on its own.
class KlasikReceived
{
public:
    // A new job: both texts empty.
    void clear();
    // A command was sent: the 7-bit form starts empty again.
    void restartSevenBit();
    // The 7-bit form loses its first `count` characters (what came up to
    // the end of the identification line).
    void dropSevenBitFront(qsizetype count);
    // Adds a chunk as the port delivered it (on the socket the stored text
    // is cleaned and the 7-bit form loses bit 7); returns what was added to
    // the stored text, valid until the next change.
    QByteArrayView append(const QByteArray &chunk, bool socket);

    // `S`.
    const QByteArray &text() const { return m_text; }
    // `S1`; valid until the next change.
    QByteArrayView sevenBit() const;

private:
    QByteArray m_text;
    qsizetype m_sevenFrom = 0;   // where `S1` begins in `S` while they agree
    bool m_apart = false;        // `S1` differs from `S` and is held in m_sevenApart
    QByteArray m_sevenApart;
};
