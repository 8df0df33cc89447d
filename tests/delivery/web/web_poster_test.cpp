/*
 * Runs a poster against a scripted local server and checks what reaches the server and the log.
 * Each test stores readings at ages measured from a fixed clock, starts a pass that runs in the
 * background, and polls until the poster is idle before looking at results. The server's request
 * list and the log lines are the evidence, so a check made before the pass ends could see only
 * part of it.
 */
#include "delivery/web/web_poster.h"

#include "web_post_fixture.h"

#include <QThread>

#include <functional>

namespace {

// Checks up to 1000 times with 10 ms sleeps, so it gives up after about 10 seconds. The sleep
// blocks this thread without running its event loop, so a condition that needs events delivered
// here would not come true.
bool waitFor(const std::function<bool()> &condition)
{
    for (int i = 0; i < 1000; ++i) {
        if (condition())
            return true;
        QThread::msleep(10);
    }
    // One last check catches a condition met during the final sleep.
    return condition();
}

const QDateTime kNow(QDate(2024, 5, 1), QTime(12, 0));

class WebPosterTest : public WebPostFixture
{
protected:
    void SetUp() override
    {
        WebPostFixture::SetUp();
        writeMailIni(m_server.baseUrl(), QStringLiteral("poster-key"));
    }

    // Both time columns get the same value, cut to whole seconds, so these tests do not tell which
    // column decides a reading's age.
    void addReading(int meter, const QDateTime &stored)
    {
        const QString time = stored.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        open()
            .prepare("INSERT INTO MeterData (MeterId, MeterDateTime, ReadAt, c1) VALUES (:m, :t, :t, 4.5)")
            .bind(":m", meter)
            .bind(":t", time)
            .execute();
    }

    std::unique_ptr<WebPoster> poster(ConnectionParams params)
    {
        // The clock is set before any pass starts, so the ages given to addReading hold whatever
        // the real date is.
        auto made = std::make_unique<WebPoster>(std::move(params), log());
        made->setClock([] { return kNow; });
        return made;
    }
};

TEST_F(WebPosterTest, ThreeRequestsDuringAPassGiveExactlyOneMorePass)
{
    m_server.script("/api/delphi/reading", {ScriptedAnswer{200, "OK", "{}", {}, 300, false, false}});
    addReading(addMeter(QStringLiteral("SN1")), kNow.addSecs(-60));
    auto web = poster(m_params);

    web->PostRecentReadingsAsync();
    // The next three calls must arrive while this pass is still running; otherwise they would test
    // a fresh start instead.
    ASSERT_TRUE(web->isRunning());
    web->PostRecentReadingsAsync();
    web->PostRecentReadingsAsync();
    web->PostRecentReadingsAsync();

    ASSERT_TRUE(waitFor([&] { return !web->isRunning(); }));
    // Three calls merge into one extra pass: 1 + 1 = 2 requests, where a queue would give 4. The
    // second pass sends the same reading again.
    EXPECT_EQ(m_server.requestsTo("/api/delphi/reading").size(), 2);
    EXPECT_EQ(m_server.requestsTo("/api/delphi/reading").at(0).headers.value("x-api-key"), QByteArray("poster-key"));
    EXPECT_EQ(linesOf(QStringLiteral("MeterData")),
              (QStringList{QStringLiteral("sent=1 failed=0 pendingOutbox=0"),
                           QStringLiteral("sent=1 failed=0 pendingOutbox=0")}));

    web->PostRecentReadingsAsync(); // a new thread after the last one ended
    ASSERT_TRUE(waitFor([&] { return m_server.requestsTo("/api/delphi/reading").size() == 3; }));
}

TEST_F(WebPosterTest, FourMinutesOldIsPostedSixIsNot)
{
    const int meter = addMeter(QStringLiteral("SN1"));
    addReading(meter, kNow.addSecs(-4 * 60));
    addReading(meter, kNow.addSecs(-6 * 60));
    auto web = poster(m_params);

    web->PostRecentReadingsAsync();

    ASSERT_TRUE(waitFor([&] { return !web->isRunning(); }));
    const QList<nlohmann::json> bodies = bodiesTo("/api/delphi/reading");
    ASSERT_EQ(bodies.size(), 1);
    // 12:00 minus four minutes is 11:56; the six-minute reading, 11:54, is outside the window.
    // Only the first 19 characters are compared, leaving out whatever follows the seconds.
    EXPECT_EQ(bodies[0]["reading_date"].get<std::string>().substr(0, 19), "2024-05-01T11:56:00");
    EXPECT_EQ(bodies[0]["scenario_id"], 0);
    EXPECT_FALSE(bodies[0].contains("WebPostRowData"));
}

TEST_F(WebPosterTest, DatabaseThatCannotOpenGivesOneLineAndFreesThePoster)
{
    ConnectionParams wrongKey = m_params;
    wrongKey.key = QStringLiteral("not-the-key");
    auto web = poster(wrongKey);

    web->PostRecentReadingsAsync();

    ASSERT_TRUE(waitFor([&] { return !web->isRunning(); }));
    const QStringList logged = lines();
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("WebPoster | DbError: "))) << logged[0].toStdString();
    // The error text must not reveal the database key.
    EXPECT_FALSE(logged[0].contains(QLatin1String("not-the-key")));
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(WebPosterTest, WebOffOrAnIncompleteMailIniStartsNothing)
{
    addReading(addMeter(QStringLiteral("SN1")), kNow.addSecs(-60));
    auto web = poster(m_params);

    switchWeb(false);
    web->PostRecentReadingsAsync();
    EXPECT_FALSE(web->isRunning());

    // Switching web back on leaves the empty API key as the only reason not to start.
    switchWeb(true);
    writeMailIni(m_server.baseUrl(), QString());
    web->PostRecentReadingsAsync();
    EXPECT_FALSE(web->isRunning());

    // Destroying the poster first makes the two checks below cover its shutdown as well.
    web.reset();
    EXPECT_TRUE(m_server.requests().isEmpty());
    EXPECT_TRUE(lines().isEmpty());
}

} // namespace
