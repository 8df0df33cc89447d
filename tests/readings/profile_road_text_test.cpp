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
#include <QTimeZone>

namespace {

using readdone_test::programmingReadout;

const QChar kStx(0x02);
const QChar kEtx(0x03);
const QChar kAck(0x06);
const QChar kSub(0x1A);

// The cleaning told step by step: what came before the identification's "/"
// dropped, then split into lines and joined again after every step (the
// identification removed, SUB read as STX, the request removed), trimmed of
// blanks and control characters each time.
QStringList stepByStepCleaning(const QString &raw)
{
    const auto join = [](const QStringList &lines) { return lines.join(QStringLiteral("\r\n")); };
    const qsizetype slash = raw.indexOf(u'/');
    QStringList lines = splitReadoutLines(slash > 0 ? raw.mid(slash) : raw);
    if (lines.isEmpty())
        return {};
    QString text = join(lines);
    const QString ident = TextBetweenChars(text, u'/', u'P');
    if (!ident.isEmpty())
        text.remove(ident);
    lines = splitReadoutLines(trimControls(text));
    text = join(lines);
    text.replace(kSub, kStx);
    lines = splitReadoutLines(trimControls(text));
    text = join(lines);
    text.remove(QStringLiteral("/P0") + kStx + QStringLiteral("()") + kEtx + u'`' + kAck + kStx);
    return splitReadoutLines(trimControls(text));
}

QString request()
{
    return QStringLiteral("/P0") + kStx + QStringLiteral("()") + kEtx + u'`' + kAck + kStx;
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
        CleaningCase{"LineNoiseBeforeIdent", kLineNoise + programmingReadout(kProfile)}),
    [](const testing::TestParamInfo<CleaningCase> &param) { return std::string(param.param.name); });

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
    const QString alphabet = QStringLiteral("/P0()`A1 \r\n") + kStx + kEtx + kAck + kSub;
    QRandomGenerator random(45);
    for (int round = 0; round < 5000; ++round) {
        QString raw;
        const int size = random.bounded(60);
        for (int i = 0; i < size; ++i) {
            // Whole requests now and then, so that removals meet each other.
            if (random.bounded(12) == 0)
                raw += request();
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
