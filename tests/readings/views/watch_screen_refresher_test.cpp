#include "readings/views/watch_screen_refresher.h"

#include "readings/readings_db_fixture.h"
#include "support/event_wait.h"
#include "util/lang_res.h"

#include <gtest/gtest.h>

namespace {

// The refresher over the station's real database, on a clock of the test.
class WatchScreenRefresherTest : public ReadingsDbFixture
{
protected:
    void SetUp() override
    {
        ReadingsDbFixture::SetUp();
        m_meter = addMeter(QStringLiteral("A"));
        value(QStringLiteral("1"));
        m_refresher = std::make_unique<WatchScreenRefresher>(params(), nullptr, [this] { return m_now; });
        QObject::connect(m_refresher.get(), &WatchScreenRefresher::filled,
                         [this](const WatchScreenCells &cells) { m_shown << cells.at(2, 1); });
    }
    void TearDown() override
    {
        m_refresher.reset();
        ReadingsDbFixture::TearDown();
    }

    // The meter's newest 1.8.0 value, as an index write leaves it.
    void value(const QString &text)
    {
        Database db = open();
        db.prepare("INSERT OR REPLACE INTO MeterTable (MeterId, ObisCode, ObisGrup, HistoriID, MeterDateTime, Val1) "
                   "VALUES (:m, '1.8.0', '1.8.0', '1.8.0', '2024-03-01 10:00:00', :v)")
            .bind(":m", m_meter)
            .bind(":v", text)
            .execute();
    }
    bool settle() { return spinUntil([this] { return !m_refresher->isBusy(); }); }

    qint64 m_now = 10000;
    int m_meter = 0;
    QStringList m_shown;
    std::unique_ptr<WatchScreenRefresher> m_refresher;
};

} // namespace

// Requests within half a second of a fill's start are served by one more
// fill when the half second is over, never by one each.
TEST_F(WatchScreenRefresherTest, RequestsWithinHalfASecondAreServedByOneLaterFill)
{
    m_refresher->request();
    EXPECT_EQ(m_refresher->fillsStarted(), 1);
    EXPECT_TRUE(m_shown.isEmpty()) << "the cells come back through the event loop, not inside the request";
    ASSERT_TRUE(settle());
    EXPECT_EQ(m_shown, QStringList{QStringLiteral("1")});

    value(QStringLiteral("2"));
    for (const qint64 at : {100, 250, 499}) {
        m_now = 10000 + at;
        m_refresher->request();
        m_refresher->startDueFill(); // as the gap timer would
    }
    EXPECT_EQ(m_refresher->fillsStarted(), 1);
    EXPECT_TRUE(m_refresher->isBusy()) << "the requests wait for the gap";

    m_now = 10500;
    m_refresher->startDueFill();
    EXPECT_EQ(m_refresher->fillsStarted(), 2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(m_shown, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

    // A request after the gap starts its fill at once.
    m_now = 11200;
    m_refresher->request();
    EXPECT_EQ(m_refresher->fillsStarted(), 3);
    ASSERT_TRUE(settle());
    EXPECT_EQ(m_shown.size(), 3);
}

// A request while a fill runs waits for it, then one more fill starts.
TEST_F(WatchScreenRefresherTest, ARequestDuringAFillStartsOneFillAfterIt)
{
    m_refresher->request();
    m_now += 5000;
    m_refresher->request();
    m_refresher->request();
    EXPECT_EQ(m_refresher->fillsStarted(), 1) << "the first fill has not come back yet";
    ASSERT_TRUE(settle());
    EXPECT_EQ(m_refresher->fillsStarted(), 2);
    EXPECT_EQ(m_shown.size(), 2);
}

// Without a database source nothing is asked of a worker.
TEST_F(WatchScreenRefresherTest, NoSourceNoFill)
{
    WatchScreenRefresher none{ConnectionParams{}};
    none.request();
    EXPECT_EQ(none.fillsStarted(), 0);
    EXPECT_FALSE(none.isBusy());
}
