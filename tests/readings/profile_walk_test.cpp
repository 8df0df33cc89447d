// The profile walk against the walk told with the date-time helpers: block
// start minus one period, RoundUpToInterval plus one period for every
// period line, each period's stored text and every value.
#include "readings/parse_records.h"
#include "readings/profile_lines.h"
#include "readings/profile_walk.h"
#include "readings/readout_format.h"
#include "readings/repeated_hour.h"
#include "readings/stored_time.h"
#include "util/iec_value_helpers.h"
#include "util/text_helpers.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const QDateTime kNow(QDate(2026, 5, 6), QTime(7, 8, 9, 123), Qt::UTC);

// One item of a walk as the test compares it.
struct Step
{
    bool period = false;
    qsizetype index = 0;
    QString stored;
    QDateTime time;
    std::vector<double> values;
    QString stamp;
    bool startRead = false;
    QDateTime firstPeriod;

    bool operator==(const Step &) const = default;
};

void PrintTo(const Step &step, std::ostream *os)
{
    *os << (step.period ? "period " : "header ") << step.index << " " << step.stored.toStdString() << " "
        << step.time.toString(Qt::ISODateWithMs).toStdString() << " " << step.stamp.toStdString()
        << (step.startRead ? " read " : " unread ") << step.firstPeriod.toString(Qt::ISODate).toStdString();
}

// The walk told step by step on date-time values of the plain clock.
std::vector<Step> referenceWalk(const QStringList &lines, int periodMin, int channels)
{
    std::vector<Step> steps;
    QDateTime t;
    RepeatedHourMark repeated;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.startsWith(u'(') && t.isValid()) {
            t = RoundUpToInterval(t, periodMin).addSecs(60LL * periodMin);
            Step step{true, i, storedPeriodText(repeated.periodTime(t)), t, {}, {}, false, {}};
            for (int n = 1; n <= channels; ++n)
                step.values.push_back(readReadoutNumber(TextBetweenNth(line, u'(', u')', n)));
            steps.push_back(step);
        } else if (line.startsWith(u'P')) {
            Step step;
            step.index = i;
            step.stamp = TextBetweenNth(line, u'(', u')', 1);
            repeated.blockHeader(step.stamp);
            const QString normal = NormalizeIecDateTime(step.stamp, QStringLiteral("DT"));
            QDate date;
            QTime time;
            step.startRead = !normal.isEmpty() && ReadoutFormat::parser().tryReadDateTimeParts(normal, date, time) &&
                             date != zeroDay();
            if (step.startRead)
                t = QDateTime(date, time, Qt::UTC).addSecs(-60LL * periodMin);
            else if (!t.isValid())
                t = QDateTime(kNow.date(), kNow.time(), Qt::UTC);
            step.firstPeriod = RoundUpToInterval(t, periodMin).addSecs(60LL * periodMin);
            steps.push_back(step);
        }
    }
    return steps;
}

std::vector<Step> walked(const QStringList &lines, int periodMin, int channels)
{
    const ProfileLines profile(lines);
    ProfileWalk walk(profile, periodMin, channels, kNow);
    std::vector<Step> steps;
    for (auto item = walk.next(); item != ProfileWalk::Item::End; item = walk.next()) {
        Step step;
        step.index = walk.index();
        if (item == ProfileWalk::Item::Period) {
            step.period = true;
            step.stored = walk.storedText().toString();
            step.time = walk.time();
            for (int k = 0; k < channels; ++k)
                step.values.push_back(walk.value(k));
        } else {
            step.stamp = walk.stamp();
            step.startRead = walk.startRead();
            step.firstPeriod = walk.firstPeriodTime();
        }
        steps.push_back(step);
    }
    return steps;
}

QStringList periods(int count)
{
    QStringList lines;
    for (int p = 0; p < count; ++p)
        lines << QStringLiteral("(%1.25)(x)(%2)").arg(p).arg(-p * 0.5);
    return lines;
}

// A profile that tries the walk's turns: a period before any header, a
// first header whose date does not read, starts off the period's minute
// and with seconds, the turn of a day and of a year, headers without
// periods, the repeated autumn hour with season digits, a header of the
// meters' zero placeholder date, and a line of neither kind.
QStringList oddProfile()
{
    QStringList lines{QStringLiteral("(9)(9)")};
    lines << QStringLiteral("P.01(0x6051)(00)") << periods(2);
    lines << QStringLiteral("P.01(251231231000)(00)") << periods(9);
    lines << QStringLiteral("P.01(260101000730)(00)") << periods(3);
    lines << QStringLiteral("P.01(260102120000)(00)") << QStringLiteral("P.01(260102130000)(00)") << periods(2);
    lines << QStringLiteral("P.01(1261025014500)(08)") << periods(5);
    lines << QStringLiteral("P.01(0261025020000)(08)") << periods(6);
    lines << QStringLiteral("P.01(000000000000)(00)") << periods(2);
    lines << QStringLiteral("garbage") << QString() << periods(1);
    return lines;
}

class ProfileWalkTest : public testing::TestWithParam<int>
{
};

TEST_P(ProfileWalkTest, StepsAsTheDateTimeHelpersDo)
{
    const QStringList lines = oddProfile();
    for (int channels : {0, 2, 4}) {
        const std::vector<Step> expected = referenceWalk(lines, GetParam(), channels);
        ASSERT_GT(expected.size(), 30u);
        EXPECT_EQ(walked(lines, GetParam(), channels), expected) << channels << " channels";
    }
}

// Period lengths in minutes: on and off the hour, over 45 minutes, a day,
// none and a garbled negative one.
INSTANTIATE_TEST_SUITE_P(Periods, ProfileWalkTest, testing::Values(1, 7, 15, 30, 45, 50, 60, 90, 1440, 0, -15));

TEST(StoredPeriodTextsTest, WriteWhatTheOneByOneTextWrites)
{
    const QDateTime samples[] = {
        QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(2026, 10, 25), QTime(2, 15, 0, 1), Qt::UTC),
        QDateTime(QDate(2026, 10, 25), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(zeroDay(), QTime(0, 15), Qt::UTC),
        QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(99, 2, 3), QTime(4, 5, 6), Qt::UTC),
        QDateTime(QDate(9999, 12, 31), QTime(23, 45), Qt::UTC),
        QDateTime(QDate(10000, 1, 1), QTime(0, 15), Qt::UTC),
        QDateTime(QDate(-5, 6, 7), QTime(8, 9, 10), Qt::UTC),
    };
    StoredPeriodTexts texts;
    for (int round = 0; round < 2; ++round) {
        for (const QDateTime &when : samples) {
            for (qint64 offset : {0LL, 1000LL, 900000LL}) {
                const QDateTime at = when.addMSecs(offset);
                EXPECT_EQ(texts.text(at.toMSecsSinceEpoch()).toString(), storedPeriodText(at))
                    << at.toString(Qt::ISODateWithMs).toStdString();
            }
        }
    }
}

TEST(ProfileLinesTest, KeepTheLinesGivenAndOutliveTheOriginal)
{
    const QStringList given{QStringLiteral("P.01(1)"), QString(), QStringLiteral("(2)\r(3)")};
    ProfileLines copy;
    {
        const ProfileLines lines(given);
        copy = lines;
    }
    EXPECT_EQ(copy.toStringList(), given);
    EXPECT_EQ(copy.size(), 3);
    EXPECT_EQ(copy.first(), u"P.01(1)");

    const QString text = QStringLiteral("xx\r\nP.01(1)\r\n\r\n(2)\r\n(3)yy");
    const ProfileLines cut = ProfileLines::cutAtCrLf(text, 4, text.size() - 2);
    EXPECT_EQ(cut.toStringList(), (QStringList{QStringLiteral("P.01(1)"), QString(), QStringLiteral("(2)"),
                                               QStringLiteral("(3)")}));
}

} // namespace
