#pragma once

#include <QtGlobal>

#include <array>
#include <string_view>

// The fixed texts of the meter status and event decoders, one per interface
// language (0 Turkish, 1 English, 2 German). The texts are joined exactly as
// stored: their trailing blanks (one, two or none) are part of the output.
struct DecoderText
{
    quint32 key;
    std::array<std::u16string_view, 3> texts;
};

// The key of a meter status text: the character position (1 to 8) of the
// C.86.0 value and the bit of that character's digit.
constexpr quint32 meterStatusKey(int character, int bit)
{
    return (quint32(character) << 8) | quint32(bit);
}

// Status word of a load-profile block header, highest bit first.
extern const std::array<DecoderText, 16> kProfileStatusTexts;
// Status word of a grid-event record, highest bit first.
extern const std::array<DecoderText, 16> kGridEventTexts;
// Event codes of a voltage-event record.
extern const std::array<DecoderText, 12> kVoltageEventTexts;
// Event codes of a tamper-event record.
extern const std::array<DecoderText, 25> kTamperEventTexts;
// Meter status register, keyed by meterStatusKey, in the order of decoding.
extern const std::array<DecoderText, 21> kMeterStatusTexts;
// Voltage-quality register, highest bit first.
extern const std::array<DecoderText, 22> kVoltageQualityTexts;

// The grid-event text for a status word of 0.
extern const std::array<std::u16string_view, 3> kGridEventNoProblemTexts;
