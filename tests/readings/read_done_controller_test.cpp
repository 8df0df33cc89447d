/*
 * Checks what happens when a channel reports a finished reading and when a channel's session ends.
 * Readings are handed straight to HandleKanalReadDone; from there they go through the parser and
 * the writers to the tables, sheets, notifications and the web poster, so a test calls settle()
 * before it looks at stored results. Runs are started through the pool, with fake channels whose
 * sessions end when a test says so. The fakes for hooks, poster and host record calls, and their
 * switches decide whether a scenario is running or the web is enabled.
 */
#include "comm/kanal_pool.h"
#include "readings/read_done_controller.h"

#include "readdone_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace readdone_test;

namespace {

// A channel whose session runs until the test ends it.
class FakeChannel final : public IKanalChannel
{
public:
    void AddToQueue(PSayacNokta item) override { queue.push_back(std::move(item)); }
    void ClearQueue() override { queue.clear(); }
    // Starting takes the queued jobs away at once, as if the session had them in hand. With an
    // empty queue the channel stays idle, so running tells whether a start really had work.
    void StartSession() override
    {
        running = !queue.empty();
        queue.clear();
    }
    // Stops without calling onDone; only endSession() reports an end.
    void StopSession() override { running = false; }
    // Busy both while jobs wait in the queue and while the session runs, since StartSession
    // empties the queue.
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

    // Plays the end of a session. running is cleared before onDone because the handler may start a
    // waiting bundle on this very channel, which sets running again; clearing it afterwards would
    // wipe out that new session. onDone must have been set by then.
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

// Stands for the rest of the program around a run: the two flags are the answers a test wants
// given, the two counters tell how often the follow-up work was asked for.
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

// Counts the requests to post and sends nothing.
struct RecordingPoster final : RecentReadingsPoster
{
    void PostRecentReadingsAsync() override { ++posts; }
    int posts = 0;
};

// Makes a bundle of equal TABLO/0 jobs. Their content does not matter to the run tests, only how
// many there are; the caller owns them and passes them on to the pool.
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

// Puts the controller together with a real pool, parser and writers and with fakes at the edges.
// The channels are fakes too, so no test opens a port or a network connection.
class ReadDoneControllerTest : public ReaddoneFixture
{
protected:
    void SetUp() override
    {
        ReaddoneFixture::SetUp();
        meterId = addMeter(QStringLiteral("OSF1"));
        pool = std::make_unique<KanalPool>();
        // The pool owns each channel; the list keeps plain pointers in the order of creation, so
        // channels[0] belongs to the first key dispatched. These pointers are valid until the pool
        // is released in TearDown.
        pool->setChannelFactory([this](bool) {
            auto channel = std::make_unique<FakeChannel>();
            channels.push_back(channel.get());
            return std::unique_ptr<IKanalChannel>(std::move(channel));
        });
        ReadDoneController::Services services;
        services.pool = pool.get();
        services.parser = &parser;
        services.writers = &writers;
        services.runHooks = &hooks;
        services.poster = &poster;
        // Asked at the time of the call, so a test can switch webEnabled after the controller has
        // been built.
        services.webEnabled = [this] { return webEnabled; };
        // The level goes in front of the text, so a test can check both with one comparison, as in
        // "2 [..] ...".
        services.logLine = [this](const QString &line, int level) {
            host.log.append(QString::number(level) + u' ' + line);
        };
        // A fixed clock makes the time in the names of exported files predictable.
        services.now = &fixedNow;
        controller = std::make_unique<ReadDoneController>(host, services);
        // Needed by the tests that go through the pool. A controller that is only handed readings
        // directly does without it, as postingController further down shows.
        controller->attachToPool();
    }
    void TearDown() override
    {
        // The controller holds plain pointers to the pool, the parser and the writers, so it goes
        // first. The pool takes its channels with it, and the base fixture is taken down last.
        controller.reset();
        pool.reset();
        ReaddoneFixture::TearDown();
    }

    // A reading context for the fixture's meter. Connection type, port and baud rate come back in
    // the notification as "RS485 COM2 9600 baud", and RetryMax makes attempt 3 the last. Storage
    // and retry flags keep their defaults unless a test sets them.
    TSayacKontekst job(const QString &grup, const QString &komut) const
    {
        TSayacKontekst ctx;
        ctx.SayId = meterId;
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

    // Number of stored notifications of one type. It settles first, because a notification is
    // written in the background and would otherwise be missed.
    int count(const QString &type)
    {
        settle();
        return rows("SELECT count(*) FROM ReadNotification WHERE NotificationType = '" + type.toStdString() + "'")
            .value(0)
            .toInt();
    }
    // Number of raw readouts kept. It settles first as well, so it can follow a handover directly;
    // a zero then means nothing was stored, not that the write is still on its way.
    int rawRows()
    {
        settle();
        return rows("SELECT count(*) FROM MeterRL").value(0).toInt();
    }

    int meterId = 0;
    bool webEnabled = true;
    RecordingHooks hooks;
    RecordingPoster poster;
    std::vector<FakeChannel *> channels;
    std::unique_ptr<KanalPool> pool;
    std::unique_ptr<ReadDoneController> controller;
};

TEST_F(ReadDoneControllerTest, FailedAttemptWithRetriesLeftLeavesNoNotification)
{
    TSayacKontekst ctx = job(QStringLiteral("TABLO"), QStringLiteral("0"));
    ctx.VTKaydet = true;
    ctx.RetryAttempt = 1;
    // Another attempt is coming, so this failure is not final and must leave neither a
    // notification nor an error line.
    ctx.RetryPending = true;
    controller->HandleKanalReadDone(nullptr, ctx, QString(), false, QStringLiteral(" IdentTimeout"));
    EXPECT_EQ(count(QStringLiteral("READ_ERROR")), 0);
    EXPECT_TRUE(host.log.filter(QStringLiteral("HATA [okuma]")).isEmpty());

    // The same reading once more, now as the last attempt with no retry to come. Only this one is
    // reported.
    ctx.RetryAttempt = 3;
    ctx.RetryPending = false;
    controller->HandleKanalReadDone(nullptr, ctx, QString(), false, QStringLiteral(" IdentTimeout"));
    settle();
    // The columns are joined with a bare bar, while the source and the message have bars with
    // spaces of their own. The message holds group and command, attempt 3 of 3, the channel's
    // result text and the connection.
    EXPECT_EQ(rows("SELECT Severity, Source, Message, MeterId FROM ReadNotification"),
              QStringList{QStringLiteral("WARN|Oto/Manuel | OSF1 | TABLO/0 | RS485 COM2 9600 baud|"
                                         "TABLO/0: deneme 3/3 başarısız. IdentTimeout | RS485 COM2 9600 baud|")
                          + QString::number(meterId)});
    // The two spaces after the colon are right: the result text brings a leading space of its own.
    EXPECT_EQ(host.log.filter(QStringLiteral("HATA [okuma]:  IdentTimeout okunmamıştır.")).size(), 1);
    EXPECT_EQ(rawRows(), 0);
    EXPECT_EQ(rows("SELECT count(*) FROM MeterTable"), QStringList{QStringLiteral("0")}) << "not parsed";
}

TEST_F(ReadDoneControllerTest, TheReadErrorRowIsStoredByTheWritersWithoutTheWindowThreadsConnection)
{
    // The window thread's connection leads nowhere: a row written through it
    // would be lost.
    DmConnection &window = m_dm->conQDB1();
    // Kept so that the connection can be brought back for the second half of the test.
    const ConnectionParams kept = window.params();
    window.disconnect();
    ConnectionParams nowhere = kept;
    nowhere.path = kept.path + QStringLiteral(".missing/none.db");
    window.setParams(nowhere);
    // The failed reading belongs to the meter on show, so a missing refresh below is due to the
    // closed connection and not to another meter being shown.
    host.shownMeter = meterId;

    TSayacKontekst ctx = job(QStringLiteral("TABLO"), QStringLiteral("0"));
    ctx.RetryAttempt = 3;
    controller->HandleKanalReadDone(nullptr, ctx, QString(), false, QStringLiteral(" IdentTimeout"));
    EXPECT_FALSE(window.connected());
    // rows() does not depend on the connection spoilt above, so the count shows the row that the
    // writers stored.
    EXPECT_EQ(count(QStringLiteral("READ_ERROR")), 1);
    EXPECT_FALSE(window.connected()) << "the window thread never opened the database for it";
    EXPECT_EQ(host.log.filter(QStringLiteral("HATA [okuma]:  IdentTimeout okunmamıştır.")).size(), 1);
    EXPECT_TRUE(host.refreshedNotifications.isEmpty()) << "the pane shows rows only while its connection is open";

    // With the connection open again the same failure is handed in a second time: the row is
    // stored as before, and now the pane is refreshed too.
    window.setParams(kept);
    window.connect();
    controller->HandleKanalReadDone(nullptr, ctx, QString(), false, QStringLiteral(" IdentTimeout"));
    EXPECT_EQ(count(QStringLiteral("READ_ERROR")), 2);
    EXPECT_EQ(host.refreshedNotifications, QList<int>{meterId}) << "an open pane follows the stored row";
}

TEST_F(ReadDoneControllerTest, ThirdAttemptAcceptedUnverifiedIsParsedWithoutNotification)
{
    TSayacKontekst ctx = job(QStringLiteral("LOG"), QStringLiteral("P.200"));
    ctx.RetryAttempt = 3;
    ctx.HamVeriKaydet = true;
    // The block check could not be verified but the reading was accepted, so it comes in as a
    // success with a marker in the result text. This marker alone must not raise a notification.
    controller->HandleKanalReadDone(nullptr, ctx, programmingReadout({QStringLiteral("P.200(240315101500)(0001)(00)(1)")}),
                                    true, QStringLiteral("[BCC_UNVERIFIED_ACCEPTED]"));
    settle();
    EXPECT_EQ(count(QStringLiteral("READ_ERROR")), 0);
    EXPECT_EQ(rows("SELECT RType FROM MeterRL"), QStringList{QStringLiteral("P.200")})
        << "a log is stored under its command";
    // Being accepted also means being parsed: the one event of the readout is in the table.
    EXPECT_EQ(rows("SELECT count(*) FROM MeterEvent"), QStringList{QStringLiteral("1")});
}

TEST_F(ReadDoneControllerTest, SuccessWithAnotherWordInTheResultStillNotifies)
{
    TSayacKontekst ctx = job(QStringLiteral("TABLO"), QStringLiteral("0"));
    ctx.VTKaydet = true;
    // Also a success, but with a different marker. The row is stored and a READ_ERROR notification
    // is written as well, so success alone does not keep the notification away.
    controller->HandleKanalReadDone(nullptr, ctx, tableReadout({QStringLiteral("1.8.0(1*kWh)")}), true,
                                    QStringLiteral("[BCC_MISSING]"));
    settle();
    EXPECT_EQ(rows("SELECT count(*) FROM MeterTable"), QStringList{QStringLiteral("1")});
    EXPECT_EQ(count(QStringLiteral("READ_ERROR")), 1);
}

TEST_F(ReadDoneControllerTest, UnacceptedBlockCheckOnTheLastAttemptIsKeptRawButNotParsed)
{
    TSayacKontekst ctx = job(QStringLiteral("TABLO"), QStringLiteral("0"));
    // The text arrived but its block check failed, and the reading is handed in as not successful.
    // Raw storage is switched on, which decides whether the text is kept in the end.
    ctx.BccError = true;
    ctx.HamVeriKaydet = true;
    ctx.VTKaydet = false;
    ctx.RetryAttempt = 2;
    ctx.RetryPending = true;
    const QString memo = tableReadout({QStringLiteral("1.8.0(1*kWh)")});
    controller->HandleKanalReadDone(nullptr, ctx, memo, false, QStringLiteral(" [BCC_ERR]"));
    EXPECT_EQ(rawRows(), 0) << "a retry follows: nothing stored yet";

    // Now no retry follows, so this is the last chance to keep what the meter sent.
    ctx.RetryAttempt = 3;
    ctx.RetryPending = false;
    controller->HandleKanalReadDone(nullptr, ctx, memo, false, QStringLiteral(" [BCC_ERR]"));
    EXPECT_EQ(rawRows(), 1);
    // The text is kept exactly as received, so it can still be examined or parsed by hand later.
    EXPECT_EQ(rows("SELECT Description FROM MeterRL"), QStringList{memo});
    EXPECT_EQ(rows("SELECT count(*) FROM MeterTable"), QStringList{QStringLiteral("0")});
    EXPECT_EQ(count(QStringLiteral("READ_ERROR")), 1);
}

TEST_F(ReadDoneControllerTest, WebPostOnlyForReadingGroupsOutsideRuns)
{
    // The one case that posts: a table reading, no scenario running and the web enabled. Every
    // later call changes one of these conditions and must leave the count at 1.
    controller->HandleKanalReadDone(nullptr, job(QStringLiteral("TABLO"), QStringLiteral("0")),
                                    tableReadout({QStringLiteral("1.8.0(1*kWh)")}), true, QString());
    settle();
    EXPECT_EQ(poster.posts, 1);
    controller->HandleKanalReadDone(nullptr, job(QStringLiteral("SERVIS"), QStringLiteral("7")),
                                    tableReadout({QStringLiteral("1.8.0(1*kWh)")}), true, QString());
    controller->HandleKanalReadDone(nullptr, job(QStringLiteral("KOMUTOKU"), QStringLiteral("_RSE")),
                                    QStringLiteral("/X\r\n_RSE(1)(BBBBBB)"), true, QString());
    settle();
    EXPECT_EQ(poster.posts, 1) << "service tables and contactor answers are never posted";
    hooks.senaryo = true;
    controller->HandleKanalReadDone(nullptr, job(QStringLiteral("TABLO"), QStringLiteral("0")),
                                    tableReadout({QStringLiteral("1.8.0(1*kWh)")}), true, QString());
    // Switched back before the web is disabled, so the last reading is held back by webEnabled
    // alone.
    hooks.senaryo = false;
    webEnabled = false;
    controller->HandleKanalReadDone(nullptr, job(QStringLiteral("TABLO"), QStringLiteral("0")),
                                    tableReadout({QStringLiteral("1.8.0(1*kWh)")}), true, QString());
    settle();
    EXPECT_EQ(poster.posts, 1);
    // Five readings were handed in and the raw grid was reopened five times; being barred from the
    // web does not matter to the grid.
    EXPECT_EQ(host.rawViewReopens, 5) << "outside a run the raw grid follows every reading";
}

TEST_F(ReadDoneControllerTest, ContactorAnswerSetsTheSelector)
{
    QList<int> states;
    QObject::connect(controller.get(), &ReadDoneController::kontakStateRead, [&](int state) { states.append(state); });
    controller->HandleKanalReadDone(nullptr, job(QStringLiteral("KOMUTOKU"), QStringLiteral("_RSE")),
                                    QStringLiteral("/X\r\n_RSE(1)(ABBBBB)"), true, QString());
    // Checked without settle(), so the state has to be signalled within the call itself. The
    // answer ABBBBB gives state 1, and it is sent once.
    EXPECT_EQ(states, QList<int>{1});
    // The answer serves the selector only and is not kept as a raw readout.
    EXPECT_EQ(rawRows(), 0);
}

// Adds the template the OSF sheet is made from. Without a usable one the export step fails, which
// one of the tests below brings about by overwriting it.
class ReadDoneOsfTest : public ReadDoneControllerTest
{
protected:
    void SetUp() override
    {
        ReadDoneControllerTest::SetUp();
        writeTemplate(productPath() + QStringLiteral("/OSF0702y.xls"), QStringLiteral("OSF"));
    }
};

TEST_F(ReadDoneOsfTest, OsfDuringAScenarioIsStoredExportedAndSummarisedButNotPosted)
{
    hooks.senaryo = true;
    host.shownMeter = meterId;
    // Block start 15 March 2024 00:00, period 15 minutes, two period lines. The first line stands
    // for 00:00 and the second for 00:15, which gives the range and the meter time expected in the
    // summary.
    const QString memo = programmingReadout({QStringLiteral("P.01(240315000000)(00)(15)(2)(1.29.0)(kWh)(2.29.0)(kWh)"),
                                             QStringLiteral("(1)(2)"), QStringLiteral("(3)(4)")});
    controller->HandleKanalReadDone(nullptr, job(QStringLiteral("OSF"), QStringLiteral("P.01")), memo, true, QString());
    settle();

    EXPECT_EQ(rows("SELECT RType FROM MeterRL"), QStringList{QStringLiteral("OSF")}) << "OSF is always kept raw";
    EXPECT_EQ(rows("SELECT count(*) FROM OsfData"), QStringList{QStringLiteral("2")});
    EXPECT_EQ(rows("SELECT Severity, Source, Message, MeterAt FROM ReadNotification WHERE NotificationType = 'OSF_SUMMARY'"),
              QStringList{QStringLiteral("INFO|OSF|Range=2024-03-15 00:00:00..2024-03-15 00:15:00|2024-03-15 00:15:00")})
        << host.log.join(u'\n').toStdString();
    // The name begins with month, day and time, 0301_101112, taken from the fixed clock and not
    // from the time of the reading.
    EXPECT_TRUE(QFileInfo::exists(productPath() + QStringLiteral("/VLOKData/OSF1_Hat/2-OSF/0301_101112_OSF1_OSF.xls")));
    // The meter read is the one on show, so its data view is brought up to date, once for the
    // whole reading.
    EXPECT_EQ(host.showVeriMeterCalls, 1);
    // The scenario flag holds back the post only; storing, sheet and summary above went on as
    // usual.
    EXPECT_EQ(poster.posts, 0);
}

TEST_F(ReadDoneOsfTest, AnUnusableOsfTemplateIsLoggedAsAnExportFailure)
{
    // Replaces the good template written in SetUp, so the readout can be parsed and the failure
    // comes from the sheet.
    writeUnusableTemplate(productPath() + QStringLiteral("/OSF0702y.xls"));
    controller->HandleKanalReadDone(nullptr, job(QStringLiteral("OSF"), QStringLiteral("P.01")),
                                    programmingReadout({QStringLiteral("P.01(240315000000)(00)(15)(2)"),
                                                        QStringLiteral("(1)(2)")}),
                                    true, QString());
    settle();
    EXPECT_EQ(host.log.filter(QStringLiteral("HATA [OSF/export]: SheetError: ")).size(), 1)
        << host.log.join(u'\n').toStdString();
    // The summary is left out when the sheet could not be made.
    EXPECT_EQ(count(QStringLiteral("OSF_SUMMARY")), 0);
}

// A finished OSF reading that stores no row is reported as the failure it
// is: a log line with the reason and a "READ_ERROR" notification that says
// no further attempt follows, no summary and no sheet.
struct OsfNothingCase
{
    // Suffix of the test's name: unique, and letters and digits only.
    const char *name;
    QStringList lines;
    // The reason as the user reads it, in UTF-8. It is expected word for word both in the log line
    // and in the notification.
    const char *reason;
};

// Takes only the parameter interface, because the fixture is already a test class; TestWithParam
// would bring in a second testing::Test base.
class ReadDoneOsfNothingTest : public ReadDoneOsfTest, public ::testing::WithParamInterface<OsfNothingCase>
{
};

TEST_P(ReadDoneOsfNothingTest, IsLoggedAndNotifiedAsAFailedReading)
{
    TSayacKontekst ctx = job(QStringLiteral("OSF"), QStringLiteral("P.01"));
    // First of three attempts. The notification must still say that no further one follows, since
    // the transfer itself went well and the channel has no reason to retry.
    ctx.RetryAttempt = 1;
    // Handed in as a success: the channel got an answer, and only parsing finds that it holds
    // nothing to store.
    controller->HandleKanalReadDone(nullptr, ctx, programmingReadout(GetParam().lines), true, QString());
    settle();
    settle(); // the notification is handed in once the store has come back

    const QString reason = QString::fromUtf8(GetParam().reason);
    EXPECT_EQ(host.log.filter(QStringLiteral("HATA [OSF/parse]: ReadoutError: ") + reason).size(), 1)
        << host.log.join(u'\n').toStdString();
    EXPECT_EQ(rows("SELECT Severity, Source, Message FROM ReadNotification WHERE NotificationType = 'READ_ERROR'"),
              QStringList{QStringLiteral("WARN|Oto/Manuel | OSF1 | OSF/P.01 | RS485 COM2 9600 baud|"
                                         "OSF/P.01: deneme 1/3 başarısız, tekrar denenmeyecek. ")
                          + reason + QStringLiteral(" | RS485 COM2 9600 baud")});
    EXPECT_EQ(count(QStringLiteral("OSF_SUMMARY")), 0);
    EXPECT_EQ(rows("SELECT count(*) FROM OsfData"), QStringList{QStringLiteral("0")});
    // Not even the folder is made, so a failed reading leaves no empty OSF folder in the file
    // tree.
    EXPECT_FALSE(QDir(productPath() + QStringLiteral("/VLOKData/OSF1_Hat/2-OSF")).exists());
}

// The reading can fail at different points. ERROR is the meter's own refusal. The date 2611010000
// has ten digits and cannot be read, whereas the thirteen digits of 1261101000000 can, so the next
// case gets as far as the empty channel count. The last header is complete but no period line
// follows it.
INSTANTIATE_TEST_SUITE_P(
    Readouts, ReadDoneOsfNothingTest,
    ::testing::Values(
        OsfNothingCase{"ErrorReply", {QStringLiteral("P.01(ERROR)")},
                       "sayaç istenen tarih aralığı için veri döndürmedi (ERROR)"},
        OsfNothingCase{"HeaderDateWithoutSeconds",
                       {QStringLiteral("P.01(2611010000)(00)(15)(2)(1.29)(kWh)(2.29)(kWh)"), QStringLiteral("(1)(2)")},
                       "blok başlığı tarihi okunamadı: \"2611010000\""},
        OsfNothingCase{"NoChannels", {QStringLiteral("P.01(1261101000000)(00)(15)()"), QStringLiteral("(1)(2)")},
                       "blok başlığında kanal sayısı geçersiz: \"\""},
        OsfNothingCase{"NoPeriods", {QStringLiteral("P.01(1261101000000)(00)(15)(2)(1.29)(kWh)(2.29)(kWh)")},
                       "okumada kaydedilecek dönem satırı yok"}),
    [](const auto &param) { return std::string(param.param.name); });

// Two sessions end early and one channel has to work twice. The run may only count as ended when
// no session runs and no bundle waits.
TEST_F(ReadDoneControllerTest, RunOfThreeChannelsWithABundleWaitingEndsExactlyOnce)
{
    int ended = 0;
    QObject::connect(controller.get(), &ReadDoneController::runEnded, [&] { ++ended; });
    pool->DispatchKanalIs(QStringLiteral("TCP@10.0.0.1:4001"), jobs(2));
    pool->DispatchKanalIs(QStringLiteral("TCP@10.0.0.2:4001"), jobs(1));
    pool->DispatchKanalIs(QStringLiteral("TCP@10.0.0.3:4001"), jobs(1));
    pool->DispatchKanalIs(QStringLiteral("TCP@10.0.0.1:4001"), jobs(1)); // waits for the busy key
    // Three different keys give three channels. The fourth bundle has the key of the first, which
    // is busy, so it waits instead of getting a channel of its own.
    ASSERT_EQ(channels.size(), 3u);
    ASSERT_EQ(pool->waitingBundleCount(), 1);

    channels[1]->endSession();
    channels[2]->endSession();
    // Channel 0 is still running and its second bundle has not begun.
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(channels[1]->visible) << "an ended session hides its panel";
    channels[0]->endSession(); // the waiting bundle starts on the same channel
    EXPECT_EQ(ended, 0) << "the bundle's session still runs";
    EXPECT_EQ(pool->waitingBundleCount(), 0);
    // True only because the fake was given new jobs before it was started again; a start with an
    // empty queue would leave it false.
    EXPECT_TRUE(channels[0]->running);
    EXPECT_EQ(hooks.postActions, 0);

    // Second end on the same channel, with nothing running or waiting any more. This one ends the
    // run.
    channels[0]->endSession();
    settle();
    EXPECT_EQ(ended, 1);
    // The work put off until the end of a run is done once, not once per session or channel.
    EXPECT_EQ(hooks.postActions, 1);
    EXPECT_EQ(hooks.groupRefreshes, 1);
    EXPECT_EQ(host.log.filter(QStringLiteral("Tüm oto okuma oturumları tamamlandı.")).size(), 1);
    // Each channel's log is cleared once for the run, also that of channel 0, which had two
    // sessions.
    for (FakeChannel *channel : channels)
        EXPECT_EQ(channel->clears, 1);
    EXPECT_FALSE(pool->otoAktif());

    // A session that ends outside a run changes nothing.
    channels[2]->endSession();
    // The pool was no longer active, so the late report does not count as the end of another run.
    EXPECT_EQ(ended, 1);
}

TEST_F(ReadDoneControllerTest, LastSessionWhileABundleWaitsForABusyKeyReportsTheCounts)
{
    int ended = 0;
    QObject::connect(controller.get(), &ReadDoneController::runEnded, [&] { ++ended; });
    // Two channels start and the third bundle has to wait for the first key. When channel 1 ends,
    // channel 0 is still active and the waiting bundle with its single job gives the last 1 in the
    // log line.
    pool->DispatchKanalIs(QStringLiteral("TCP@10.0.0.1:4001"), jobs(1));
    pool->DispatchKanalIs(QStringLiteral("TCP@10.0.0.2:4001"), jobs(1));
    pool->DispatchKanalIs(QStringLiteral("TCP@10.0.0.1:4001"), jobs(1));
    channels[1]->endSession();
    EXPECT_EQ(host.log.filter(QStringLiteral("Kanal oturumu bitti (aktif: 1, bekleyen kanal: 0, bekleyen is: 1)")).size(), 1)
        << host.log.join(u'\n').toStdString();
    // One session is active and one bundle waits, so the line is a report in between and not the
    // end of the run.
    EXPECT_EQ(ended, 0);
}

TEST_F(ReadDoneControllerTest, ChannelLinesReachTheMainLogWithTheirLevel)
{
    pool->DispatchKanalIs(QStringLiteral("TCP@10.0.0.1:4001"), jobs(1));
    // Called the way a channel would report a line. It works only if the handler was set on the
    // channel when the bundle was dispatched.
    channels[0]->onLog(channels[0], QStringLiteral("[..] TCP@10.0.0.1:4001: deneme 1/3 başarısız"));
    channels[0]->onLog(channels[0], QStringLiteral("TriggerData güvenli yakalama: x"));
    // The attempt line is passed on with level 2 and the other with level 0, and the texts
    // themselves are unchanged.
    EXPECT_TRUE(host.log.contains(QStringLiteral("2 [..] TCP@10.0.0.1:4001: deneme 1/3 başarısız")));
    EXPECT_TRUE(host.log.contains(QStringLiteral("0 TriggerData güvenli yakalama: x")));
}

} // namespace

namespace {

TEST_F(ReadDoneControllerTest, FailingViewsAtASessionEndAreLoggedAndTheRunStillEnds)
{
    int ended = 0;
    QObject::connect(controller.get(), &ReadDoneController::runEnded, [&] { ++ended; });
    int treeRefreshes = 0;
    QObject::connect(controller.get(), &ReadDoneController::fileTreeRefreshRequested, [&] { ++treeRefreshes; });
    // Makes the host's raw view fail when the end of the session refreshes it.
    host.rawViewFails = true;
    pool->DispatchKanalIs(QStringLiteral("COM4@9600"), jobs(1));
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_TRUE(channels[0]->visible);
    channels[0]->endSession();
    // The failure is caught and logged with the step it happened in, so it cannot stop the steps
    // that follow.
    EXPECT_EQ(host.log.filter(QStringLiteral("HATA [Oturum kapanisi Q1]: grid query failed")).size(), 1);
    // The remaining work of the session end is still done: the file tree is refreshed, the panel
    // is hidden and the run ends. If the error got through, the run would stay open for good.
    EXPECT_EQ(treeRefreshes, 1);
    EXPECT_FALSE(channels[0]->visible);
    EXPECT_EQ(ended, 1);
}

TEST_F(ReadDoneControllerTest, FailedReadingOfAJobWithoutRawStorageKeepsNothing)
{
    TSayacKontekst ctx = job(QStringLiteral("TABLO"), QStringLiteral("0"));
    ctx.BccError = true;
    // The counterpart of the test that keeps the raw text: again the last attempt with a block
    // check error, but the job does not ask for raw storage.
    ctx.HamVeriKaydet = false;
    ctx.RetryAttempt = 3;
    controller->HandleKanalReadDone(nullptr, ctx, tableReadout({QStringLiteral("1.8.0(1*kWh)")}), false,
                                    QStringLiteral(" [BCC_ERR]"));
    EXPECT_EQ(rawRows(), 0);
}

} // namespace

namespace {

// A poster that reads the database the moment it is asked to post, as the
// web poster's own thread would: it counts the index rows of the meter.
struct CountingPoster final : RecentReadingsPoster
{
    // Opens a connection of its own, so it sees only what has been committed by then. A post that
    // came too early would count too few rows.
    void PostRecentReadingsAsync() override
    {
        Database db = Database::open(source);
        Statement count = db.prepare("SELECT count(*) FROM MeterTable WHERE MeterId = :m");
        count.bind(":m", meterId);
        // The brackets are needed because << binds tighter than the conditional operator. -1 marks
        // a query that gave no row, which a plain 0 would hide.
        rowsSeen << (count.step() ? count.integer(0) : -1);
    }
    // To be filled in before the first post, together with the meter whose rows are counted.
    ConnectionParams source;
    int meterId = 0;
    QList<int> rowsSeen;
};

TEST_F(ReadDoneControllerTest, ThePosterSeesEveryRowOfTheReadingItFollows)
{
    // Declared before the controller that points to it, so it is destroyed after it.
    CountingPoster counting;
    counting.source = params();
    counting.meterId = meterId;
    // No pool and no log function are given, since this controller is only handed one reading
    // directly.
    ReadDoneController::Services services;
    services.writers = &writers;
    services.parser = &parser;
    services.runHooks = &hooks;
    services.poster = &counting;
    services.webEnabled = [] { return true; };
    services.now = &fixedNow;
    ReadDoneController postingController(host, services);
    QList<ReadingStored> stored;
    QObject::connect(&writers, &ReadingWriters::readingStored, [&](const ReadingStored &s) { stored << s; });

    // Date and time of the meter: 240315 and 101500 give the 15 March 2024 10:15 expected as
    // firstAt. Both lines are stored as rows too.
    QStringList lines{QStringLiteral("0.9.2(240315)"), QStringLiteral("0.9.1(101500)")};
    // Quotient and remainder by 9 make every code different: i = 10 gives 1.8.1*1 and i = 399
    // gives 1.8.3*44. The 400 rows and the two lines above make 402.
    for (int i = 0; i < 400; ++i)
        lines << QStringLiteral("1-0:1.8.%1*%2(%3*kWh)").arg(i % 9).arg(i / 9).arg(i);
    TSayacKontekst ctx = job(QStringLiteral("TABLO"), QStringLiteral("0"));
    ctx.VTKaydet = true;
    ctx.ExcelKaydet = true;
    postingController.HandleKanalReadDone(nullptr, ctx, tableReadout(lines), true, QString());
    EXPECT_TRUE(counting.rowsSeen.isEmpty()) << "nothing is posted before the rows are stored";
    settle();

    // A single post that saw all 402 rows; a second entry or a smaller number would mean it was
    // sent before the reading was complete.
    EXPECT_EQ(counting.rowsSeen, QList<int>{402});
    // However many rows a reading has, it is announced once, with the table, the row count and the
    // first time in one message.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].meterId, meterId);
    EXPECT_EQ(stored[0].kinds, ReadingKinds(ReadingKind::Index));
    EXPECT_EQ(stored[0].table, QStringLiteral("MeterTable"));
    EXPECT_EQ(stored[0].rowCount, 402);
    EXPECT_EQ(stored[0].firstAt, QDateTime(QDate(2024, 3, 15), QTime(10, 15)));
    // The announcement carries a real number for the reading; 0 would mean none was given.
    EXPECT_NE(stored[0].readingId, 0u);
}

TEST_F(ReadDoneControllerTest, AReadingThatStoresNothingIsStillPostedOnceItsWritesHaveEnded)
{
    TSayacKontekst ctx = job(QStringLiteral("TABLO"), QStringLiteral("0"));
    // The job asks for no database rows, so the post cannot depend on an announcement that rows
    // were stored.
    ctx.VTKaydet = false;
    controller->HandleKanalReadDone(nullptr, ctx, tableReadout({QStringLiteral("1.8.0(1*kWh)")}), true, QString());
    // Even with nothing to store, the post waits for the end of the reading's writes and is not
    // sent from within the call.
    EXPECT_EQ(poster.posts, 0);
    settle();
    EXPECT_EQ(poster.posts, 1);
}

} // namespace
