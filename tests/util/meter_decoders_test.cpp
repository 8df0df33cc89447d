/*
 * Checks the decoders that turn status words and event codes of a meter into text in three
 * languages. One set of tests runs over six text tables: each table comes with a function that
 * decodes a single key, which hides that some decoders take a bit mask, some a code and one a
 * string of hexadecimal digits. Those tests cover the size, the round trip of each entry and a
 * digest of the content. Values with several bits, none or unknown ones follow as separate cases,
 * since there the joining and the order of the texts matter.
 */
#include "util/meter_decoders.h"
#include "util/meter_event_texts.h"

#include <QCryptographicHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <span>

using namespace Qt::StringLiterals;

namespace {

// A view need not end in a zero character, so its length is passed along.
QString text(std::u16string_view view)
{
    return QString::fromUtf16(view.data(), qsizetype(view.size()));
}

// ---- HexToInt -------------------------------------------------------------

struct HexCase
{
    const char *name;
    QString text;
    qint64 expected;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// the type. Without it a failing case would be printed as raw bytes.
void PrintTo(const HexCase &c, std::ostream *os)
{
    *os << c.name;
}

class HexToIntCases : public ::testing::TestWithParam<HexCase>
{
};

TEST_P(HexToIntCases, ReadsTheNumber)
{
    EXPECT_EQ(HexToInt(GetParam().text), GetParam().expected);
}

// Input that is not a number gives 0, so a caller cannot tell it from a real zero. One trailing H
// in either case is accepted, but H alone has no digits left. Eight F digits give 4294967295,
// which does not fit a signed 32-bit integer and shows why the result is wider.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexToIntCases,
    ::testing::Values(HexCase{"UpperCase", u"1A"_s, 26}, HexCase{"LowerCase", u"1a"_s, 26},
                      HexCase{"TrailingH", u"1AH"_s, 26}, HexCase{"TrailingLowerH", u"1ah"_s, 26},
                      HexCase{"Empty", QString(), 0}, HexCase{"HAlone", u"H"_s, 0},
                      HexCase{"LetterBeyondF", u"12G4"_s, 0}, HexCase{"Blank", u"1 2"_s, 0},
                      HexCase{"EightDigits", u"FFFFFFFF"_s, 4294967295LL},
                      HexCase{"LeadingZeros", u"00002000"_s, 0x2000},
                      // A ligature whose upper case is "FF" is no digit.
                      HexCase{"LigatureFf", u"\uFB00"_s, 0}),
    [](const ::testing::TestParamInfo<HexCase> &p) { return std::string(p.param.name); });

// ---- The text tables --------------------------------------------------------

struct TableCase
{
    const char *name;
    // Refers to the table without copying it, so the table must outlive the test; the ones used
    // here are global.
    std::span<const DecoderText> table;
    std::size_t count;
    // The decoder of a table entry, given the entry's key.
    std::function<QString(quint32 key, int lang)> decodeEntry;
    // SHA-256 of the table as lines of hexadecimal key and the three texts,
    // tab-separated, in table order: any changed letter, blank or bit shows.
    const char *digest;
};

void PrintTo(const TableCase &c, std::ostream *os)
{
    *os << c.name;
}

class DecoderTables : public ::testing::TestWithParam<TableCase>
{
};

TEST_P(DecoderTables, HoldAllTheirTextsInThreeLanguages)
{
    const TableCase &c = GetParam();
    // Stops at a wrong size, since the loop below would say nothing about entries that are absent.
    ASSERT_EQ(c.table.size(), c.count);
    for (const DecoderText &entry : c.table) {
        for (const std::u16string_view t : entry.texts)
            EXPECT_FALSE(t.empty()) << "key " << entry.key;
    }
}

// Each key is decoded alone and must give exactly its own text in the languages 0, 1 and 2. Two
// entries with the same key could not both pass unless their texts were equal.
TEST_P(DecoderTables, DecodeEachEntryToItsOwnText)
{
    const TableCase &c = GetParam();
    for (const DecoderText &entry : c.table) {
        for (int lang = 0; lang < 3; ++lang)
            EXPECT_EQ(c.decodeEntry(entry.key, lang), text(entry.texts[std::size_t(lang)]))
                << "key " << entry.key << " language " << lang;
    }
}

TEST_P(DecoderTables, MatchTheirRecordedDigest)
{
    const TableCase &c = GetParam();
    QString dump;
    for (const DecoderText &entry : c.table) {
        // Lower-case hexadecimal without leading zeros. This form, the tabs and the table order
        // are all part of the digest, so changing any of them needs new digests even if the texts
        // stay the same.
        dump += QString::number(entry.key, 16);
        for (const std::u16string_view t : entry.texts)
            dump += u'\t' + text(t);
        dump += u'\n';
    }
    const QByteArray digest = QCryptographicHash::hash(dump.toUtf8(), QCryptographicHash::Sha256).toHex();
    EXPECT_EQ(digest, QByteArray(c.digest));
}

// The decoders for these three tables join the texts in descending order of their bits, so a
// misplaced entry would change the output for values with several bits. The event tables are left
// out because a single code selects one entry, and the meter status table because its keys hold a
// position and a digit.
TEST(DecoderBitTables, ListBitsFromTheHighest)
{
    for (const std::span<const DecoderText> table :
         {std::span<const DecoderText>(kProfileStatusTexts), std::span<const DecoderText>(kGridEventTexts),
          std::span<const DecoderText>(kVoltageQualityTexts)}) {
        // The comparison is strict, so it also rules out a bit listed twice.
        for (std::size_t i = 1; i < table.size(); ++i)
            EXPECT_GT(table[i - 1].key, table[i].key);
    }
}

TEST_P(DecoderTables, AnswerOtherLanguagesWithTheEmptyText)
{
    const TableCase &c = GetParam();
    // 3 and -1 lie just outside the valid indexes. They give no text here, unlike langPick(),
    // which falls back to Turkish.
    EXPECT_EQ(c.decodeEntry(c.table.front().key, 3), QString());
    EXPECT_EQ(c.decodeEntry(c.table.front().key, -1), QString());
}

QString meterStatusOf(quint32 key, int lang)
{
    // Put the digit of the key's bit at the key's character position.
    QString value(8, u'0');
    // The upper part of a key is the character position counted from 1, and the low four bits are
    // the value of the digit there. Key 0x101 gives "10000000", which is decoded below as the open
    // main cover, and 0x102 gives "20000000". Positions must stay within 1 to 8, the length of the
    // string.
    value[int(key >> 8) - 1] = QString::number(key & 0xF, 16).at(0);
    return DecodeMeterStatus(value, lang);
}

// The sizes of the mask tables match their bits: 16 entries for bits 0 to 15 and 22 for bits 0 to
// 21. Higher bits are tried in the cases further down. The lambdas bring the decoders to one
// signature, and meterStatusOf already has it.
INSTANTIATE_TEST_SUITE_P(
    Tables, DecoderTables,
    ::testing::Values(
        TableCase{"ProfileStatus", kProfileStatusTexts, 16,
                  [](quint32 k, int l) { return DecodeProfileStatus(k, l); },
                  "2c2402dc1e204645a720409839e0591e319dec701e25b3fea0320e92a05a5dc2"},
        TableCase{"GridEvent", kGridEventTexts, 16, [](quint32 k, int l) { return DecodeGridEvent(k, l); },
                  "9d7e1a2bfb1adf32835ccd94ef74361a87800bcecd635427461b0b47e571c472"},
        TableCase{"VoltageEvent", kVoltageEventTexts, 12,
                  [](quint32 k, int l) { return DecodeVoltageEvent(k, l); },
                  "29657b6e8075cbe6199ed700d35e535e16c850e4adcadefc4cb4f94b4ff4df72"},
        TableCase{"TamperEvent", kTamperEventTexts, 25,
                  [](quint32 k, int l) { return DecodeTamperEvent(k, l); },
                  "350acf8fb36d54f216e15502b7b169cc271743d5f5c39d4638f450c86910616a"},
        TableCase{"MeterStatus", kMeterStatusTexts, 21, meterStatusOf,
                  "b1a1148189390179cf79472e0789353bba81f828933eef9de786299330afeca0"},
        TableCase{"VoltageQuality", kVoltageQualityTexts, 22,
                  [](quint32 k, int l) { return DecodeVoltageQuality(k, l); },
                  "60240b7d06ca1898860cd5f0c2946ab0e6517cc452209e95752dcdebb169b4f6"}),
    [](const ::testing::TestParamInfo<TableCase> &p) { return std::string(p.param.name); });

// The spacing of the stored texts is part of the output: the few texts that
// end without a blank run into the next one, a few end in two blanks.
TEST(DecoderTextSpacing, IsKeptAsStored)
{
    QStringList withoutTrailingBlank;
    int twoTrailingBlanks = 0;
    int leadingBlank = 0;
    for (const std::span<const DecoderText> table :
         {std::span<const DecoderText>(kProfileStatusTexts), std::span<const DecoderText>(kGridEventTexts),
          std::span<const DecoderText>(kVoltageEventTexts), std::span<const DecoderText>(kTamperEventTexts),
          std::span<const DecoderText>(kMeterStatusTexts), std::span<const DecoderText>(kVoltageQualityTexts)}) {
        for (const DecoderText &entry : table) {
            for (const std::u16string_view view : entry.texts) {
                const QString t = text(view);
                // A lone dash is left out because it is an entry without wording; two such bits
                // give "--" in the cases below.
                if (t != u"-" && !t.endsWith(u' '))
                    withoutTrailingBlank << t;
                // A text ending in two blanks also passes the check above for one, so the list and
                // this count never overlap.
                twoTrailingBlanks += t.endsWith(u"  ") ? 1 : 0;
                leadingBlank += t.startsWith(u' ') ? 1 : 0;
            }
        }
    }
    // Listed in the order of the loops: by table, then entry, then language. Moving an entry can
    // therefore break this comparison even if no text changes.
    EXPECT_EQ(withoutTrailingBlank,
              QStringList({u"Uhrzeit und Datum vor Änderung der Uhrzeit und des Datums"_s,
                           u"Klemmenabdeckung warnung gestartet"_s,
                           u"Asymmetrischer Strom, prüfe die Neutralverbindung"_s,
                           u"Phase 3 Spannung liegt unter 80% grenze"_s, u"Phase 2 Spannung liegt unter 80% grenze"_s,
                           u"Phase 3 Pst (Kurzzeitflickerleistung) am Limit"_s,
                           u"Mains frequency, under frequency band 2"_s}));
    EXPECT_EQ(twoTrailingBlanks, 11);
    EXPECT_EQ(leadingBlank, 3);
}

// ---- Decoded values -----------------------------------------------------------

struct DecodeCase
{
    const char *name;
    // Holds the call instead of its result, so the decoder runs inside the test and not while the
    // cases are being registered.
    std::function<QString()> call;
    QString expected;
};

void PrintTo(const DecodeCase &c, std::ostream *os)
{
    *os << c.name;
}

class DecodedValues : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(DecodedValues, AreTheStoredTextsJoined)
{
    EXPECT_EQ(GetParam().call(), GetParam().expected);
}

// 0xC000 sets bits 15 and 14; the German text of bit 15 has no final blank, so the next one
// follows at once. In "3E000001" the digit 3 gives two texts, E gives three and the last 1 gives
// one, six in all. A grid value of 0 has a text of its own, while 0x30000, with no listed bit,
// gives nothing. Status strings may be shorter than eight characters, and a character that is not
// hexadecimal counts as zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodedValues,
    ::testing::Values(
        DecodeCase{"ProfileTwoBitsTurkish", [] { return DecodeProfileStatus(0x8080, 0); },
                   u"Saat ve tarih değiştirilmeden önceki saat ve tarih Enerji kesintisi "_s},
        DecodeCase{"ProfileDashBits", [] { return DecodeProfileStatus(0x1400, 1); }, u"--"_s},
        DecodeCase{"ProfileGermanRunsTogether", [] { return DecodeProfileStatus(0xC000, 2); },
                   u"Uhrzeit und Datum vor Änderung der Uhrzeit und des DatumsProfil laden gelöscht "_s},
        DecodeCase{"ProfileEnglishIllegalOperation", [] { return DecodeProfileStatus(0x0200, 1); },
                   u"Read illegal operation status event records "_s},
        DecodeCase{"ProfileUnlistedBitsIgnored", [] { return DecodeProfileStatus(0x10000, 0); }, QString()},
        DecodeCase{"GridZeroEnglish", [] { return DecodeGridEvent(0, 1); }, u"No problem in range"_s},
        DecodeCase{"GridZeroTurkish", [] { return DecodeGridEvent(0, 0); }, u"Aralıkta problem yok"_s},
        DecodeCase{"GridZeroGerman", [] { return DecodeGridEvent(0, 2); }, u"Kein Problem in Bereich"_s},
        DecodeCase{"GridHighAndLowEnglish", [] { return DecodeGridEvent(0x8001, 1); },
                   u"Voltage asymmetry Phase 1 Voltage interruption "_s},
        DecodeCase{"GridOnlyUnlistedBits", [] { return DecodeGridEvent(0x30000, 1); }, QString()},
        DecodeCase{"VoltageEventUnknown", [] { return DecodeVoltageEvent(1234, 0); }, QString()},
        DecodeCase{"VoltageEventZero", [] { return DecodeVoltageEvent(0, 0); }, QString()},
        DecodeCase{"VoltageEventRecordsDeleted", [] { return DecodeVoltageEvent(8192, 0); },
                   u"Olay kayıtları silindi "_s},
        DecodeCase{"VoltageEventNeutralFixed", [] { return DecodeVoltageEvent(13220, 1); },
                   u" Neutral connection is fixed "_s},
        DecodeCase{"TamperEventUnknown", [] { return DecodeTamperEvent(1234, 0); }, QString()},
        DecodeCase{"TamperEventZero", [] { return DecodeTamperEvent(0, 2); }, QString()},
        DecodeCase{"TamperEventRecordsDeleted", [] { return DecodeTamperEvent(8192, 0); },
                   u"Olay kayıtları silinmiş "_s},
        DecodeCase{"TamperEventTwoBlanks", [] { return DecodeTamperEvent(0x23F8, 1); }, u"General error  "_s},
        DecodeCase{"MeterStatusMainCover", [] { return DecodeMeterStatus(u"10000000"_s, 0); },
                   u"Ana kapak açık "_s},
        DecodeCase{"MeterStatusCharacterThreeIgnored", [] { return DecodeMeterStatus(u"00F00000"_s, 0); },
                   QString()},
        DecodeCase{"MeterStatusShortValue", [] { return DecodeMeterStatus(u"8"_s, 0); }, QString()},
        DecodeCase{"MeterStatusAllZero", [] { return DecodeMeterStatus(u"00000000"_s, 1); }, QString()},
        DecodeCase{"MeterStatusNonHexCountsAsZero", [] { return DecodeMeterStatus(u"Z1"_s, 1); }, QString()},
        DecodeCase{"MeterStatusInTableOrder", [] { return DecodeMeterStatus(u"3E000001"_s, 1); },
                   u"Terminal cover is open Main cover is open Asymmetrical voltage, control neutral connection "
                   u"Asymmetrical current, control neutral connection Phase sequence error "
                   u"Phase 1 Voltage is above the 115% limit "_s},
        DecodeCase{"MeterStatusGermanRunsTogether", [] { return DecodeMeterStatus(u"04"_s, 2); },
                   u"Asymmetrischer Strom, prüfe die Neutralverbindung"_s},
        DecodeCase{"VoltageQualityHighestAndLowest", [] { return DecodeVoltageQuality(0x200001, 1); },
                   u"Phase 3 THD (Distortion factor) above limit Mains frequency, under frequency band 1 "_s},
        DecodeCase{"VoltageQualityAboveBit21Ignored", [] { return DecodeVoltageQuality(0x400000, 0); },
                   QString()}),
    [](const ::testing::TestParamInfo<DecodeCase> &p) { return std::string(p.param.name); });

} // namespace
