/*
 * Crosses kinds of reading with places and shapes of line noise, and supplies what a test needs to
 * judge each combination. A case becomes meter faults, and the simulated meter can be played
 * through a whole exchange in memory, without a transport. The other helpers give the queries for
 * the stored rows and the text the cleaning code makes of a raw answer. The two checks at the end
 * belong together: first the noise-free outcome is confirmed as a usable reference, then a noisy
 * outcome is compared with it.
 */
#include "readout_noise_cases.h"

#include "readings/kontak_answer.h"
#include "readings/qt_printers.h"
#include "readings/profile_cleaning.h"
#include "readings/readout_cleaning.h"

#include <gtest/gtest.h>

#include <ctime>

namespace readout_noise {

namespace {

// Nine quarter hours of the 1st of December in blocks of five and four
// periods, and the three records of the grid event log.
const KindSpec kKinds[] = {
    {Kind::Tablo, "Tablo", "TABLO", "0", "", "", false, 0, "TABLO_SUMMARY"},
    {Kind::Servis, "Servis", "SERVIS", "7", "", "", false, 0, ""},
    {Kind::Osf, "OsfInTwoBlocks", "OSF", "P.01", "(2612010000;2612010200)", "(1.29)(2.29)", true, 160,
     "OSF_SUMMARY"},
    {Kind::Profile, "ProfileInTwoBlocks", "PROFIL", "P.01", "(2612010000;2612010200)", "", true, 160,
     "PROFIL_SUMMARY"},
    {Kind::Events, "EventLog", "LOG", "P.200", "()", "()", true, 70, "EVENT_SUMMARY"},
    {Kind::Contactor, "Contactor", "KOMUTOKU", "_RSE", "", "()", true, 0, ""},
};

const GapSpec kGaps[] = {
    {NoiseGap::BeforeIdentification, "BeforeTheIdentification"},
    {NoiseGap::AfterIdentification, "AfterTheIdentification"},
    {NoiseGap::BeforeAck, "BeforeTheAck"},
    {NoiseGap::BetweenBlocks, "BetweenBlocks"},
};

// The length 5 is needed because the first byte is NUL: built from the bare literal, the string
// would be empty.
const ShapeSpec kShapes[] = {
    {"ControlBytes", std::string("\x00\x13\x11\x18\x20", 5)},
    // FF as a baud switch leaves it; a 7E1 converter delivers it as 7F.
    {"Del", "\xff"},
    {"PrintableByte", "A"},
    {"Stx", "\x02"},
    {"PLine", "/P\r\n"},
    {"CutIdentification", "/VLK"},
    {"SignOnEcho", "/?12345678!\r\n"},
};

// Leaves out gaps that never occur in an exchange. Tablo is read without a password, so it has
// only the two identification gaps; Osf has all four when partialBlocks is set, and Contactor
// three, as its block size is 0.
bool gapApplies(const KindSpec &kind, NoiseGap gap, bool partialBlocks)
{
    switch (gap) {
    case NoiseGap::BeforeIdentification:
    case NoiseGap::AfterIdentification:
        return true;
    case NoiseGap::BeforeAck:
        return kind.programming;
    case NoiseGap::BetweenBlocks:
        return partialBlocks && kind.partialBlockBytes > 0;
    }
    return false;
}

// The block check covers what follows the SOH, up to and including the ETX, so it is computed over
// body before the SOH is put in front.
std::string commandFrame(const std::string &command, const std::string &data)
{
    const std::string body = command + '\x02' + data + '\x03';
    return '\x01' + body + static_cast<char>(MeterProtocol::bcc(body));
}

} // namespace

// Gives names such as Tablo_BeforeTheIdentification_Stx, distinct as long as the names within each
// table are.
std::string caseName(const Case &c)
{
    return std::string(c.kind.name) + '_' + c.gap.name + '_' + c.shape.name;
}

// With partialBlocks there are 19 pairs of kind and gap, times 7 shapes: 133 cases. Without it the
// three BetweenBlocks pairs drop out and 112 remain.
std::vector<Case> allCases(bool partialBlocks)
{
    std::vector<Case> cases;
    for (const KindSpec &kind : kKinds)
        for (const GapSpec &gap : kGaps)
            if (gapApplies(kind, gap.gap, partialBlocks))
                for (const ShapeSpec &shape : kShapes)
                    cases.push_back({kind, gap, shape});
    return cases;
}

MeterIdentity meter()
{
    MeterIdentity identity;
    identity.serial = "12345678";
    identity.profileBlockPeriods = 5;
    identity.relayState = "ABBBBB";
    // The clock stands at noon on 1 December 2026, local time: tm_year counts from 1900 and tm_mon
    // from 0. A fixed clock keeps answers the same from run to run, and lies after the quarter
    // hours that are asked for.
    std::tm noon{};
    noon.tm_year = 126;
    noon.tm_mon = 11;
    noon.tm_mday = 1;
    noon.tm_hour = 12;
    // A negative value lets mktime work out whether daylight saving time applies.
    noon.tm_isdst = -1;
    identity.clock = std::mktime(&noon);
    return identity;
}

std::string exchange(const KindSpec &kind, const MeterFaults &faults)
{
    // The block size of the kind replaces whatever the caller set. The protocol takes a pointer to
    // this copy, so the copy is declared first and outlives it.
    MeterFaults inBlocks = faults;
    inBlocks.partialBlockBytes = kind.partialBlockBytes;
    MeterProtocol protocol(meter(), &inBlocks);
    std::string received = protocol.feed("/?12345678!\r\n").text;
    // The option select is ACK, 0, the baud letter 5, then the mode: 1 enters programming mode,
    // while Tablo sends 0 and Servis 7 for a plain readout.
    const char mode = kind.programming ? '1' : kind.komut[0];
    received += protocol.feed(std::string("\x06") + "05" + mode + "\r\n").text;
    if (kind.programming) {
        // The password must go before the read command and match the default in MeterIdentity,
        // which meter() leaves unchanged.
        received += protocol.feed(commandFrame("P1", "(00000000)")).text;
        // _RSE is read with R1 and without trhKomut; the other programming kinds use R5 with all
        // three parts joined.
        const bool special = std::string(kind.komut) == "_RSE";
        received += protocol
                        .feed(commandFrame(special ? "R1" : "R5",
                                           std::string(kind.komut) + (special ? "" : kind.trhKomut) + kind.sayKomut))
                        .text;
        // Each ACK asks for the next partial block; an empty answer ends the loop.
        for (std::string next = protocol.feed("\x06").text; !next.empty(); next = protocol.feed("\x06").text)
            received += next;
    }
    // Drops bit 7 as a 7-bit line would, so the FF of the Del shape arrives as 7F.
    for (char &c : received)
        c = static_cast<char>(c & 0x7F);
    return received;
}

// Each query has a fixed order, so the rows of two readings can be compared as text. ReadAt is
// reduced to whether it is null, which keeps its actual value out of the comparison. Servis and
// Contactor have no query here.
std::vector<std::string> storedRowQueries(Kind kind, int meterId)
{
    const std::string id = std::to_string(meterId);
    switch (kind) {
    case Kind::Tablo:
        return {"SELECT ObisCode, ObisGrup, MeterDateTime, HistoriID, Val1, Exponent, Description FROM MeterTable "
                "WHERE MeterId = " + id + " ORDER BY ObisCode, HistoriID"};
    case Kind::Osf:
        return {"SELECT MeterDateTime, c1, c2, ReadAt IS NULL FROM OsfData WHERE MeterId = " + id
                + " ORDER BY MeterDateTime"};
    case Kind::Profile:
        return {"SELECT MeterDateTime, c1, c2, ReadAt IS NULL FROM MeterData WHERE MeterId = " + id
                    + " ORDER BY MeterDateTime",
                "SELECT KanType, KanalIdx, KanalObis, KanalUnit, KanalAd FROM MeterProfilKanal WHERE MeterId = " + id
                    + " ORDER BY KanalIdx"};
    case Kind::Events:
        return {"SELECT EventType, EventDateTime, EventCode, Description FROM MeterEvent WHERE MeterId = " + id
                + " ORDER BY EventDateTime"};
    case Kind::Servis:
    case Kind::Contactor:
        break;
    }
    return {};
}

// Runs the raw text through the cleaning that belongs to the kind; for Contactor the result is one
// line holding the parsed number.
QStringList writersRead(Kind kind, const QString &raw)
{
    switch (kind) {
    case Kind::Tablo:
    case Kind::Servis:
        return cleanReadoutLines(raw);
    case Kind::Osf:
    case Kind::Profile:
    case Kind::Events:
        return cleanProfileReadout(raw);
    case Kind::Contactor:
        return {QString::number(ParseKontakReadout(raw))};
    }
    return {};
}

MeterFaults faultsOf(const Case &c)
{
    MeterFaults faults;
    faults.lineNoise = c.shape.bytes;
    faults.noiseAt = c.gap.gap;
    return faults;
}

// Without stored rows in the reference, a noisy reading that silently lost everything would
// compare as equal. ASSERT leaves only this function, so a caller that must stop has to check for
// the fatal failure itself.
void checkClean(const Outcome &clean)
{
    ASSERT_FALSE(clean.stored.isEmpty());
    ASSERT_EQ(clean.readErrors, 0);
    ASSERT_TRUE(clean.errorLines.isEmpty()) << lines(clean.errorLines);
}

// Noise may cost a reading but not alter it: either rows and summary count equal the reference
// with no error line, or nothing is stored and at least one error line says so. A partly stored
// reading fails in both branches.
void expectSameOrStoredNothing(const Outcome &expected, const Outcome &got)
{
    if (got.readErrors == 0) {
        EXPECT_EQ(lines(got.stored), lines(expected.stored));
        EXPECT_EQ(got.summaries, expected.summaries);
        EXPECT_TRUE(got.errorLines.isEmpty()) << lines(got.errorLines);
    } else {
        // A failed reading stores nothing and is summarised as nothing.
        EXPECT_TRUE(got.stored.isEmpty()) << lines(got.stored);
        EXPECT_EQ(got.summaries, 0);
        EXPECT_FALSE(got.errorLines.isEmpty());
    }
}

} // namespace readout_noise
