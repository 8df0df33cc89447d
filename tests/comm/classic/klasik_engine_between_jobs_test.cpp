#include "klasik_engine_fixture.h"

#include <QTimer>

// A run of two entries over TCP whose meter (or its converter) hangs up after
// the first readout, before the next sign-on: the next entry opens the
// connection again and is read; when the connection cannot be opened again,
// that entry ends with a line of its own.
namespace {

struct BetweenJobsCase
{
    const char *name;
    const char *grup;
    const char *komut;
    const char *rType;
    QByteArray storedPart;
    // The meter hangs up this long after its first data message: after the
    // job's end, before the next job's answer, at this tick scale.
    int hangUpAfterMs;
    double tickScale;
    // The meter goes away this long after the first readout was handed
    // over: after the job's end, before the next sign-on.
    int goneAfterMs;
};

void PrintTo(const BetweenJobsCase &c, std::ostream *os)
{
    *os << c.name;
}

class KlasikEngineBetweenJobsFixture : public KlasikEngineTest, public ::testing::WithParamInterface<BetweenJobsCase>
{
protected:
    QString allLogs() const
    {
        return QStringLiteral("-- comm:\n") + commLog.join(u'\n') + QStringLiteral("\n-- main:\n") + otoLog.join(u'\n');
    }

    void queueTwo(const BetweenJobsCase &c)
    {
        const QString grup = QString::fromLatin1(c.grup);
        const QString komut = QString::fromLatin1(c.komut);
        for (int i = 0; i < 2; ++i)
            engine->queue().push_back(job(grup, komut, QStringLiteral("TCPIP")));
    }
};

class KlasikEngineHangUpBetweenJobsTest : public KlasikEngineBetweenJobsFixture
{
};

class KlasikEngineGoneBetweenJobsTest : public KlasikEngineBetweenJobsFixture
{
};

class KlasikEngineDroppedBetweenJobsTest : public KlasikEngineBetweenJobsFixture
{
};

const QString kTcpClosed = QStringLiteral("TCP-IP Bağlantı kapandı  ");

} // namespace

TEST_P(KlasikEngineHangUpBetweenJobsTest, HangUpBeforeTheNextAnswerReadsTheNextEntryOnANewConnection)
{
    const BetweenJobsCase &c = GetParam();
    ScopedTickScale scale(c.tickScale);
    MeterFaults faults;
    faults.hangUpAfterDataMs = c.hangUpAfterMs;
    startTcpMeter(faults);
    queueTwo(c);
    ASSERT_TRUE(runToEnd(120000)) << allLogs().toStdString();

    ASSERT_EQ(stored.size(), 2u) << allLogs().toStdString();
    for (const KlasikEngine::Readout &readout : stored) {
        EXPECT_EQ(readout.rType, QString::fromLatin1(c.rType));
        EXPECT_TRUE(readout.raw.contains(c.storedPart)) << readout.raw.left(200).toStdString();
    }
    EXPECT_EQ(meter->connectionCount(), 2) << allLogs().toStdString();
    EXPECT_EQ(meter->signOnCount(), 2) << allLogs().toStdString();
    EXPECT_TRUE(logged(commLog, kTcpClosed)) << allLogs().toStdString();
    EXPECT_TRUE(otoLog.filter(QStringLiteral("HATA")).isEmpty()) << allLogs().toStdString();
    EXPECT_EQ(runsEnded, 1);
    EXPECT_FALSE(engine->isRunning());
    EXPECT_FALSE(engine->isPortOpen());
    EXPECT_TRUE(controlsOn);
}

TEST_P(KlasikEngineGoneBetweenJobsTest, ConnectionThatCannotBeOpenedAgainEndsTheNextEntryWithItsOwnLine)
{
    const BetweenJobsCase &c = GetParam();
    ScopedTickScale scale(c.tickScale);
    startTcpMeter();
    queueTwo(c);
    // The meter goes away after the first readout: the connection closes
    // and no other is taken.
    engine->setReadoutHandler([this, &c](const KlasikEngine::Readout &r) {
        stored.push_back(r);
        QTimer::singleShot(c.goneAfterMs, engine.get(), [this] { meter->stop(); });
    });
    ASSERT_TRUE(runToEnd(120000)) << allLogs().toStdString();

    ASSERT_EQ(stored.size(), 1u) << allLogs().toStdString();
    const QString entry = QStringLiteral("(%1/%2)").arg(QString::fromLatin1(c.grup), QString::fromLatin1(c.komut));
    const QStringList failed = otoLog.filter(QStringLiteral("HATA: Port açılamadı: TCP 127.0.0.1:"));
    ASSERT_EQ(failed.size(), 1) << allLogs().toStdString();
    EXPECT_TRUE(failed.first().endsWith(entry)) << failed.first().toStdString();
    EXPECT_TRUE(logged(commLog, kTcpClosed)) << allLogs().toStdString();
    EXPECT_EQ(runsEnded, 1);
    EXPECT_TRUE(engine->queue().empty());
    EXPECT_FALSE(engine->isRunning());
    EXPECT_FALSE(engine->isPortOpen());
    EXPECT_TRUE(controlsOn);
}

// The converter hangs up after the first readout and takes the next entry's
// connection only to drop it at once (its serial side busy, its meter gone):
// the run ends there, naming the entry it cut and every entry left unread.
TEST_P(KlasikEngineDroppedBetweenJobsTest, ConnectionDroppedBeforeTheAnswerNamesItsEntryAndTheUnreadOnes)
{
    const BetweenJobsCase &c = GetParam();
    ScopedTickScale scale(c.tickScale);
    MeterFaults faults;
    faults.hangUpAfterDataMs = c.hangUpAfterMs;
    faults.linksServed = 1;
    startTcpMeter(faults);
    queueTwo(c);
    engine->queue().push_back(job(QStringLiteral("LOG"), QStringLiteral("P.200"), QStringLiteral("TCPIP")));
    ASSERT_TRUE(runToEnd(120000)) << allLogs().toStdString();

    ASSERT_EQ(stored.size(), 1u) << allLogs().toStdString();
    EXPECT_EQ(meter->connectionCount(), 2) << allLogs().toStdString();
    const QString entry = QString::fromLatin1(c.grup) + u'/' + QString::fromLatin1(c.komut);
    EXPECT_EQ(otoLog.filter(QStringLiteral("HATA")),
              QStringList{QStringLiteral("HATA: Bağlantı okuma bitmeden kapandı (%1)").arg(entry)})
        << allLogs().toStdString();
    EXPECT_EQ(otoLog.filter(QStringLiteral("Okunmadan kalan")),
              QStringList{QStringLiteral("Okunmadan kalan komutlar (tekrar okuyunuz): %1, LOG/P.200").arg(entry)})
        << allLogs().toStdString();
    EXPECT_EQ(runsEnded, 1);
    EXPECT_TRUE(engine->queue().empty());
    EXPECT_FALSE(engine->isRunning());
    EXPECT_FALSE(engine->isPortOpen());
    EXPECT_TRUE(controlsOn);
}

// The table: 10 ticks to its block check's judgement, 10 to the next set-up,
// 60 to the next sign-on and 10 more to its request (0.55 s, 1.1 s, 4.4 s and
// 4.95 s at full speed). The profile at half speed: 20 + 12 ticks to its
// judgement, 20 to its end, 10 to the next set-up, 60 to the next sign-on
// (0.88 s, 1.43 s, 1.7 s and 3.36 s).
const BetweenJobsCase kTables{"Tables", "TABLO", "0", "TABLO", "96.1.0(12345678)", 2000, 1.0, 1500};
const BetweenJobsCase kProfiles{"LoadProfiles", "PROFIL", "P.01", "P.01", "P.01(", 2500, 0.5, 1000};

// The meter does not read while it waits to hang up: the last case's sign-on
// request goes out on the kept connection and is never answered.
INSTANTIATE_TEST_SUITE_P(
    TwoEntries, KlasikEngineHangUpBetweenJobsTest,
    ::testing::Values(kTables, kProfiles,
                      BetweenJobsCase{"TablesHangingUpAfterTheNextSignOnRequest", "TABLO", "0", "TABLO",
                                      "96.1.0(12345678)", 5500, 1.0, 0}),
    [](const ::testing::TestParamInfo<BetweenJobsCase> &param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(
    TwoEntries, KlasikEngineGoneBetweenJobsTest, ::testing::Values(kTables, kProfiles),
    [](const ::testing::TestParamInfo<BetweenJobsCase> &param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(
    TwoEntriesAndALog, KlasikEngineDroppedBetweenJobsTest, ::testing::Values(kTables, kProfiles),
    [](const ::testing::TestParamInfo<BetweenJobsCase> &param) { return std::string(param.param.name); });
