/*
 * Checks the pure helpers that judge and label a classic readout: whether the received text is
 * complete, under which type it is stored, and which baud rate an identification letter means.
 * They are static calls on plain values, so no engine, port or event loop is involved.
 */
#include "comm/classic/klasik_readout.h"

#include <gtest/gtest.h>

namespace {

// With requireBang set, the body must also hold the "!" that closes a table; profiles are judged
// without it.
struct CompleteCase
{
    const char *name;
    QByteArray text;
    bool requireBang;
    bool complete;
};

class ReadoutCompleteTest : public ::testing::TestWithParam<CompleteCase>
{
};

} // namespace

TEST_P(ReadoutCompleteTest, FollowsTheBodyBetweenTheLastStxAndEtx)
{
    EXPECT_EQ(KlasikReadout::IsReadoutComplete(GetParam().text, GetParam().requireBang), GetParam().complete);
}

// The error test needs the whole word in parentheses, in any case: "(ErRoR)" fails the readout,
// but "(ERRO" cut off by the ETX does not. If no STX stands before the last ETX, everything before
// that ETX is the body, so "(1)" ETX STX is complete.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadoutCompleteTest,
    ::testing::Values(CompleteCase{"TableWithBang", QByteArray("/X\r\n\x02" "1.8.0(1)\r\n!\r\n\x03" "A"), true, true},
                      CompleteCase{"TableWithoutBang", QByteArray("\x02" "1.8.0(1)\r\n\x03" "A"), true, false},
                      CompleteCase{"ProfileWithoutBang", QByteArray("\x02" "P.01(1)\r\n\x03" "A"), false, true},
                      CompleteCase{"NoEtx", QByteArray("\x02" "1.8.0(1)\r\n!"), true, false},
                      CompleteCase{"ErrorInAnyCase", QByteArray("\x02" "P.01(error)\r\n\x03" "A"), false, false},
                      CompleteCase{"ErrorAfterAnotherParenthesis", QByteArray("\x02" "P.01((ErRoR)\r\n\x03" "A"), false, false},
                      CompleteCase{"ErrorCutAtTheEtx", QByteArray("\x02" "P.01(1)(ERRO\x03" "A"), false, true},
                      CompleteCase{"BlankBody", QByteArray("\x02" "  \r\n\x03" "A"), false, false},
                      CompleteCase{"NoStxTakesAllBeforeEtx", QByteArray("\x01" "X(1)\x03" "A"), false, true},
                      CompleteCase{"LastStxAfterLastEtx", QByteArray("(1)\x03\x02"), false, true},
                      CompleteCase{"NoParentheses", QByteArray("\x02" "abc\x03" "A"), false, false}),
    [](const ::testing::TestParamInfo<CompleteCase> &param) { return std::string(param.param.name); });

TEST(KlasikReadout, RTypeByGroup)
{
    EXPECT_EQ(KlasikReadout::rTypeOf(QStringLiteral("TABLO3"), QStringLiteral("3")), QStringLiteral("TABLO3"));
    EXPECT_EQ(KlasikReadout::rTypeOf(QStringLiteral("OSF"), QStringLiteral("P.98")), QStringLiteral("OSF"));
    EXPECT_EQ(KlasikReadout::rTypeOf(QStringLiteral("PROFIL"), QStringLiteral("P.02")), QStringLiteral("P.02"));
    EXPECT_EQ(KlasikReadout::rTypeOf(QStringLiteral("LOG"), QStringLiteral("P.211")), QStringLiteral("P.211"));
    EXPECT_EQ(KlasikReadout::rTypeOf(QStringLiteral("KOMUTOKU"), QStringLiteral("_RSE")), QStringLiteral("KOMUTOKUMA"));
    // A write command yields no readout to store, so its type is empty.
    EXPECT_EQ(KlasikReadout::rTypeOf(QStringLiteral("KOMUTSET"), QStringLiteral("_RSE")), QString());
}

TEST(KlasikReadout, BaudLetterWithoutDefault)
{
    EXPECT_EQ(KlasikReadout::baudOfLetter('5', 300), 9600);
    EXPECT_EQ(KlasikReadout::baudOfLetter('0', 9600), 300);
    // An unknown letter gives back the caller's second argument; a known one ignores it, as '0'
    // does with 9600 above.
    EXPECT_EQ(KlasikReadout::baudOfLetter('Z', 2400), 2400);
}
