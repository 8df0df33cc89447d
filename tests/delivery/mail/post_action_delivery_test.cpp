/*
 * Queues one unit of post-action work on a runner with the installed steps, then checks what a
 * local SMTP server and a local HTTP server received. The fixture seeds the station database and
 * Mail.ini, and the work carries the same connection parameters, so the steps read those seeded
 * rows. Log lines arrive through a global sink that points at locals of the test, so it is set
 * before the work is queued and cleared once the runner is gone.
 */
#include "delivery/postactions/post_action_log.h"
#include "delivery/postactions/post_action_runner.h"
#include "delivery/postactions/post_action_steps.h"

#include "db/tf_dm.h"
#include "platform/ini_file.h"

#include "support/http_test_server.h"
#include "support/smtp_test_server.h"
#include "support/station_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

#include <gtest/gtest.h>

namespace {

// A scenario's post-actions on their worker thread with the installed steps:
// the e-mail goes to a real SMTP server with the bulk profile attached, the
// SMS to the local gateway.
class PostActionDeliveryTest : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        m_dm = std::make_unique<TfDm>();
        // The data module comes first because its connection parameters tell this second
        // connection which database to seed.
        Database db = Database::open(m_dm->conQDB1().params());
        // The single meter has both an address and a phone number, so one mail and one SMS are
        // expected. Scenario 5 is the id the work must name.
        db.exec("INSERT INTO Meter (Id, MeterCode, SerialNumber, Eposta, CepTel) VALUES "
                "(1, 'Trafo 1', '1001', 'ops@example.org', '+90 555 111 22 33');"
                "INSERT INTO Senaryo (Id, Ad) VALUES (5, 'Gece');"
                "INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (5, 1);"
                "INSERT INTO MeterData (MeterId, MeterDateTime, ReadAt, c1, c2) VALUES "
                "(1, '2026-03-10 00:15:00', '2026-03-10 01:00:00', 1.5, 0.5), "
                "(1, '2026-03-10 00:30:00', '2026-03-10 01:00:00', 2.5, 0.5);");
        IniFile ini(productPath() + QStringLiteral("/Mail.ini"));
        ini.writeBool(QStringLiteral("Smtp"), QStringLiteral("EmailEtkin"), true);
        ini.writeString(QStringLiteral("Smtp"), QStringLiteral("FromAddress"), QStringLiteral("station@example.org"));
        ini.writeBool(QStringLiteral("SMSSrv"), QStringLiteral("SmsEtkin"), true);
        ini.writeBool(QStringLiteral("Web"), QStringLiteral("BulkRaporEtkin"), true);
    }
    void TearDown() override
    {
        // The data module goes before the base fixture takes the station down.
        m_dm.reset();
        StationFixture::TearDown();
    }

    std::unique_ptr<TfDm> m_dm;
};

} // namespace

TEST_F(PostActionDeliveryTest, TheWorkerMailsTheBulkFilesAndSendsTheSms)
{
    SmtpTestServer smtp({});
    if (!smtp.started())
        GTEST_SKIP() << "SMTP test server did not start: " << smtp.startError().toStdString();
    HttpTestServer gateway;
    gateway.script("/sms", {ScriptedAnswer::ok("OK")});

    std::mutex lock;
    QStringList logged;
    // The steps log from the worker thread, hence the lock around the shared list.
    SetPostActionLogSink([&](const QString &tag, const QString &text) {
        const std::lock_guard<std::mutex> guard(lock);
        logged << tag + u' ' + text;
    });
    PostActionWork work;
    work.ScenarioId = 5;
    work.ScenarioName = QStringLiteral("Gece");
    work.DatabaseParams = m_dm->conQDB1().params();
    work.RunAt = QDateTime(QDate(2026, 3, 10), QTime(0, 0));
    TSenaryoAksiyon &action = work.Action;
    action.BulkEtkin = true;
    action.BulkMailEtkin = true;
    action.BulkDonemTipi = QStringLiteral("custom");
    // From and to are the same midnight, so the period names one day, 10 March, the day of both
    // seeded profile rows.
    action.BulkDateFrom = QDateTime(QDate(2026, 3, 10), QTime(0, 0));
    action.BulkDateTo = QDateTime(QDate(2026, 3, 10), QTime(0, 0));
    action.BulkDosyaKlasor = pathIn(QStringLiteral("toplu"));
    // One format and one content kind are switched on, so exactly one attachment is expected,
    // ending in _P01.csv.
    action.BulkCsvEtkin = true;
    action.BulkIcerikP01 = true;
    action.SmtpHost = QStringLiteral("127.0.0.1");
    action.SmtpPort = smtp.port();
    action.SmtpTls = false;
    action.SmsEtkin = true;
    action.SmsApiUrl = gateway.baseUrl() + QStringLiteral("/sms");
    {
        // The block ends the runner's life before the sink is cleared and the log is read without
        // the lock.
        PostActionRunner runner(installedPostActionSteps());
        runner.QueuePostActionWork(work);
        ASSERT_TRUE(runner.waitForIdle(std::chrono::seconds(120)));
    }
    SetPostActionLogSink({});
    const QString joined = logged.join(u'\n');

    ASSERT_EQ(smtp.received().size(), 1) << joined.toStdString();
    EXPECT_EQ(smtp.received()[0].recipients, QStringList{QStringLiteral("ops@example.org")});
    const QJsonObject message = QJsonDocument::fromJson(parseWithPythonEmail(smtp.received()[0].content)).object();
    const QJsonArray files = message.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(files.size(), 1) << joined.toStdString();
    EXPECT_TRUE(files[0].toObject().value(QStringLiteral("name")).toString().endsWith(QStringLiteral("_P01.csv")));
    EXPECT_TRUE(joined.contains(QStringLiteral("Email.Send [run="))) << joined.toStdString();

    const QList<RecordedRequest> sms = gateway.requestsTo("/sms");
    ASSERT_EQ(sms.size(), 1);
    // The seeded number +90 555 111 22 33 reaches the gateway as digits only, without the plus
    // sign and spaces.
    EXPECT_TRUE(sms[0].body.contains("gsmno=905551112233"));
    EXPECT_FALSE(joined.contains(QStringLiteral("hata"))) << joined.toStdString();
}
