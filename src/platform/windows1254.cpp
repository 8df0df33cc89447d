/*
 * Converts between bytes and UTF-16 text through one mapping, toUnicode, which the encoder
 * searches backwards, so both directions follow the same table.
 */
#include "platform/windows1254.h"

#include <array>

namespace {

// 0x80..0x9F; 0 marks a byte the code page leaves undefined (kept as the C1 control).
constexpr std::array<char16_t, 32> kHigh80 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x008E, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178};

char16_t toUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHigh80[byte - 0x80];
    switch (byte) {
    case 0xD0: return 0x011E; // Ğ
    case 0xDD: return 0x0130; // İ
    case 0xDE: return 0x015E; // Ş
    case 0xF0: return 0x011F; // ğ
    case 0xFD: return 0x0131; // ı
    case 0xFE: return 0x015F; // ş
    default: return byte;      // the rest is ISO 8859-1
    }
}

} // namespace

QString decodeWindows1254(QByteArrayView bytes)
{
    // One byte gives exactly one QChar, so the length is known beforehand and the loop overwrites
    // every uninitialized place.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (char c : bytes)
        *out++ = QChar(toUnicode(static_cast<unsigned char>(c)));
    return text;
}

QByteArray encodeWindows1254(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        char byte = '?';
        if (u < 0x80) {
            byte = static_cast<char>(u);
        } else {
            for (int b = 0x80; b <= 0xFF; ++b) {
                if (toUnicode(static_cast<unsigned char>(b)) == u) {
                    byte = static_cast<char>(b);
                    break;
                }
            }
        }
        bytes.append(byte);
    }
    return bytes;
}
