#include "comm/kanal_pool.h"
#include "db/tf_dm.h"
#include "readings/read_done_controller.h"
#include "readings/readout_parser.h"

#include "readdone_support.h"
#include "support/station_fixture.h"

using namespace readdone_test;

namespace {

const QDateTime kNow(QDate(2024, 3, 20), QTime(10, 11, 12));

// A channel whose session runs until the test ends it.
class FakeChannel final : public IKanalChannel
{
public:
    void AddToQueue(PSayacNokta item) override { queue.push_back(std::move(item)); }
    void ClearQueue() override { queue.clear(); }
    void StartSession() override
    {
        running = !queue.empty();
        queue.clear();
    }
    void StopSession() override { running = false; }
    bool IsIdle() const override { return queue.empty() && !running; }
    std::int32_t QueueCount() const override { return std::int32_t(queue.size()); }
    void ISetDil(std::int32_t) override {}
    void ISetKanalAd(const QString &value) override { name = value; }
    QString IGetKanalAd() const override { return name; }
    void ISetOnLog(TKanalLogEvent value) override { onLog = std::move(value); }
    void ISetOnReadDone(TKanalReadDoneEvent value) override { onReadDone = std::move(value); }
    void ISetOnSessionDone(TKanalSessionDone value) override { onDone = std::move(value); }
    void IClearLogs() override { ++clears; }
    void ISetUseIndyTCP(bool) override {}
    void ISetOperationTimeoutMs(std::int32_t) override {}
    void ISetVisible(bool value) override { visible = value; }

    void endSession()
    {
        running = false;
        onDone(this);
    }

    QString name;
    std::vector<PSayacNokta> queue;
    TKanalLogEvent onLog;
    TKanalReadDoneEvent onReadDone;
    TKanalSessionDone onDone;
    bool running = false;
    bool visible = false;
    int clears = 0;
};

struct RecordingHooks final : ReadRunHooks
{
    bool OtoGrupAktifMi() const override { return otoGrup; }
    bool SenaryoAktifMi() const override { return senaryo; }
    void RunPendingSenaryoPostActions() override { ++postActions; }
    void RefreshOtoGrupList() override { ++groupRefreshes; }
    bool otoGrup = false;
    bool senaryo = false;
    int postActions = 0;
    int groupRefreshes = 0;
};

struct RecordingPoster final : RecentReadingsPoster
{
    void PostRecentReadingsAsync() override { ++posts; }
    int posts = 0;
};

struct RecordingIndex final : IndexReadoutParser
{
    void parseIndexReadout(const QString &raw, const TSayacKontekst &ctx) override
    {
        parsed.append(ctx.Grup + u':' + raw.left(8));
    }
    QStringList parsed;
};

std::vector<PSayacNokta> jobs(int count)
{
    std::vector<PSayacNokta> list;
    for (int i = 0; i < count; ++i) {
        auto job = std::make_unique<TSayacNokta>();
        job->Grup = QStringLiteral("TABLO");
        job->Komut = QStringLiteral("0");
        list.push_back(std::move(job));
    }
    return list;
}

class ReadDoneControllerTest : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        pool = std::make_unique<KanalPool>();
        pool->setChannelFactory([this](bool) {
            auto channel = std::make_unique<FakeChannel>();
            channels.push_back(channel.get());
            return std::unique_ptr<IKanalChannel>(std::move(channel));
        });
        parser = std::make_unique<ReadoutParser>(ReadoutParser::Services{
            &writers, &index, &opener, [this](const QString &line) { logLines.append(line); }, [] { return kNow; }});
        ReadDoneController::Services services;
        services.pool = pool.get();
        services.parser = parser.get();
        services.writers = &writers;
        services.notifications = &notifications;
        services.opener = &opener;
        services.runHooks = &hooks;
        services.poster = &poster;
        services.webEnabled = [this] { return webEnabled; };
        services.log = [this](const QString &line) { logLines.append(line); };
        services.logLine = [this](const QString &line, int level) {
            logLines.append(QString::number(level) + u' ' + line);
        };
        services.now = [] { return kNow; };
        if (withDatabase) {
            dm = std::make_unique<TfDm>();
            ConnectionHold hold(dm->conQDB1());
            hold.db().exec("INSERT INTO Meter (Id, SerialNumber, MeterCode) VALUES (9, 'OSF1', 'Hat')");
            services.connection = &dm->conQDB1();
        }
        controller = std::make_unique<ReadDoneController>(services);
        controller->attachToPool();
    }
    void TearDown() override
    {
        controller.reset();
        pool.reset();
        dm.reset();
        StationFixture::TearDown();
    }

    static TSayacKontekst job(const QString &grup, const QString &komut)
    {
        TSayacKontekst ctx;
        ctx.SayId = 9;
        ctx.SaySer = QStringLiteral("OSF1");
        ctx.SayDes = QStringLiteral("Hat");
        ctx.Carpan = 1;
        ctx.Grup = grup;
        ctx.Komut = komut;
        ctx.ConnectionType = QStringLiteral("RS485");
        ctx.ComPort = 2;
        ctx.Baud = 9600;
        ctx.RetryMax = 3;
        return ctx;
    }

    int count(const QString &type) const
    {
        return int(std::count_if(notifications.rows.begin(), notifications.rows.end(),
                                 [&](const auto &row) { return row.type == type; }));
    }

    bool withDatabase = false;
    bool webEnabled = true;
    RecordingWriters writers;
    RecordingNotifications notifications;
    RecordingOpener opener;
    RecordingHooks hooks;
    RecordingPoster poster;
    RecordingIndex index;
    QStringList logLines;
    std::vector<FakeChannel *> channels;
    std::unique_ptr<TfDm> dm;
    std::unique_ptr<KanalPool> pool;
    std::unique_ptr<ReadoutParser> parser;
    std::unique_ptr<ReadDoneController> controller;
};

TEST_F(ReadDoneControllerTest, FailedAttemptWithRetriesLeftLeavesNoNotification)
{
    TSayacKontekst ctx = job(QStringLiteral("TABLO"), QStringLiteral("0"));
    ctx.RetryAttempt = 1;
    ctx.RetryPending = true;
    controller->HandleKanalReadDone(nullptr, ctx, QString(), false, QStringLiteral(" IdentTimeout"));
    EXPECT_EQ(count(QStringLiteral("READ_ERROR")), 0);
    EXPECT_TRUE(logLines.filter(QStringLiteral("HATA [okuma]")).isEmpty());

    ctx.RetryAttempt = 3;
    ctx.RetryPending = false;
    controller->HandleKanalReadDone(nullptr, ctx, QString(), false, QStringLiteral(" IdentTimeout"));
    ASSERT_EQ(count(QStringLiteral("READ_ERROR")), 1);
    const auto &row = notifications.rows.front();
    EXPECT_EQ(row.severity, QStringLiteral("WARN"));
    EXPECT_EQ(row.message, QStringLiteral("TABLO/0: deneme 3/3 başarısız. IdentTimeout | RS485 COM2 9600 baud"));
    EXPECT_EQ(row.meterId, 9);
    EXPECT_EQ(logLines.filter(QStringLiteral("HATA [okuma]:  IdentTimeout okunmamıştır.")).size(), 1);
    EXPECT_TRUE(index.parsed.isEmpty()) << "a failed reading is not parsed";
    EXPECT_TRUE(writers.raws.empty());
}

TEST_F(ReadDoneControllerTest, ThirdAttemptAcceptedUnverifiedIsParsedWithoutNotification)
{
    TSayacKontekst ctx = job(QStringLiteral("LOG"), QStringLiteral("P.200"));
    ctx.RetryAttempt = 3;
    ctx.HamVeriKaydet = true;
    controller->HandleKanalReadDone(nullptr, ctx, programmingReadout({QStringLiteral("P.200(240315101500)(0001)(00)(1)")}),
                                    true, QStringLiteral("[BCC_UNVERIFIED_ACCEPTED]"));
    EXPECT_EQ(count(QStringLiteral("READ_ERROR")), 0);
    ASSERT_EQ(writers.raws.size(), 1u);
    EXPECT_EQ(writers.raws[0].readType, QStringLiteral("P.200")) << "a log is stored under its command";
    EXPECT_EQ(writers.events.size(), 1u);
}

TEST_F(ReadDoneControllerTest, SuccessWithAnotherWordInTheResultStillNotifies)
{
    controller->HandleKanalReadDone(nullptr, job(QStringLiteral("TABLO"), QStringLiteral("0")),
                                    tableReadout({QStringLiteral("1.8.0(1*kWh)")}), true, QStringLiteral("[BCC_MISSING]"));
    EXPECT_EQ(index.parsed.size(), 1);
    EXPECT_EQ(count(QStringLiteral("READ_ERROR")), 1);
}

TEST_F(ReadDoneControllerTest, UnacceptedBlockCheckOnTheLastAttemptIsKeptRawButNotParsed)
{
    TSayacKontekst ctx = job(QStringLiteral("TABLO"), QStringLiteral("0"));
    ctx.BccError = true;
    ctx.HamVeriKaydet = true;
    ctx.RetryAttempt = 2;
    ctx.RetryPending = true;
    const QString memo = tableReadout({QStringLiteral("1.8.0(1*kWh)")});
    controller->HandleKanalReadDone(nullptr, ctx, memo, false, QStringLiteral(" [BCC_ERR]"));
    EXPECT_TRUE(writers.raws.empty()) << "a retry follows: nothing stored yet";

    ctx.RetryAttempt = 3;
    ctx.RetryPending = false;
    controller->HandleKanalReadDone(nullptr, ctx, memo, false, QStringLiteral(" [BCC_ERR]"));
    ASSERT_EQ(writers.raws.size(), 1u);
    EXPECT_EQ(writers.raws[0].payload, memo);
    EXPECT_TRUE(index.parsed.isEmpty());
    EXPECT_EQ(count(QStringLiteral("READ_ERROR")), 1);
}

TEST_F(ReadDoneControllerTest, WebPostOnlyForReadingGroupsOutsideRuns)
{
    controller->HandleKanalReadDone(nullptr, job(QStringLiteral("TABLO"), QStringLiteral("0")),
                                    tableReadout({QStringLiteral("1.8.0(1*kWh)")}), true, QString());
    EXPECT_EQ(poster.posts, 1);
    controller->HandleKanalReadDone(nullptr, job(QStringLiteral("SERVIS"), QStringLiteral("7")),
                                    tableReadout({QStringLiteral("1.8.0(1*kWh)")}), true, QString());
    controller->HandleKanalReadDone(nullptr, job(QStringLiteral("KOMUTOKU"), QStringLiteral("_RSE")),
                                    QStringLiteral("/X\r\n_RSE(1)(BBBBBB)"), true, QString());
    EXPECT_EQ(poster.posts, 1) << "service tables and contactor answers are never posted";
    hooks.senaryo = true;
    controller->HandleKanalReadDone(nullptr, job(QStringLiteral("TABLO"), QStringLiteral("0")),
                                    tableReadout({QStringLiteral("1.8.0(1*kWh)")}), true, QString());
    hooks.senaryo = false;
    webEnabled = false;
    controller->HandleKanalReadDone(nullptr, job(QStringLiteral("TABLO"), QStringLiteral("0")),
                                    tableReadout({QStringLiteral("1.8.0(1*kWh)")}), true, QString());
    EXPECT_EQ(poster.posts, 1);
}

TEST_F(ReadDoneControllerTest, ContactorAnswerSetsTheSelector)
{
    QList<int> states;
    QObject::connect(controller.get(), &ReadDoneController::kontakStateRead, [&](int state) { states.append(state); });
    controller->HandleKanalReadDone(nullptr, job(QStringLiteral("KOMUTOKU"), QStringLiteral("_RSE")),
                                    QStringLiteral("/X\r\n_RSE(1)(ABBBBB)"), true, QString());
    EXPECT_EQ(states, QList<int>{1});
    EXPECT_TRUE(writers.raws.empty());
}

class ReadDoneOsfTest : public ReadDoneControllerTest
{
protected:
    void SetUp() override
    {
        withDatabase = true;
        ReadDoneControllerTest::SetUp();
        writeTemplate(productPath() + QStringLiteral("/OSF0702y.xls"), QStringLiteral("OSF"));
    }
};

TEST_F(ReadDoneOsfTest, OsfDuringAScenarioIsStoredExportedAndSummarisedButNotPosted)
{
    hooks.senaryo = true;
    controller->setVeriMeterId(9);
    QList<int> shown;
    QObject::connect(controller.get(), &ReadDoneController::veriMeterRefreshRequested,
                     [&](int id) { shown.append(id); });
    const QString memo = programmingReadout({QStringLiteral("P.01(240315000000)(00)(15)(2)(1.29.0)(kWh)(2.29.0)(kWh)"),
                                             QStringLiteral("(1)(2)"), QStringLiteral("(3)(4)")});
    controller->HandleKanalReadDone(nullptr, job(QStringLiteral("OSF"), QStringLiteral("P.01")), memo, true, QString());

    ASSERT_EQ(writers.raws.size(), 1u) << "OSF readouts are always kept raw";
    EXPECT_EQ(writers.raws[0].readType, QStringLiteral("OSF"));
    ConnectionHold hold(dm->conQDB1());
    Statement rows = hold.db().prepare("SELECT COUNT(*) FROM OsfData WHERE MeterId = 9");
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.integer(0), 2);
    ASSERT_EQ(count(QStringLiteral("OSF_SUMMARY")), 1) << logLines.join(u'\n').toStdString();
    EXPECT_EQ(notifications.rows.front().message, QStringLiteral("Range=2024-03-15 00:00:00..2024-03-15 00:15:00"));
    EXPECT_EQ(notifications.rows.front().source, QStringLiteral("OSF"));
    EXPECT_EQ(notifications.rows.front().meterAt, QDateTime(QDate(2024, 3, 15), QTime(0, 15)));
    EXPECT_TRUE(QFileInfo::exists(productPath() + QStringLiteral("/VLOKData/OSF1_Hat/2-OSF/0301_101112_OSF1_OSF.xls")));
    EXPECT_EQ(shown, QList<int>{9});
    EXPECT_EQ(poster.posts, 0);
}

TEST_F(ReadDoneOsfTest, MissingOsfTemplateIsLoggedAsAnExportFailure)
{
    QFile::remove(productPath() + QStringLiteral("/OSF0702y.xls"));
    controller->HandleKanalReadDone(nullptr, job(QStringLiteral("OSF"), QStringLiteral("P.01")),
                                    programmingReadout({QStringLiteral("P.01(240315000000)(00)(15)(2)"),
                                                        QStringLiteral("(1)(2)")}),
                                    true, QString());
    EXPECT_EQ(logLines.filter(QStringLiteral("HATA [OSF/export]: SheetError: ")).size(), 1)
        << logLines.join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("OSF_SUMMARY")), 0);
}

TEST_F(ReadDoneControllerTest, RunOfThreeChannelsWithABundleWaitingEndsExactlyOnce)
{
    int ended = 0;
    QObject::connect(controller.get(), &ReadDoneController::runEnded, [&] { ++ended; });
    pool->DispatchKanalIs(QStringLiteral("TCP@10.0.0.1:4001"), jobs(2));
    pool->DispatchKanalIs(QStringLiteral("TCP@10.0.0.2:4001"), jobs(1));
    pool->DispatchKanalIs(QStringLiteral("TCP@10.0.0.3:4001"), jobs(1));
    pool->DispatchKanalIs(QStringLiteral("TCP@10.0.0.1:4001"), jobs(1)); // waits for the busy key
    ASSERT_EQ(channels.size(), 3u);
    ASSERT_EQ(pool->waitingBundleCount(), 1);

    channels[1]->endSession();
    channels[2]->endSession();
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(channels[1]->visible) << "an ended session hides its panel";
    channels[0]->endSession(); // the waiting bundle starts on the same channel
    EXPECT_EQ(ended, 0) << "the bundle's session still runs";
    EXPECT_EQ(pool->waitingBundleCount(), 0);
    EXPECT_TRUE(channels[0]->running);
    EXPECT_EQ(hooks.postActions, 0);

    channels[0]->endSession();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(hooks.postActions, 1);
    EXPECT_EQ(hooks.groupRefreshes, 1);
    EXPECT_EQ(logLines.filter(QStringLiteral("Tüm oto okuma oturumları tamamlandı.")).size(), 1);
    for (FakeChannel *channel : channels)
        EXPECT_EQ(channel->clears, 1);
    EXPECT_FALSE(pool->otoAktif());

    // A session that ends outside a run changes nothing.
    channels[2]->endSession();
    EXPECT_EQ(ended, 1);
}

TEST_F(ReadDoneControllerTest, LastSessionWhileABundleWaitsForABusyKeyReportsTheCounts)
{
    int ended = 0;
    QObject::connect(controller.get(), &ReadDoneController::runEnded, [&] { ++ended; });
    pool->DispatchKanalIs(QStringLiteral("TCP@10.0.0.1:4001"), jobs(1));
    pool->DispatchKanalIs(QStringLiteral("TCP@10.0.0.2:4001"), jobs(1));
    pool->DispatchKanalIs(QStringLiteral("TCP@10.0.0.1:4001"), jobs(1));
    channels[1]->endSession();
    EXPECT_EQ(logLines.filter(QStringLiteral("Kanal oturumu bitti (aktif: 1, bekleyen kanal: 0, bekleyen is: 1)")).size(), 1)
        << logLines.join(u'\n').toStdString();
    EXPECT_EQ(ended, 0);
}

TEST_F(ReadDoneControllerTest, ChannelLinesReachTheMainLogWithTheirLevel)
{
    pool->DispatchKanalIs(QStringLiteral("TCP@10.0.0.1:4001"), jobs(1));
    channels[0]->onLog(channels[0], QStringLiteral("[..] TCP@10.0.0.1:4001: deneme 1/3 başarısız"));
    channels[0]->onLog(channels[0], QStringLiteral("TriggerData güvenli yakalama: x"));
    EXPECT_TRUE(logLines.contains(QStringLiteral("2 [..] TCP@10.0.0.1:4001: deneme 1/3 başarısız")));
    EXPECT_TRUE(logLines.contains(QStringLiteral("0 TriggerData güvenli yakalama: x")));
}

} // namespace
