#include "util/iec_value_helpers.h"

#include <QTimeZone>

#include <ctime>

#include <gtest/gtest.h>

namespace {

// Runs a test with this process's local time in the named zone.
class LocalZone : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        m_previous = qgetenv("TZ");
        m_hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", GetParam());
        ::tzset();
    }
    void TearDown() override
    {
        if (m_hadZone)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray m_previous;
    bool m_hadZone = false;
};

QDateTime local(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

QDateTime wall(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// The nights the clocks change in 2024 in Europe: 31 March 02:00 -> 03:00 and
// 27 October 03:00 -> 02:00.
const QDate kSpring(2024, 3, 31);
const QDate kAutumn(2024, 10, 27);

} // namespace

TEST_P(LocalZone, MeterWallClocksStayPlainAcrossBothChanges)
{
    // Meter times are wall clocks held as UTC: the interval ends are the
    // plain next boundaries, in the hour a local clock skips or repeats too.
    EXPECT_EQ(RoundUpToInterval(wall(2024, 3, 31, 2, 10), 15), wall(2024, 3, 31, 2, 15));
    EXPECT_EQ(RoundUpToInterval(wall(2024, 3, 31, 1, 50), 15), wall(2024, 3, 31, 2, 0));
    EXPECT_EQ(RoundUpToInterval(wall(2024, 3, 31, 2, 15, 30), 15), wall(2024, 3, 31, 2, 15, 30));
    EXPECT_EQ(RoundUpToInterval(wall(2024, 3, 31, 2, 20), 60), wall(2024, 3, 31, 3, 0));
    EXPECT_EQ(RoundUpToInterval(wall(2024, 10, 27, 2, 40), 15), wall(2024, 10, 27, 2, 45));
    EXPECT_EQ(RoundUpToInterval(wall(2024, 10, 27, 2, 40), 60), wall(2024, 10, 27, 3, 0));
}

TEST_P(LocalZone, EveryAnswerIsValidAndEndsTheIntervalOfItsTime)
{
    for (const QDate day : {kSpring, kAutumn}) {
        for (int minutes : {1, 15, 30, 45, 60}) {
            for (int minute = 0; minute < 24 * 60; minute += 5) {
                const QDateTime asWall(day, QTime(minute / 60, minute % 60), Qt::UTC);
                const QDateTime wallEnd = RoundUpToInterval(asWall, minutes);
                ASSERT_TRUE(wallEnd.isValid()) << qPrintable(asWall.toString(Qt::ISODate)) << " n=" << minutes;
                EXPECT_GE(asWall.secsTo(wallEnd), 0);
                EXPECT_LE(asWall.secsTo(wallEnd), 60 * minutes);

                const QDateTime asLocal(day, QTime(minute / 60, minute % 60), Qt::LocalTime);
                if (!asLocal.isValid() || asLocal.time() != asWall.time())
                    continue; // a local time this zone skips
                const QDateTime localEnd = RoundUpToInterval(asLocal, minutes);
                ASSERT_TRUE(localEnd.isValid()) << qPrintable(asLocal.toString(Qt::ISODate)) << " n=" << minutes;
                EXPECT_EQ(localEnd.timeSpec(), Qt::LocalTime);
                EXPECT_GE(asLocal.secsTo(localEnd), 0) << qPrintable(asLocal.toString(Qt::ISODate));
                // At most one interval later, and an hour more over the
                // night the clocks go back.
                EXPECT_LE(asLocal.secsTo(localEnd), 60 * minutes + 3600) << qPrintable(asLocal.toString(Qt::ISODate));
            }
        }
    }
}

TEST_P(LocalZone, LocalEndInTheSkippedHourIsTheMomentTheIntervalEnds)
{
    const QDateTime before = local(2024, 3, 31, 1, 50);
    const QDateTime end = RoundUpToInterval(before, 15);
    ASSERT_TRUE(end.isValid());
    EXPECT_EQ(before.secsTo(end), 10 * 60) << qPrintable(end.toString(Qt::ISODateWithMs));
    const QDateTime hourEnd = RoundUpToInterval(local(2024, 3, 31, 1, 20), 60);
    ASSERT_TRUE(hourEnd.isValid());
    EXPECT_EQ(local(2024, 3, 31, 1, 20).secsTo(hourEnd), 40 * 60);
}

INSTANTIATE_TEST_SUITE_P(Zones, LocalZone, ::testing::Values("Europe/Berlin", "Europe/Istanbul"),
                         [](const ::testing::TestParamInfo<const char *> &p) {
                             std::string name = p.param;
                             return name.substr(name.find('/') + 1);
                         });

class LocalZoneCheck : public LocalZone
{
};

TEST_P(LocalZoneCheck, BerlinSkipsTheHourAfterTwoOnTheSpringNight)
{
    // Guards the zone tests above: setting the zone really changes the local clock.
    const QDateTime beforeJump = QDateTime(kSpring, QTime(1, 59), Qt::LocalTime);
    EXPECT_EQ(beforeJump.addSecs(60).time(), QTime(3, 0));
}

INSTANTIATE_TEST_SUITE_P(Berlin, LocalZoneCheck, ::testing::Values("Europe/Berlin"));
