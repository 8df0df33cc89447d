#include "readings/parse_records.h"
#include "readings/readout_format.h"

#include "util/text_helpers.h"

#include "local_zone.h"

#include <optional>
#include <utility>

#include <gtest/gtest.h>

namespace {

template <typename Info>
std::string caseName(const Info &info)
{
    return info.param.name;
}

struct SParsCase
{
    const char *name;
    const char *line;
    SPars expected;
};

class SParsTest : public ::testing::TestWithParam<SParsCase>
{
};

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

SPars parts(const char *a, const char *a1, const char *a1a, const char *a1b, const char *a1c, const char *a2,
            const char *b, const char *b1, const char *b2, const char *c, const char *d)
{
    return {q(a), q(a1), q(a1a), q(a1b), q(a1c), q(a2), q(b), q(b1), q(b2), q(c), q(d)};
}

TEST_P(SParsTest, SplitsTheLine)
{
    const SPars got = splitSPars(q(GetParam().line));
    const SPars &want = GetParam().expected;
    EXPECT_EQ(got.A, want.A);
    EXPECT_EQ(got.A1, want.A1);
    EXPECT_EQ(got.A1a, want.A1a);
    EXPECT_EQ(got.A1b, want.A1b);
    EXPECT_EQ(got.A1c, want.A1c);
    EXPECT_EQ(got.A2, want.A2);
    EXPECT_EQ(got.B, want.B);
    EXPECT_EQ(got.B1, want.B1);
    EXPECT_EQ(got.B2, want.B2);
    EXPECT_EQ(got.C, want.C);
    EXPECT_EQ(got.D, want.D);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SParsTest,
    ::testing::Values(
        SParsCase{"LongHistory", "1-0:1.8.0*03(001234.567*kWh)",
                  parts("1-0:1.8.0*03", "1-0:1.8.0", "1", "0", "1.8.0", "03", "001234.567*kWh", "001234.567",
                        "kWh", "", "")},
        SParsCase{"LongCurrent", "1-1:1.6.0(000012.345*kW)(24-03-15 10:15)",
                  parts("1-1:1.6.0", "", "1", "1", "1.6.0", "1-1:1.6.0", "000012.345*kW", "000012.345", "kW",
                        "24-03-15 10:15", "")},
        SParsCase{"ShortHistoryWithAmpersand", "1.8.0&12(5.5)",
                  parts("1.8.0&12", "1.8.0", "", "", "", "12", "5.5", "", "5.5", "", "")},
        SParsCase{"ShortCurrent", "1.8.0(001234.5*kWh)(x)(y)",
                  parts("1.8.0", "", "", "", "", "1.8.0", "001234.5*kWh", "001234.5", "kWh", "x", "y")},
        SParsCase{"NoBracket", "garbage", parts("", "", "", "", "", "", "", "", "", "", "")}),
    caseName<::testing::TestParamInfo<SParsCase>>);

TEST(XPars, TakesTheFirstTenFields)
{
    const XPars x = splitXPars(q("P.01(2403151015)(08)(15)(2)(1.8.0)(kWh)(2.8.0)(kWh)(a)(b)(c)"));
    EXPECT_EQ(x.AA, q("2403151015"));
    EXPECT_EQ(x.BB, q("08"));
    EXPECT_EQ(x.DD, q("2"));
    EXPECT_EQ(x.E1, q("1.8.0"));
    EXPECT_EQ(x.E6, q("b"));
    const TPars t = splitTPars(q("P.01(2403151015)(08)"));
    EXPECT_EQ(t.AA, q("2403151015"));
    EXPECT_EQ(t.BB, q("08"));
}

struct DateCase
{
    const char *name;
    const char *value;
    const char *key;
    bool ok;
    QDateTime expected;
};

class ReadingDateTest : public ::testing::TestWithParam<DateCase>
{
};

TEST_P(ReadingDateTest, Reads)
{
    QDateTime when;
    EXPECT_EQ(TryParseReadingDate(q(GetParam().value), q(GetParam().key), when), GetParam().ok);
    if (GetParam().ok) {
        EXPECT_EQ(when, GetParam().expected) << when.toString().toStdString();
    }
}

const QDate kDay(2024, 3, 15);

INSTANTIATE_TEST_SUITE_P(
    Values, ReadingDateTest,
    ::testing::Values(
        DateCase{"TimeCompact", "101530", "0.9.1", true, QDateTime(zeroDay(), QTime(10, 15, 30))},
        DateCase{"TimeWithColons", "10:15:30", "0.9.1", true, QDateTime(zeroDay(), QTime(10, 15, 30))},
        DateCase{"TimeGarbage", "xyz", "0.9.1", false, {}},
        DateCase{"DateCompact", "240315", "0.9.2", true, QDateTime(kDay, QTime(0, 0))},
        DateCase{"DateDashed", "24-03-15", "0.9.2", true, QDateTime(kDay, QTime(0, 0))},
        DateCase{"DateDotted", "15.03.24", "0.9.2", true, QDateTime(kDay, QTime(0, 0))},
        DateCase{"DateInvariant", "03/15/2024", "0.9.2", true, QDateTime(kDay, QTime(0, 0))},
        DateCase{"DateEightDigits", "20240315", "0.9.2", true, QDateTime(kDay, QTime(0, 0))},
        DateCase{"DateEightDigitsInvalid", "20241315", "0.9.2", false, {}},
        DateCase{"DateTimeIec", "24-03-15 10:15", "DT", true, QDateTime(kDay, QTime(10, 15))},
        DateCase{"DateTimeTwelveDigits", "240315101530", "DT", true, QDateTime(kDay, QTime(10, 15, 30))},
        DateCase{"DateTimeDisplayForm", "15.03.2024 10:15:30", "DT", true, QDateTime(kDay, QTime(10, 15, 30))},
        DateCase{"Empty", "  ", "DT", false, {}},
        DateCase{"Text", "hello", "DT", false, {}}),
    caseName<::testing::TestParamInfo<DateCase>>);

TEST(ReadoutNumber, ReadsWithPointAndGivesZeroOtherwise)
{
    EXPECT_DOUBLE_EQ(readReadoutNumber(q("001234.567")), 1234.567);
    EXPECT_DOUBLE_EQ(readReadoutNumber(q(" -1.5 ")), -1.5);
    EXPECT_DOUBLE_EQ(readReadoutNumber(q("1,5")), 0.0);
    EXPECT_DOUBLE_EQ(readReadoutNumber(q("inf")), 0.0);
    EXPECT_DOUBLE_EQ(readReadoutNumber(QString()), 0.0);
}

} // namespace

namespace {

TEST(BracketFields, AgreeWithTheFieldHelperOnOddLines)
{
    const char *const samples[] = {"(1)(2)(3)", ")(1)(2", "((1))(2)", "P.01(a)(b", "", "no fields",
                                   "(x)\0(hidden)", "(1.5)()(-2)(3e2)"};
    for (const char *sample : samples) {
        const QString line = QString::fromUtf8(sample);
        const QStringList fields = bracketFields(line, 5);
        ASSERT_EQ(fields.size(), 5);
        for (int n = 1; n <= 5; ++n)
            EXPECT_EQ(fields[n - 1], TextBetweenNth(line, u'(', u')', n)) << sample << " field " << n;
    }
    const QString nul = QStringLiteral("(a)") + QChar(0) + QStringLiteral("(b)");
    EXPECT_EQ(bracketFields(nul, 2), (QStringList{QStringLiteral("a"), QString()}));
}

TEST(ReadoutNumber, RefusesWhatIsNotOneNumber)
{
    double value = 0;
    EXPECT_TRUE(tryReadReadoutNumber(u"+1.5E2", value));
    EXPECT_DOUBLE_EQ(value, 150.0);
    EXPECT_TRUE(tryReadReadoutNumber(u".5", value));
    for (const char16_t *bad : {u"1-2", u".", u"nan", u"1.5*kWh", u"", u"12 3"})
        EXPECT_FALSE(tryReadReadoutNumber(bad, value)) << QString::fromUtf16(bad).toStdString();
}

// Meter times in the hour this computer's clock skips in spring or repeats
// in autumn read as the meter wrote them, in a zone that keeps summer time
// and in one that does not.
class ReadingDateZoneTest : public InLocalZone<::testing::Test>
{
};

TEST_P(ReadingDateZoneTest, TimesAroundTheChangesReadAsWritten)
{
    for (const auto &[text, day] : {std::pair{"240331023000", QDate(2024, 3, 31)},
                                    std::pair{"241027023000", QDate(2024, 10, 27)}}) {
        QDateTime when;
        ASSERT_TRUE(TryParseReadingDate(q(text), QStringLiteral("DT"), when)) << text;
        ASSERT_TRUE(when.isValid()) << text;
        EXPECT_EQ(when.date(), day);
        EXPECT_EQ(when.time(), QTime(2, 30));
        // Counting on from it moves by plain minutes.
        EXPECT_EQ(when.addSecs(3600).time(), QTime(3, 30)) << text;
    }
    QDateTime read;
    ASSERT_TRUE(ReadoutFormat::parser().tryReadDateTime(QStringLiteral("31.03.2024 02:15:00"), read));
    EXPECT_TRUE(read.isValid());
    EXPECT_EQ(read.time(), QTime(2, 15));
}

INSTANTIATE_TEST_SUITE_P(Zones, ReadingDateZoneTest, ::testing::ValuesIn(kSummerTimeZones),
                         [](const auto &param) { return zoneTestName(param.param); });

} // namespace
