/*
 * Turns numbers and hexadecimal digits from a meter into text by walking fixed tables. Status
 * words go through decodeBits, which joins the text of every matching entry; event codes go
 * through decodeCode, which stops at the first match. The language index is checked on each path
 * before textOf uses it as an array index.
 */
#include "util/meter_decoders.h"

#include "util/meter_event_texts.h"
#include "util/text_helpers.h"

#include <span>

namespace {

bool isKnownLanguage(int lang)
{
    return lang >= 0 && lang <= 2;
}

// lang must already have passed isKnownLanguage, as it indexes the array unchecked.
QString textOf(const std::array<std::u16string_view, 3> &texts, int lang)
{
    const std::u16string_view text = texts[std::size_t(lang)];
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

QString decodeBits(std::span<const DecoderText> table, qint64 value, int lang)
{
    QString result;
    if (!isKnownLanguage(lang))
        return result;
    for (const DecoderText &entry : table) {
        // Keys are 32 bits wide, so bits 32 and up of value never select a text.
        if ((quint64(value) & entry.key) != 0)
            result += textOf(entry.texts, lang);
    }
    return result;
}

QString decodeCode(std::span<const DecoderText> table, qint64 code, int lang)
{
    if (!isKnownLanguage(lang))
        return {};
    for (const DecoderText &entry : table) {
        // The key widens without a sign, so a negative code matches no entry.
        if (code == qint64(entry.key))
            return textOf(entry.texts, lang);
    }
    return {};
}

} // namespace

qint64 HexToInt(const QString &text)
{
    QString digits = asciiUpper(text);
    // Tested after upper-casing, so "1fh" loses its suffix too and gives 1 * 16 + 15 = 31.
    if (digits.endsWith(u'H'))
        digits.chop(1);
    // Unsigned arithmetic: an over-long text wraps instead of overflowing.
    quint64 value = 0;
    for (const QChar ch : std::as_const(digits)) {
        const char16_t c = ch.unicode();
        quint64 digit = 0;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return 0;
        value = value * 16 + digit;
    }
    return qint64(value);
}

QString DecodeProfileStatus(qint64 status, int lang)
{
    return decodeBits(kProfileStatusTexts, status, lang);
}

QString DecodeGridEvent(qint64 status, int lang)
{
    // Zero has no set bit for decodeBits to find, so its text is chosen here.
    if (status == 0 && isKnownLanguage(lang))
        return textOf(kGridEventNoProblemTexts, lang);
    return decodeBits(kGridEventTexts, status, lang);
}

QString DecodeVoltageEvent(qint64 code, int lang)
{
    return decodeCode(kVoltageEventTexts, code, lang);
}

QString DecodeTamperEvent(qint64 code, int lang)
{
    return decodeCode(kTamperEventTexts, code, lang);
}

QString DecodeMeterStatus(const QString &value, int lang)
{
    QString result;
    if (!isKnownLanguage(lang))
        return result;
    // The table lists characters 1, 2, 4 to 8 in order, each with its bits
    // from the highest; character 3 has no texts.
    for (const DecoderText &entry : kMeterStatusTexts) {
        // Key 0x0408 means character 4, bit 8; a digit C (8 + 4) there matches it.
        const int character = int(entry.key >> 8);
        const quint32 bit = entry.key & 0xFF;
        // Past the end of a short value mid gives an empty text, which reads as 0 and adds
        // nothing.
        const qint64 digit = HexToInt(value.mid(character - 1, 1));
        if ((quint64(digit) & bit) != 0)
            result += textOf(entry.texts, lang);
    }
    return result;
}

QString DecodeVoltageQuality(qint64 flags, int lang)
{
    return decodeBits(kVoltageQualityTexts, flags, lang);
}
