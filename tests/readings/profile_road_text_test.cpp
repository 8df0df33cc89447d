// The profile road's text work against plain step-by-step references: the
// cleaning of a readout and the stored period times must give the same
// characters as the step-by-step forms do, on every readout and time.
#include "readings/profile_cleaning.h"
#include "readings/readout_cleaning.h"
#include "readings/readout_format.h"
#include "readings/stored_time.h"
#include "util/text_helpers.h"

#include "readdone_support.h"
#include "qt_printers.h"
#include "repeated_hour_readout.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimeZone>

namespace {

using readdone_test::programmingReadout;
using readdone_test::programmingReadoutAfter;

const QChar kSoh(0x01);
const QChar kStx(0x02);
const QChar kEtx(0x03);
const QChar kAck(0x06);
const QChar kSub(0x1A);

// The cleaning told step by step: the identification line (identificationStart)
// dropped with all before it; then, by patterns, whatever stands at each
// place: a request (SOH, two command characters, ETX at once or STX or SUB,
// an operand, ETX or EOT or the end) with its block check character goes, a
// data frame (STX or SUB, its text, ETX or EOT or the end) keeps its text and
// drops its block check character, any other character goes; the kept texts
// joined, split into lines and joined again, trimmed of blanks and control
// characters, split.
QStringList stepByStepCleaning(const QString &raw)
{
    qsizetype at = 0;
    if (const qsizetype ident = identificationStart(raw); ident >= 0) {
        at = raw.indexOf(QRegularExpression(QStringLiteral("[\r\n]")), ident);
        if (at < 0)
            at = raw.size();
    }
    static const QRegularExpression request(
        QStringLiteral(R"(\x01[^\x01\x02\x1a\x03\x04\r\n]{2}(?:\x03|[\x02\x1a][^\x01\x02\x1a\x03\x04]*(?:[\x03\x04]|$))[\s\S]?)"));
    static const QRegularExpression data(QStringLiteral(R"([\x02\x1a]([^\x01\x02\x1a\x03\x04]*)(?:[\x03\x04][\s\S]?|$))"));
    QString kept;
    while (at < raw.size()) {
        const auto anchored = QRegularExpression::AnchorAtOffsetMatchOption;
        if (const QRegularExpressionMatch m = request.match(raw, at, QRegularExpression::NormalMatch, anchored);
            m.hasMatch()) {
            at = m.capturedEnd();
        } else if (const QRegularExpressionMatch d = data.match(raw, at, QRegularExpression::NormalMatch, anchored);
                   d.hasMatch()) {
            kept += d.captured(1);
            at = d.capturedEnd();
        } else {
            ++at;
        }
    }
    const QString text = splitReadoutLines(kept).join(QStringLiteral("\r\n"));
    return splitReadoutLines(trimControls(text));
}

QString request(const QString &operand = QString())
{
    return kSoh + QStringLiteral("P0") + kStx + u'(' + operand + u')' + kEtx + u'`' + kAck + kStx;
}

struct CleaningCase
{
    const char *name;
    QString raw;
};

class ProfileCleaningTest : public testing::TestWithParam<CleaningCase>
{
};

TEST_P(ProfileCleaningTest, GivesTheLinesOfTheStepByStepCleaning)
{
    EXPECT_EQ(cleanProfileReadout(GetParam().raw), stepByStepCleaning(GetParam().raw));
}

const QStringList kProfile{QStringLiteral("P.01(0240315000000)(00)(15)(2)(1.5.0)(kW)(2.5.0)(kW)"),
                           QStringLiteral("(1.5)(0.5)"), QStringLiteral("(2.5)(1.5)")};

// What a noisy line gave before the identification (00 FF 13 7F, bit 7 gone).
const QString kLineNoise = QString::fromLatin1("\x00\x7f\x13\x7f", 4);

QString replaced(QString text, const QString &from, const QString &to)
{
    return text.replace(from, to);
}

INSTANTIATE_TEST_SUITE_P(
    Readouts, ProfileCleaningTest,
    testing::Values(
        CleaningCase{"Usual", programmingReadout(kProfile)},
        CleaningCase{"RepeatedAutumnHour", programmingReadout(repeated_hour::readout())},
        CleaningCase{"LineFeedsOnly", replaced(programmingReadout(kProfile), QStringLiteral("\r\n"), QStringLiteral("\n"))},
        CleaningCase{"CarriageReturnsOnly",
                     replaced(programmingReadout(kProfile), QStringLiteral("\r\n"), QStringLiteral("\r"))},
        CleaningCase{"LineFeedThenReturn",
                     replaced(programmingReadout(kProfile), QStringLiteral("\r\n"), QStringLiteral("\n\r"))},
        CleaningCase{"EmptyLinesBetween",
                     replaced(programmingReadout(kProfile), QStringLiteral("\r\n("), QStringLiteral("\r\n\r\n\n("))},
        CleaningCase{"SubForStx", replaced(programmingReadout(kProfile), kStx, kSub)},
        CleaningCase{"RequestWithValue", replaced(programmingReadout(kProfile), QStringLiteral("()"),
                                                  QStringLiteral("(12345678)"))},
        CleaningCase{"IdentWithP", programmingReadout(kProfile, QStringLiteral("/EMH5PXYZ"))},
        CleaningCase{"EmptyIdent", programmingReadout(kProfile, QStringLiteral("/"))},
        CleaningCase{"NoSlash", replaced(programmingReadout(kProfile), QStringLiteral("/"), QStringLiteral("#"))},
        CleaningCase{"IdentRepeatedInData", programmingReadout(kProfile, QStringLiteral("/1.5")) +
                                                QStringLiteral("(1.5)\r\n/1.5P")},
        CleaningCase{"RequestTwice", programmingReadout(QStringList(kProfile) << request() + QStringLiteral("(9)"))},
        CleaningCase{"RequestMadeByIdentRemoval",
                     QStringLiteral("/AB\r\nP0") + kStx + QStringLiteral("()/P0AB\r\n") + kStx +
                         QStringLiteral("()") + kEtx + u'`' + kAck + kStx + QStringLiteral("P.01(x)")},
        CleaningCase{"RequestAtTheEnd", QStringLiteral("/AB\r\nP.01(x)\r\n") + request()},
        CleaningCase{"BlanksAround", QStringLiteral(" \t\r\n") + programmingReadout(kProfile) +
                                         QStringLiteral("\r\n \x04")},
        CleaningCase{"ErrorReply", programmingReadout({QStringLiteral("P.01(ERROR)")})},
        CleaningCase{"Empty", QString()},
        CleaningCase{"OnlyBreaks", QStringLiteral("\r\n\r\n\n")},
        CleaningCase{"OnlyIdent", QStringLiteral("/ABC5XYZ\r\n")},
        CleaningCase{"LineNoiseBeforeIdent", kLineNoise + programmingReadout(kProfile)},
        CleaningCase{"RequestWithEqualDigits",
                     programmingReadoutAfter(QString(), QStringLiteral("00000000"), kProfile)},
        CleaningCase{"StrayPLine", programmingReadoutAfter(QStringLiteral("/P\r\n"), QString(), kProfile)},
        CleaningCase{"RequestWithoutItsEnd", QStringLiteral("/ABC5\r\n") + kSoh + QStringLiteral("P0") + kStx +
                                                 QStringLiteral("(1\r\nP.01(x)")},
        CleaningCase{"BlockCheckIsALineFeed", QStringLiteral("/ABC5\r\n") + kSoh + QStringLiteral("P0") + kStx +
                                                  QStringLiteral("(X)") + kEtx + QStringLiteral("\nP.01(x)")}),
    [](const testing::TestParamInfo<CleaningCase> &param) { return std::string(param.param.name); });

// Whatever the meter or the line sent before the data, the cleaned lines are
// the data lines, the first block header first, and the profile's period and
// channels are read from it.
class ProfileCleaningBeforeTheDataTest : public testing::TestWithParam<CleaningCase>
{
};

TEST_P(ProfileCleaningBeforeTheDataTest, LeavesTheDataLinesOnly)
{
    EXPECT_EQ(cleanProfileReadout(GetParam().raw), kProfile);

    const ProfileReadout readout(GetParam().raw);
    EXPECT_EQ(readout.parts().brand, QStringLiteral("ABC"));
    EXPECT_EQ(readout.parts().headerLine, 0);
    EXPECT_EQ(readout.parts().header.periodMin, 15);
    EXPECT_EQ(readout.parts().header.kanalCount, 2);
    EXPECT_TRUE(readout.parts().unreadable.isEmpty()) << readout.parts().unreadable.toStdString();
}

QString withP1Request(QString raw)
{
    // "P1" in place of "P0" changes the block check by the same bit.
    const qsizetype request = raw.indexOf(kSoh);
    raw[request + 2] = u'1';
    const qsizetype check = raw.indexOf(kEtx, request) + 1;
    raw[check] = QChar(raw[check].unicode() ^ 0x01);
    return raw;
}

INSTANTIATE_TEST_SUITE_P(
    Readouts, ProfileCleaningBeforeTheDataTest,
    testing::Values(
        CleaningCase{"EmptyRequest", programmingReadout(kProfile)},
        // Eight equal digits cancel in the block check: that of "()".
        CleaningCase{"RequestWithEqualDigits",
                     programmingReadoutAfter(QString(), QStringLiteral("00000000"), kProfile)},
        CleaningCase{"RequestWithAPassword", programmingReadoutAfter(QString(), QStringLiteral("12341234"), kProfile)},
        CleaningCase{"P1RequestWithAnOperand",
                     withP1Request(programmingReadoutAfter(QString(), QStringLiteral("12341234"), kProfile))},
        CleaningCase{"StrayPLine", programmingReadoutAfter(QStringLiteral("/P\r\n"), QString(), kProfile)},
        CleaningCase{"StraySlashLine", programmingReadoutAfter(QStringLiteral("/\r\n"), QString(), kProfile)},
        CleaningCase{"NoiseThenStrayPLineThenRequestWithAnOperand",
                     programmingReadoutAfter(kLineNoise + QStringLiteral("/P\r\n"), QStringLiteral("00000000"),
                                             kProfile)},
        CleaningCase{"SubsForStx",
                     replaced(programmingReadoutAfter(QStringLiteral("/P\r\n"), QStringLiteral("12341234"), kProfile),
                              kStx, kSub)}),
    [](const testing::TestParamInfo<CleaningCase> &param) { return std::string(param.param.name); });

// Lines that cannot be read as blocks say why.
TEST(ProfileCleaningBlocksTest, PeriodsBeforeTheFirstHeaderOrAHeaderWithoutPeriodAreUnreadable)
{
    const ProfileReadout before(programmingReadout(QStringList{QStringLiteral("(0.5)(0.5)")} + kProfile));
    EXPECT_EQ(before.parts().headerLine, 1);
    EXPECT_EQ(before.parts().unreadable,
              QStringLiteral("okumanın 1 dönem satırı ilk blok başlığından önce geliyor; bloklar okunamadı"));

    const ProfileReadout noPeriod(programmingReadout(
        {QStringLiteral("P.01(0240315000000)(00)()(2)(1.5.0)(kW)(2.5.0)(kW)"), QStringLiteral("(1.5)(0.5)")}));
    EXPECT_EQ(noPeriod.parts().unreadable, QStringLiteral("blok başlığında dönem süresi okunamadı: \"\""));

    // An event log has no period lines; a block without periods none to place.
    const ProfileReadout events(programmingReadout({QStringLiteral("P.200(0240315101500)(01)(00)(0)")}));
    EXPECT_TRUE(events.parts().unreadable.isEmpty());
}

// Line noise before the identification leaves the lines of the readout
// without it: the first is the block header.
TEST(ProfileCleaningNoiseTest, NoiseBeforeTheIdentificationIsDropped)
{
    const QString raw = programmingReadout(kProfile);
    const QStringList lines = cleanProfileReadout(kLineNoise + raw);
    EXPECT_EQ(lines, cleanProfileReadout(raw));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), kProfile.first());

    const ProfileReadout readout(kLineNoise + raw);
    EXPECT_EQ(readout.parts().lines.toStringList(), lines);
    EXPECT_EQ(readout.parts().brand, QStringLiteral("ABC"));
    EXPECT_EQ(readout.parts().header.kanalCount, 2);
}

// Garbled readouts made of the characters the cleaning looks at.
TEST(ProfileCleaningGarbleTest, GivesTheLinesOfTheStepByStepCleaningOnGarbledText)
{
    const QString alphabet = QStringLiteral("/P01()`AB5 \r\n") + kSoh + kStx + kEtx + kAck + kSub + QChar(0x04);
    QRandomGenerator random(45);
    for (int round = 0; round < 5000; ++round) {
        QString raw;
        const int size = random.bounded(60);
        for (int i = 0; i < size; ++i) {
            // Whole requests and identifications now and then, so that
            // removals meet each other.
            if (random.bounded(12) == 0)
                raw += request(random.bounded(2) == 0 ? QString() : QStringLiteral("12341234"));
            else if (random.bounded(30) == 0)
                raw += QStringLiteral("/ABC5X");
            else
                raw += alphabet.at(random.bounded(int(alphabet.size())));
        }
        ASSERT_EQ(cleanProfileReadout(raw), stepByStepCleaning(raw)) << "round " << round;
    }
}

QString qtStoredText(const QDateTime &when, bool millis)
{
    return when.toString(millis ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Every quarter hour of a year that holds both summer-time changes, on the
// wall clock (as the writer counts) and in this computer's zone.
TEST(StoredTimeTextTest, WritesWhatQtWritesForEveryPeriodOfAYear)
{
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    for (int p = 0; p < 365 * 96; ++p) {
        const QDateTime wall = start.addSecs(900LL * p);
        ASSERT_EQ(storedPeriodText(wall), qtStoredText(wall, false));
        ASSERT_EQ(storedTimeText(wall), qtStoredText(wall, false));
        const QDateTime local(wall.date(), wall.time());
        ASSERT_EQ(storedTimeText(local), qtStoredText(local, false));
        ASSERT_EQ(storedTimeText(wall.date(), wall.time()), qtStoredText(wall, false));
    }
}

TEST(StoredTimeTextTest, TheWinterCopyOfTheRepeatedHourKeepsItsMilliseconds)
{
    const QDateTime copy(QDate(2026, 10, 25), QTime(2, 15, 0, 1), Qt::UTC);
    EXPECT_EQ(storedPeriodText(copy), QStringLiteral("2026-10-25 02:15:00.001"));
    EXPECT_EQ(storedPeriodText(copy), qtStoredText(copy, true));
}

struct TimeCase
{
    const char *name;
    QDateTime when;
};

class StoredTimeEdgeTest : public testing::TestWithParam<TimeCase>
{
};

TEST_P(StoredTimeEdgeTest, WritesWhatQtWrites)
{
    const QDateTime &when = GetParam().when;
    const bool millis = when.isValid() && when.time().msec() != 0;
    const QDateTime shown = when.isValid() ? when : QDateTime(zeroDay(), QTime(0, 0));
    EXPECT_EQ(storedPeriodText(when), qtStoredText(shown, millis));
    EXPECT_EQ(storedTimeText(when), qtStoredText(shown, false));
}

INSTANTIATE_TEST_SUITE_P(
    Times, StoredTimeEdgeTest,
    testing::Values(TimeCase{"Invalid", QDateTime()},
                    TimeCase{"ZeroDay", QDateTime(zeroDay(), QTime(0, 0), Qt::UTC)},
                    TimeCase{"EarlyYear", QDateTime(QDate(99, 2, 3), QTime(4, 5, 6), Qt::UTC)},
                    TimeCase{"LastSecond", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC)},
                    TimeCase{"FarYear", QDateTime(QDate(12345, 1, 1), QTime(0, 0), Qt::UTC)},
                    TimeCase{"OneMillisecond", QDateTime(QDate(2026, 10, 25), QTime(2, 0, 0, 1), Qt::UTC)},
                    TimeCase{"OtherZone", QDateTime(QDate(2026, 3, 29), QTime(2, 30),
                                                    QTimeZone(QByteArrayLiteral("Europe/Istanbul")))}),
    [](const testing::TestParamInfo<TimeCase> &param) { return std::string(param.param.name); });

} // namespace
