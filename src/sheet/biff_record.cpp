/*
 * Builds the bytes of BIFF records: little-endian numbers, counted strings and whole records. The
 * put and append functions add at the end of a caller's buffer, so the order of calls is the order
 * of the fields, while setU16At and setU32At overwrite bytes that are already there. One option
 * byte, 0 for 8-bit and 1 for 16-bit, governs the characters after it, so a text is checked whole
 * before its first character is written.
 */
#include "sheet/biff_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Biff {

void putDouble(QByteArray &out, double value)
{
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    // Low half first: 1.0, with the bits 0x3FF0000000000000, becomes 00 00 00 00 00 00 F0 3F.
    putU32(out, static_cast<std::uint32_t>(bits & 0xFFFFFFFFu));
    putU32(out, static_cast<std::uint32_t>(bits >> 32));
}

std::uint16_t putNumberValue(QByteArray &out, double value)
{
    if (std::isfinite(value)) {
        putDouble(out, value);
        return Number;
    }
    putU8(out, 0x24); // #NUM!
    putU8(out, 1);    // an error, not a Boolean
    return BoolErr;
}

void setU16At(QByteArray &data, qsizetype at, unsigned value)
{
    data[at] = static_cast<char>(value & 0xFF);
    data[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void setU32At(QByteArray &data, qsizetype at, std::uint32_t value)
{
    setU16At(data, at, value & 0xFFFF);
    setU16At(data, at + 2, value >> 16);
}

void padWorkbookStream(QByteArray &stream)
{
    constexpr qsizetype kSmallestRegularStream = 4096;
    if (stream.size() < kSmallestRegularStream)
        stream.append(QByteArray(kSmallestRegularStream - stream.size(), '\0'));
}

void appendRecord(QByteArray &stream, std::uint16_t type, const QByteArray &data)
{
    putU16(stream, type);
    // The length field keeps only 16 bits and nothing is split here, so data must already respect
    // kMaxRecordData.
    putU16(stream, static_cast<unsigned>(data.size()));
    stream.append(data);
}

bool fitsCompressed(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

namespace {
void putCharacters(QByteArray &out, const QString &text)
{
    if (fitsCompressed(text)) {
        putU8(out, 0x00);
        for (const QChar c : text)
            putU8(out, c.unicode());
    } else {
        putU8(out, 0x01);
        for (const QChar c : text)
            putU16(out, c.unicode());
    }
}
} // namespace

QByteArray unicodeString16(const QString &text)
{
    QByteArray out;
    putU16(out, static_cast<unsigned>(text.size()));
    putCharacters(out, text);
    return out;
}

QByteArray unicodeString8(const QString &text)
{
    QByteArray out;
    putU8(out, static_cast<unsigned>(text.size()));
    putCharacters(out, text);
    return out;
}

SharedStringStart appendSharedString(std::vector<QByteArray> &records, const QString &text)
{
    const bool compressed = fitsCompressed(text);
    const int charSize = compressed ? 1 : 2;
    // The 3 is the count and the option byte. A record of 8220 bytes still takes the head and
    // first character of an 8-bit string, 8224 in all; one of 8221 does not.
    if (records.empty() || records.back().size() + 3 + (text.isEmpty() ? 0 : charSize) > kMaxRecordData)
        records.emplace_back();
    const SharedStringStart start{records.size() - 1, records.back().size()};
    putU16(records.back(), static_cast<unsigned>(text.size()));
    putU8(records.back(), compressed ? 0 : 1);
    qsizetype done = 0;
    while (done < text.size()) {
        // Rounds down to whole characters: one free byte is no room for a 16-bit string, so a
        // character is never cut between records.
        qsizetype room = (kMaxRecordData - records.back().size()) / charSize;
        if (room == 0) {
            // A string that goes on in a CONTINUE record repeats its option byte.
            records.emplace_back();
            putU8(records.back(), compressed ? 0 : 1);
            room = (kMaxRecordData - 1) / charSize;
        }
        const qsizetype count = std::min(room, text.size() - done);
        for (qsizetype k = done; k < done + count; ++k) {
            if (compressed)
                putU8(records.back(), text[k].unicode());
            else
                putU16(records.back(), text[k].unicode());
        }
        done += count;
    }
    return start;
}

} // namespace Biff
