#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Meters speak 7 data bits with even parity. Over a link that carries 8-bit
// bytes (a TCP converter, a port opened with 8 data bits) the station adds the
// parity bit to what it sends and strips it from what it receives. These are
// the text forms used for trigger strings and received text, and the byte forms
// the frames of the exchange reuse.

// 1 when the number of one bits of value, first masked to its low 8, 16 or 32
// bits, is odd, else 0. Any other width leaves the value unmasked.
int OddParity(std::uint64_t value, int bits);

// Bit 7 is set or cleared so that the byte holds an even number of one bits.
std::uint8_t withEvenParity(std::uint8_t byte);

// bit == 7 gives the text unchanged; any other value gives every byte with even
// parity in bit 7. The result holds at most 255 bytes.
QByteArray AddParityBit(const QByteArray &text, int bit);

// Every character becomes the low byte of itself with bit 7 cleared.
QString Strip7Bit(const QString &s);

// A received byte as the station reads it: 0x8D, 0xBD and 0xBF become CR,
// every other byte loses bit 7.
char cleanReceivedByte(std::uint8_t byte);

// The characters 141, 189 and 191 become CR; every other character becomes its
// low byte with bit 7 cleared.
QString CleanReceivedText(const QString &s);

// Bytes of a frame as they go on the wire: every byte is taken as a 7-bit
// character; bitMode 8 adds even parity in bit 7, any other mode sends bit 7
// cleared. No
// length limit (readouts and frames may be long).
QByteArray textToWireBytes(const QByteArray &text, int bitMode);

// Received bytes with bit 7 cleared and no other change: the copy the block
// checks run on.
QByteArray wireBytesTo7Bit(const QByteArray &bytes);

// Received bytes as text: cleanReceivedByte applied to each.
QByteArray wireBytesToCleanText(const QByteArray &bytes);
