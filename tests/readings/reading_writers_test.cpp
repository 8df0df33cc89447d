/*
 * Tests the background writers against a real database: what they store, what their completions
 * tell the host, and what is left out when something fails or the window closes. Each test queues
 * writes, then calls settle() or drain() before it reads tables, notifications or the fake host's
 * counters. Writes and completions are separate steps, so several tests check that one can succeed
 * while the other fails or is skipped.
 */
#include "readings/reading_writers.h"

#include "readings/read_notifications.h"

#include "fake_readings_host.h"
#include "readings_db_fixture.h"

#include "comm/sayac_nokta.h"

#include <QCoreApplication>

namespace {

class ReadingWritersTest : public ReadingsDbFixture
{
protected:
    void SetUp() override
    {
        ReadingsDbFixture::SetUp();
        m_meter = addMeter(QStringLiteral("12345678"));
        m_ctx.SayId = m_meter;
        m_ctx.SaySer = QStringLiteral("12345678");
        m_ctx.Grup = QStringLiteral("TABLO");
        m_ctx.Komut = QStringLiteral("0");
        // Refreshes may depend on which meter the window shows, so the host shows the one being
        // written.
        m_host.shownMeter = m_meter;
    }

    // Waiting for the writers covers the database work; processing events then runs the
    // completions, which store nothing in the host's counters until this thread gets to them.
    void settle()
    {
        ASSERT_TRUE(m_writers.waitUntilIdle(std::chrono::seconds(60)));
        QCoreApplication::processEvents();
    }

    QStringList notifications() const
    {
        return rows("SELECT NotificationType, Message FROM ReadNotification ORDER BY Id");
    }

    int m_meter = 0;
    TSayacKontekst m_ctx;
    // The writers refer to the host and the notifier, so they come after both and are destroyed
    // before them.
    FakeReadingsHost m_host;
    ReadNotifier m_notifier{m_host};
    ReadingWriters m_writers{m_host, m_notifier, params()};
};

TEST_F(ReadingWritersTest, EveryKindReachesTheDatabaseAndReportsBack)
{
    m_host.ekranActive = true;
    // The literal is split after \x02 because a hex escape takes in all hex digits that follow;
    // joined, the "1" of "1.8.0" would become part of the character.
    m_writers.pDBWriteMeterRawAsync(m_ctx, QStringLiteral("/EMH5\r\n\x02") + QStringLiteral("1.8.0(1)\r\n!"),
                                    QStringLiteral("TABLO"));
    m_writers.pDBWriteTabloData(m_ctx, {QStringLiteral("0.9.2(240315)"), QStringLiteral("1.8.0(1*kWh)")},
                                QStringLiteral("EMH"));
    m_writers.pDBWriteProfilData(m_meter, QStringLiteral("P.01"),
                                 {QStringLiteral("P.01(0240315000000)(00)(15)(1)(1.5.0)(kW)"), QStringLiteral("(1)")},
                                 15, 1);
    m_writers.pDBWriteEventData(m_meter, QStringLiteral("P.211"), {QStringLiteral("P.211(0240315101500)(2000)(x)(0)")});
    settle();

    EXPECT_EQ(rows("SELECT RType FROM MeterRL"), QStringList{QStringLiteral("TABLO")});
    EXPECT_EQ(rows("SELECT count(*) FROM MeterTable"), QStringList{QStringLiteral("2")});
    // The readout's digits 0240315000000 are stored as 2024-03-15 00:00:00, and in the event below
    // 0240315101500 becomes 10:15:00 on the same day.
    EXPECT_EQ(rows("SELECT MeterDateTime FROM MeterData"), QStringList{QStringLiteral("2024-03-15 00:00:00")});
    EXPECT_EQ(rows("SELECT EventDateTime FROM MeterEvent"), QStringList{QStringLiteral("2024-03-15 10:15:00")});
    const QStringList got = notifications();
    // Four writes leave three summaries: the raw readout has none of its own.
    ASSERT_EQ(got.size(), 3) << lines(got);
    // DiffMin is the only part that depends on when the test runs, so the comparison stops just
    // before its value.
    EXPECT_TRUE(got[0].startsWith(QLatin1String("TABLO_SUMMARY|Rows=2 ReadDT=2024-03-15 00:00:00 DiffMin=")));
    EXPECT_EQ(got[1], QStringLiteral("PROFIL_SUMMARY|Komut=P.01 Table=MeterData Gaps=0 LastMeterAt=2024-03-15 00:00:00"));
    EXPECT_EQ(got[2], QStringLiteral("EVENT_SUMMARY|Komut=P.211 LastMeterAt=2024-03-15 10:15:00"));
    // Only the raw write reopens the raw view. The watch screen is refreshed once for the four
    // writes; the next test shows that an index table write alone is enough to cause it.
    EXPECT_EQ(m_host.rawViewReopens, 1);
    EXPECT_EQ(m_host.showVeriMeterCalls, 3);
    EXPECT_EQ(m_host.ekranRefreshes, 1);
    EXPECT_TRUE(m_host.log.isEmpty()) << lines(m_host.log);
}

TEST_F(ReadingWritersTest, AFailingInspectionViewLeavesTheWatchScreenAndSummaryToCome)
{
    m_host.ekranActive = true;
    // The fake still counts the call before the failure is felt, so the count of 1 below proves
    // that the view was tried.
    m_host.showVeriMeterFails = true;
    m_writers.pDBWriteTabloData(m_ctx, {QStringLiteral("0.9.2(240315)"), QStringLiteral("1.8.0(1*kWh)")},
                                QStringLiteral("EMH"));
    settle();
    EXPECT_EQ(m_host.showVeriMeterCalls, 1);
    EXPECT_EQ(m_host.ekranRefreshes, 1);
    EXPECT_EQ(notifications().size(), 1);
    EXPECT_TRUE(m_host.log.isEmpty()) << lines(m_host.log);
}

TEST_F(ReadingWritersTest, FailuresAreLoggedWithoutSummaries)
{
    // The first write is for an existing meter, so its only trouble is the view that fails in the
    // completion; the two after it fail in the database.
    m_host.rawViewFails = true;
    m_writers.pDBWriteMeterRawAsync(m_ctx, QStringLiteral("raw"), QStringLiteral("TABLO"));
    // Changing the context after the first call does not touch the write already queued: its log
    // line is the view's error, not a refused save.
    m_ctx.SayId = 4242; // a meter deleted meanwhile
    m_writers.pDBWriteMeterRawAsync(m_ctx, QStringLiteral("raw"), QStringLiteral("TABLO"));
    m_writers.pDBWriteTabloData(m_ctx, {QStringLiteral("1.8.0(1*kWh)")}, QStringLiteral("EMH"));
    settle();
    ASSERT_EQ(m_host.log.size(), 3) << lines(m_host.log);
    EXPECT_EQ(m_host.log[0], QStringLiteral("HATA [HamVeri görünümü]: grid query failed"));
    EXPECT_TRUE(m_host.log[1].startsWith(QLatin1String("HATA [HamVeri kayit]: "))) << lines(m_host.log);
    // A failed index table write is logged under its table name and not with the "HATA" mark the
    // raw writes use, so a filter on that word would miss it.
    EXPECT_TRUE(m_host.log[2].startsWith(QStringLiteral("[MeterTable] Transaction başarısız: ")));
    EXPECT_TRUE(notifications().isEmpty());
}

TEST_F(ReadingWritersTest, EmptyListsAndNoDatabaseSourceWriteNothing)
{
    // An empty list is nothing to store, not an error, so neither call leaves a log line.
    m_writers.pDBWriteTabloData(m_ctx, QStringList(), QStringLiteral("EMH"));
    m_writers.pDBWriteEventData(m_meter, QStringLiteral("P.211"), {});
    // Default parameters name no database source. Such writers accept the call, become idle and
    // drop the readout without a log line.
    ReadingWriters withoutSource(m_host, m_notifier, ConnectionParams());
    withoutSource.pDBWriteMeterRawAsync(m_ctx, QStringLiteral("raw"), QStringLiteral("TABLO"));
    ASSERT_TRUE(withoutSource.waitUntilIdle(std::chrono::seconds(60)));
    settle();
    EXPECT_TRUE(rows("SELECT * FROM MeterRL").isEmpty());
    EXPECT_TRUE(m_host.log.isEmpty());
}

TEST_F(ReadingWritersTest, CompletionsDoNothingWhileTheWindowCloses)
{
    // Closing stops the completion but not the write: the row count of 1 shows that the reading is
    // kept, while the summary and the view refresh are left out.
    m_host.closing = true;
    m_writers.pDBWriteTabloData(m_ctx, {QStringLiteral("1.8.0(1*kWh)")}, QStringLiteral("EMH"));
    settle();
    EXPECT_EQ(rows("SELECT count(*) FROM MeterTable"), QStringList{QStringLiteral("1")});
    EXPECT_TRUE(notifications().isEmpty());
    EXPECT_EQ(m_host.showVeriMeterCalls, 0);
}

TEST_F(ReadingWritersTest, DrainFinishesQueuedWritesAndRefusesLaterOnes)
{
    for (int i = 0; i < 10; ++i)
        m_writers.pDBWriteMeterRawAsync(m_ctx, QStringLiteral("raw %1").arg(i), QStringLiteral("TABLO"));
    // All ten rows are in the table as soon as drain() returns, without settle(), because draining
    // waits for what was queued before it.
    EXPECT_EQ(m_writers.drain(), 0);
    EXPECT_EQ(rows("SELECT count(*) FROM MeterRL"), QStringList{QStringLiteral("10")});
    m_writers.pDBWriteMeterRawAsync(m_ctx, QStringLiteral("late"), QStringLiteral("TABLO"));
    // The refusal is logged within the call itself, so no events need to run first. The message
    // names the write that was lost.
    ASSERT_EQ(m_host.log.size(), 1);
    EXPECT_TRUE(m_host.log[0].contains(QLatin1String("MeterRL TABLO")));
}

} // namespace

namespace {

TEST_F(ReadingWritersTest, WindowWritesRunInTurnAndReportBack)
{
    // The completions hold this list by reference, so settle() has to run them before the test's
    // scope ends.
    QStringList results;
    // The completion gets an empty error text on success, which leaves the bare "ok:" compared
    // below.
    m_writers.RunInWriteTransactionAsync(
        QStringLiteral("EkranObis"),
        [](Database &db) { db.exec("INSERT INTO EkranObis (ObisCode, SortOrder, Kaydet) VALUES ('1.8.0', 1, 1)"); },
        [&](const QString &error) { results << QStringLiteral("ok:") + error; });
    m_writers.RunInWriteTransactionAsync(
        QStringLiteral("EkranObis twice"),
        [](Database &db) {
            // This insert is valid by itself. It is there to show that the next one, which repeats
            // the code 1.8.0, takes the whole transaction back with it.
            db.exec("INSERT INTO EkranObis (ObisCode, SortOrder, Kaydet) VALUES ('2.8.0', 2, 1)");
            db.exec("INSERT INTO EkranObis (ObisCode, SortOrder, Kaydet) VALUES ('1.8.0', 3, 1)");
        },
        [&](const QString &error) { results << QStringLiteral("failed:") + error; });
    settle();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0], QStringLiteral("ok:"));
    EXPECT_TRUE(results[1].contains(QLatin1String("UNIQUE"))) << results[1].toStdString();
    // Had the failed transaction been kept in part, 2.8.0 would be listed here too.
    EXPECT_EQ(rows("SELECT ObisCode FROM EkranObis"), QStringList{QStringLiteral("1.8.0")});
}

} // namespace
