/*
 * Converts between 7-bit characters and bytes that carry parity in bit 7. Parity is added through
 * withEvenParity, which relies on OddParity; the receiving functions clear bit 7, and the cleaning
 * ones first turn three values into CR.
 */
#include "util/parity.h"

#include <bit>

int OddParity(std::uint64_t value, int bits)
{
    switch (bits) {
    case 8: value &= 0xFFu; break;
    case 16: value &= 0xFFFFu; break;
    case 32: value &= 0xFFFFFFFFu; break;
    default: break;
    }
    return std::popcount(value) % 2;
}

std::uint8_t withEvenParity(std::uint8_t byte)
{
    // Flipping bit 7 changes the number of ones by one: 0x31 has three and becomes 0xB1, while
    // 0x33 has four and stays.
    return OddParity(byte, 8) ? static_cast<std::uint8_t>(byte ^ 0x80u) : byte;
}

QByteArray AddParityBit(const QByteArray &text, int bit)
{
    constexpr qsizetype kLimit = 255;
    // Cut before the mode test, so the limit holds for bit 7 as well.
    const QByteArray cut = text.left(kLimit);
    if (bit == 7)
        return cut;
    QByteArray out;
    out.reserve(cut.size());
    for (const char c : cut)
        out.append(static_cast<char>(withEvenParity(static_cast<std::uint8_t>(c))));
    return out;
}

QString Strip7Bit(const QString &s)
{
    QString out;
    out.reserve(s.size());
    // Characters above 0xFF lose their high byte too: U+0131 becomes "1".
    for (const QChar c : s)
        out.append(QChar(static_cast<char16_t>(c.unicode() & 0x7Fu)));
    return out;
}

char cleanReceivedByte(std::uint8_t byte)
{
    // Must come before the mask, which would turn 0xBD into "=" and 0xBF into "?".
    if (byte == 0x8D || byte == 0xBD || byte == 0xBF)
        return '\r';
    return static_cast<char>(byte & 0x7Fu);
}

QString CleanReceivedText(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u == 141 || u == 189 || u == 191)
            out.append(QChar(u'\r'));
        else
            out.append(QChar(static_cast<char16_t>(u & 0x7Fu)));
    }
    return out;
}

QByteArray textToWireBytes(const QByteArray &text, int bitMode)
{
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<std::uint8_t>(c);
        // Cleared before the parity is computed, so that a bit 7 already set in the input does not
        // count.
        const auto low = static_cast<std::uint8_t>(b & 0x7Fu);
        out.append(static_cast<char>(bitMode == 8 ? withEvenParity(low) : low));
    }
    return out;
}

QByteArray wireBytesTo7Bit(const QByteArray &bytes)
{
    // The buffer starts with undefined contents, so the loop has to write every index.
    QByteArray out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = static_cast<char>(static_cast<std::uint8_t>(bytes[i]) & 0x7Fu);
    return out;
}

QByteArray wireBytesToCleanText(const QByteArray &bytes)
{
    QByteArray out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = cleanReceivedByte(static_cast<std::uint8_t>(bytes[i]));
    return out;
}
