/*
 * Runs the SMS post-action against a local HTTP server and checks the forms it posts, and checks
 * the scenario command step through its dispatch callback. The fixture fills a station database
 * with three meters and two scenarios and keeps a connection scope open while a step runs. Each
 * SMS test starts from run(), may change the action, Mail.ini or the registry, calls RunSmsStep
 * and then looks at the captured requests. The stop test puts the step on a second thread, because
 * the flag has to change while a post is still waiting.
 */
#include "delivery/mail/sms_step.h"

#include "db/tf_dm.h"
#include "delivery/postactions/post_action_log.h"
#include "delivery/postactions/post_action_recorder.h"
#include "delivery/postactions/post_action_steps.h"
#include "platform/ini_file.h"
#include "platform/registry.h"
#include "schedule/scenarios/senaryo_manager.h"

#include "support/event_wait.h"
#include "support/http_test_server.h"
#include "support/station_fixture.h"

#include <QUrlQuery>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

class SmsStepTest : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        m_dm = std::make_unique<TfDm>();
        m_db.emplace(Database::open(m_dm->conQDB1().params()));
        // Meters 1 and 2 share 905551112233 in two spellings, and meter 2 adds a second number
        // after a semicolon. Scenario 5 links both, while scenario 6 links only meter 3, whose
        // number is empty.
        m_db->exec("INSERT INTO Meter (Id, SerialNumber, CepTel) VALUES (1, '1001', '+90 (555) 111-22-33'), "
                   "(2, '1002', '905551112233;0532 000 00 00'), (3, '1003', '');"
                   "INSERT INTO Senaryo (Id, Ad) VALUES (5, 'Gece'), (6, 'Bos');"
                   "INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (5, 1), (5, 2), (6, 3);");
        m_scope.emplace(*m_db);
        m_server.script("/sms", {ScriptedAnswer::ok("OK")});
        IniFile ini(productPath() + QStringLiteral("/Mail.ini"));
        ini.writeBool(QStringLiteral("SMSSrv"), QStringLiteral("SmsEtkin"), true);
        ini.writeString(QStringLiteral("SMSSrv"), QStringLiteral("SMSPassword"), QStringLiteral("gw-secret"));
    }
    void TearDown() override
    {
        // The scope was built on the connection in m_db, so it goes first. Resetting here, not in
        // the member destructors, releases all three before StationFixture::TearDown runs.
        m_scope.reset();
        m_db.reset();
        m_dm.reset();
        StationFixture::TearDown();
    }

    SmsStepRun run(int scenarioId) const
    {
        SmsStepRun r;
        r.action.SmsEtkin = true;
        r.action.SmsApiUrl = m_server.baseUrl() + QStringLiteral("/sms");
        r.action.SmsApiKey = QStringLiteral("user-1");
        r.scenarioId = scenarioId;
        r.scenarioName = QStringLiteral("Gece");
        r.now = QDateTime(QDate(2026, 3, 1), QTime(11, 5));
        return r;
    }

    // Items keep their order in the body, so tests index them: 0 user, 1 password, 2 number, 3
    // text, 4 originator when one is set. QUrlQuery leaves a plus sign as it is, so spaces must
    // arrive percent-encoded to match.
    QList<QList<QPair<QString, QString>>> forms() const
    {
        QList<QList<QPair<QString, QString>>> result;
        for (const RecordedRequest &request : m_server.requestsTo("/sms"))
            result << QUrlQuery(QString::fromLatin1(request.body)).queryItems(QUrl::FullyDecoded);
        return result;
    }

    HttpTestServer m_server;
    std::unique_ptr<TfDm> m_dm;
    std::optional<Database> m_db;
    std::optional<PostActionConnectionScope> m_scope;
};

} // namespace

TEST_F(SmsStepTest, StoredNumbersComeFirstAsDigitsOncePerNumber)
{
    RunSmsStep(run(5));
    const auto sent = forms();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].size(), 4); // no originator, no channel code
    EXPECT_EQ(sent[0][0].second, QStringLiteral("user-1"));
    EXPECT_EQ(sent[0][1].second, QStringLiteral("gw-secret"));
    // The numbers go out in ascending text order, "0532..." before "9055...", although the table
    // holds the 9055 number first. The number shared by both meters is posted once.
    EXPECT_EQ(sent[0][2].second, QStringLiteral("05320000000"));
    EXPECT_EQ(sent[1][2].second, QStringLiteral("905551112233"));
    EXPECT_EQ(sent[1][3].second, QStringLiteral("Vemra-Lok: \"Gece\" senaryosu tamamlandı. Tarih: 01.03.2026 11:05 | Sayaç: 2"));
}

TEST_F(SmsStepTest, TheListIsUsedOnlyWithoutStoredNumbersAndTemplatesSayToplu)
{
    SmsStepRun r = run(6);
    // Both entries reduce to the digits 05551, so the list gives a single form.
    r.action.SmsTelefon = QStringLiteral("0555 1;05551");
    r.action.SmsMesajSablon = QStringLiteral("{SERI_NO} {SAYAC_SAYISI}");
    IniFile(productPath() + QStringLiteral("/Mail.ini"))
        .writeString(QStringLiteral("SMSSrv"), QStringLiteral("SMSOriginator"), QStringLiteral("VEMRA"));
    RunSmsStep(r);
    const auto sent = forms();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0][3].second, QStringLiteral("Toplu 1"));
    EXPECT_EQ(sent[0][4], qMakePair(QStringLiteral("msgheader"), QStringLiteral("VEMRA")));
}

TEST_F(SmsStepTest, NothingWhileTheWebSwitchIsOff)
{
    WriteRegString(kRegistryKey, QStringLiteral("WebEnabled"), QStringLiteral("0"));
    // The action and Mail.ini both enable SMS here, so the registry value alone holds the post
    // back.
    RunSmsStep(run(5));
    EXPECT_TRUE(m_server.requestsTo("/sms").isEmpty());

    int dispatched = 0;
    TSenaryoManager manager({});
    manager.OnSenaryoCommandDispatch = [&dispatched](int, bool, bool, const QString &, const QString &,
                                                     const QDateTime &) { ++dispatched; };
    TSenaryoAksiyon action;
    action.CmdSaatEtkin = true;
    RunSenaryoCommandStep({manager, action, 5, QStringLiteral("Gece"), QDateTime::currentDateTime(), QString()});
    EXPECT_EQ(dispatched, 0);
}

TEST(SenaryoCommandStep, ABlankCodeUsesTheDefaults)
{
    TSenaryoManager manager({});
    QStringList seen;
    manager.OnSenaryoCommandDispatch = [&seen](int id, bool date, bool time, const QString &dateObis,
                                               const QString &timeObis, const QDateTime &) {
        seen << QStringLiteral("%1 %2 %3 %4 %5").arg(id).arg(date).arg(time).arg(dateObis, timeObis);
    };
    TSenaryoAksiyon action;
    action.CmdSaatEtkin = true;
    action.CmdTarihObis = QStringLiteral(" 0.9.4 ");
    RunSenaryoCommandStep({manager, action, 7, QString(), QDateTime::currentDateTime(), QString()});
    // The date code arrives trimmed even though its flag is 0, and the time code that was left
    // empty becomes 0.9.1.
    EXPECT_EQ(seen, QStringList{QStringLiteral("7 0 1 0.9.4 0.9.1")});
    action.CmdSaatEtkin = false;
    // With neither the date nor the time enabled there is no dispatch, so the count stays at one.
    RunSenaryoCommandStep({manager, action, 7, QString(), QDateTime::currentDateTime(), QString()});
    EXPECT_EQ(seen.size(), 1);
}

TEST_F(SmsStepTest, TheStopAbandonsThePostUnderWayAndSendsNoFurtherNumber)
{
    // A gateway that takes the first form and never answers.
    m_server.script("/sms", {ScriptedAnswer{200, "OK", "OK", {}, 3600 * 1000, false, false}});
    PostActionLogRecorder log;
    std::atomic_bool stop{false};
    SmsStepRun r = run(5);
    // The step sees the flag through this pointer and the worker holds r by reference, so the
    // thread must be joined before either local goes away.
    r.stop = &stop;
    // On a worker thread with a connection of its own, as the post-actions run it.
    const ConnectionParams params = m_dm->conQDB1().params();
    std::thread step([&r, params] {
        Database db = Database::open(params);
        PostActionConnectionScope scope(db);
        RunSmsStep(r);
    });
    const bool held = spinUntil([this] { return !m_server.requestsTo("/sms").isEmpty(); });
    stop = true;
    step.join();
    // Checked only after the join: a failing ASSERT returns from the test, and destroying a
    // std::thread that is still joinable ends the process.
    ASSERT_TRUE(held);
    EXPECT_EQ(m_server.requestsTo("/sms").size(), 1) << "two numbers, one form";
    // The post was abandoned by the stop, not by the read time-out.
    const QStringList failures = log.linesTagged(QStringLiteral("SMS.Post"));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("cancelled"))) << failures[0].toStdString();
}
