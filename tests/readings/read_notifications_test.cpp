/*
 * Tests read notifications from the writer to the ReadNotification table, and the error and
 * summary texts that go with readings. The database tests share one path: add() queues a
 * notification, waits for the writers to go idle, then runs pending Qt events, so that both the
 * table and the fake host are settled before anything is compared. The text tests need no station;
 * they fill a TSayacKontekst or pass plain values and compare the returned strings.
 */
#include "readings/read_notifications.h"

#include "fake_readings_host.h"
#include "readings_db_fixture.h"

#include "comm/sayac_nokta.h"
#include "platform/registry_settings.h"
#include "readings/reading_writers.h"

#include <QCoreApplication>

namespace {

// The two times differ in day and hour, so a row or text that swapped the system time and the
// meter time could not compare equal.
const QDateTime kSystem(QDate(2024, 3, 20), QTime(12, 0, 0));
const QDateTime kMeter(QDate(2024, 3, 15), QTime(10, 15, 30));

class ReadNotificationsTest : public ReadingsDbFixture
{
protected:
    void SetUp() override
    {
        ReadingsDbFixture::SetUp();
        m_meter = addMeter(QStringLiteral("12345678"));
    }

    // Queues one notification and returns once its outcome can be observed. A failed ASSERT in
    // here only leaves this helper; the calling test goes on with its next line.
    void add(const QString &severity, int meterId)
    {
        m_writers.AddReadNotificationAsync({notification::kTabloSummary, severity, notification::kManualOrScenario,
                                            QStringLiteral("Rows=1"), meterId, kSystem, kMeter});
        ASSERT_TRUE(m_writers.waitUntilIdle(std::chrono::seconds(60)));
        // Completions run from this thread's event loop, so an idle writer alone does not mean
        // that the host has been told.
        QCoreApplication::processEvents();
    }

    QStringList stored() const
    {
        return rows("SELECT MeterId, NotificationType, Severity, Source, SystemAt, MeterAt, Message "
                    "FROM ReadNotification ORDER BY Id");
    }

    int m_meter = 0;
    // The order of these members matters: the notifier takes the host, and the writers take both,
    // so the writers are declared last and destroyed first.
    FakeReadingsHost m_host;
    ReadNotifier m_notifier{m_host};
    ReadingWriters m_writers{m_host, m_notifier, params()};
};

TEST_F(ReadNotificationsTest, StoresTheRowWithItsTimes)
{
    add(notification::kInfo, m_meter);
    EXPECT_EQ(stored(), QStringList{QStringLiteral("%1|TABLO_SUMMARY|INFO|MANUAL_OR_SCENARIO|2024-03-20 12:00:00|"
                                                   "2024-03-15 10:15:30|Rows=1")
                                        .arg(m_meter)});
    // The fixture left the data module's own connection closed, and storing a notification must
    // not open it: the row comes in through the writers' connection.
    EXPECT_FALSE(m_dm->conQDB1().connected());
}

struct LevelCase
{
    const char *name;
    int logLevel;
    const char *severity;
    // Whether a row is expected in the table at this log level.
    bool stored;
};

class NotificationLevelTest : public ReadNotificationsTest, public ::testing::WithParamInterface<LevelCase>
{
};

TEST_P(NotificationLevelTest, FollowsTheLogLevel)
{
    // The level has to be set before add(), because by the time add() returns the notification has
    // already been stored or dropped.
    writeLogLevel(GetParam().logLevel);
    add(QString::fromUtf8(GetParam().severity), m_meter);
    EXPECT_EQ(stored().size(), GetParam().stored ? 1 : 0);
}

// Level 0 lets WARN through and holds INFO back; levels 1 and 2 let INFO through. The lower-case
// "info" at 0 shows that severity is compared without regard to case: it is dropped just as "INFO"
// is.
INSTANTIATE_TEST_SUITE_P(Levels, NotificationLevelTest,
                         ::testing::Values(LevelCase{"WarnAtZero", 0, "WARN", true},
                                           LevelCase{"InfoAtZero", 0, "INFO", false},
                                           LevelCase{"LowerCaseInfoAtZero", 0, "info", false},
                                           LevelCase{"InfoAtOne", 1, "INFO", true},
                                           LevelCase{"InfoAtTwo", 2, "INFO", true}),
                         [](const ::testing::TestParamInfo<LevelCase> &param) { return std::string(param.param.name); });

TEST_F(ReadNotificationsTest, DropsRowsWithoutAMeterSilently)
{
    // WARN is stored even at log level 0, so the level cannot be what drops these three rows; the
    // meter id is. Neither 0 nor -3 can name a meter, and 4242 is an id that was never added.
    add(notification::kWarn, 0);
    add(notification::kWarn, -3);
    add(notification::kWarn, 4242); // refused by the foreign key
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_TRUE(m_host.log.isEmpty());
}

TEST_F(ReadNotificationsTest, RefreshesThePaneOnlyWhenTheConnectionWasOpen)
{
    // The meter is already the shown one here, so the closed connection is the only thing that
    // holds the first refresh back.
    m_host.shownMeter = m_meter;
    add(notification::kWarn, m_meter);
    EXPECT_TRUE(m_host.refreshedNotifications.isEmpty());
    m_dm->conQDB1().connect();
    add(notification::kWarn, m_meter);
    EXPECT_EQ(m_host.refreshedNotifications, QList<int>{m_meter});
    EXPECT_TRUE(m_dm->conQDB1().connected());
    // With the connection still open but another meter shown, the third notification adds no
    // refresh and the list keeps its single entry.
    m_host.shownMeter = m_meter + 1;
    add(notification::kWarn, m_meter);
    EXPECT_EQ(m_host.refreshedNotifications.size(), 1);
}

TEST(ReadErrorTexts, NameTheRunTheMeterAndTheConnection)
{
    TSayacKontekst ctx;
    ctx.SaySer = QStringLiteral("12345678");
    ctx.Grup = QStringLiteral("PROFIL");
    ctx.Komut = QStringLiteral("P.01");
    ctx.ConnectionType = QStringLiteral("tcpip");
    ctx.IpNo = QStringLiteral("10.0.0.5");
    ctx.IpPort = QStringLiteral("4001");
    ctx.RetryAttempt = 3;
    ctx.RetryMax = 3;
    // SenaryoId has not been set yet, which gives "Oto/Manuel" as the run. The connection type is
    // matched without regard to case: "tcpip" is written as "TCP@" with address and port.
    EXPECT_EQ(readErrorSource(ctx), QStringLiteral("Oto/Manuel | 12345678 | PROFIL/P.01 | TCP@10.0.0.5:4001"));
    // The blanks around the reason are trimmed before it is put between the attempt count and the
    // connection.
    EXPECT_EQ(readErrorMessage(ctx, QStringLiteral("  [TIMEOUT] ")),
              QStringLiteral("PROFIL/P.01: deneme 3/3 başarısız. [TIMEOUT] | TCP@10.0.0.5:4001"));

    // A scenario number replaces "Oto/Manuel" by "Senaryo #7". The address and port are still
    // filled in, yet the optical connection shows only its COM port, so the type decides which
    // fields are used.
    ctx.SenaryoId = 7;
    ctx.ConnectionType = QStringLiteral("OPTIC");
    ctx.ComPort = 3;
    EXPECT_EQ(readErrorSource(ctx), QStringLiteral("Senaryo #7 | 12345678 | PROFIL/P.01 | Optic COM3"));
    ctx.ConnectionType = QStringLiteral("RS485");
    ctx.Baud = 9600;
    EXPECT_EQ(readErrorConnectionText(ctx), QStringLiteral("RS485 COM3 9600 baud"));
    // The whole message is capped at 1000 characters, whatever the length of the reason: 2000
    // characters go in and 1000 come out.
    EXPECT_EQ(readErrorMessage(ctx, QString(2000, u'x')).size(), 1000);
}

// A reading that ends before its last attempt (its readout came whole but
// stored nothing) says no attempt follows.
TEST(ReadErrorTexts, AFinalFailureSaysNoAttemptFollows)
{
    TSayacKontekst ctx;
    ctx.Grup = QStringLiteral("LOG");
    ctx.Komut = QStringLiteral("P.200");
    ctx.ConnectionType = QStringLiteral("TCPIP");
    ctx.IpNo = QStringLiteral("10.0.0.5");
    ctx.IpPort = QStringLiteral("4001");
    ctx.RetryAttempt = 1;
    ctx.RetryMax = 3;
    // Attempt 1 of 3 would normally suggest two more, so the text adds that it will not be tried
    // again. The reason is trimmed here as well.
    EXPECT_EQ(readErrorFinalMessage(ctx, QStringLiteral(" kayıt yok ")),
              QStringLiteral("LOG/P.200: deneme 1/3 başarısız, tekrar denenmeyecek. kayıt yok | TCP@10.0.0.5:4001"));
    // The longer wording keeps to the same cap of 1000 characters.
    EXPECT_EQ(readErrorFinalMessage(ctx, QString(2000, u'x')).size(), 1000);
}

TEST(SummaryTexts, CarryTheirCountsAndTimes)
{
    EXPECT_EQ(tabloSummaryMessage(12, kMeter, 7), QStringLiteral("Rows=12 ReadDT=2024-03-15 10:15:30 DiffMin=7"));
    EXPECT_EQ(profilSummaryMessage(QStringLiteral("P.01"), QStringLiteral("MeterData"), 2, kMeter),
              QStringLiteral("Komut=P.01 Table=MeterData Gaps=2 LastMeterAt=2024-03-15 10:15:30"));
    EXPECT_EQ(eventSummaryMessage(QStringLiteral("P.211"), kMeter),
              QStringLiteral("Komut=P.211 LastMeterAt=2024-03-15 10:15:30"));
    // The range takes its start first and its end second, here the meter time and then the later
    // system time.
    EXPECT_EQ(osfSummaryMessage(kMeter, kSystem),
              QStringLiteral("Range=2024-03-15 10:15:30..2024-03-20 12:00:00"));
}

} // namespace
