// Automatic reading end to end: meters marked for automatic reading, their
// groups on the scheduler with a clock the test moves, the reading engine's
// real channels against the meter simulator on TCP and on a pseudo-terminal.
#include "app/reading_engine.h"
#include "readings/fake_readings_host.h"
#include "readings/read_done_controller.h"
#include "readings/reading_writers.h"
#include "schedule/cron/max_cron.h"
#include "schedule/groups/group_run_controller.h"
#include "support/group_reading_fixture.h"
#include "support/tcp_and_serial_meters.h"

#include <QCoreApplication>

#include <memory>

namespace {

// The main window's part: the pool of the reading engine behind the group
// runs, the run hooks answered by the group controller.
class EngineHost final : public GroupRunHost, public ReadRunHooks
{
public:
    bool useKanalFrame() const override { return true; }
    bool classicPortOpen() const override { return false; }
    void DispatchKanalIs(const QString &key, std::vector<PSayacNokta> items) override
    {
        dispatchedKeys << key;
        engine->pool().DispatchKanalIs(key, std::move(items));
    }
    void AddOtoLog(const QString &message) override { log << message; }
    void appendOtoStatusLines(const QStringList &) override {}
    void RefreshOtoGrupList() override { ++groupListRefreshes; }
    void RefreshSenaryoList() override {}
    void UpdateSenaryoButtons() override {}
    void setOtoButtonsRunning(bool) override {}
    void RunPendingSenaryoPostActions() override {}
    void showMessage(MessageKind, const QString &text, const QString &) override { messages << text; }
    void showGroupManagerWindow() override {}
    void showScenarioManagerWindow() override {}
    void refreshGroupManagerWindow() override {}

    bool OtoGrupAktifMi() const override { return controller->OtoGrupAktifMi(); }
    bool SenaryoAktifMi() const override { return false; }

    ReadingEngine *engine = nullptr;
    GroupRunController *controller = nullptr;
    QStringList dispatchedKeys;
    QStringList log;
    QStringList messages;
    int groupListRefreshes = 0;
};

class GroupRunReadingTest : public GroupReadingFixture
{
protected:
    void addGroupRow(const QString &connection)
    {
        addJobRow(connection + QStringLiteral("|0 * * * * *|100000000000"), QStringLiteral("0 * * * * *"),
                  QStringLiteral("100000000000"));
    }
};

} // namespace

TEST_F(GroupRunReadingTest, GroupsDueAtTheNextMinuteReadTheirMetersStoreTheReadingsAndEndTheRunOnce)
{
    TcpAndSerialMeters meters;
    const std::string error = meters.start();
    ASSERT_TRUE(error.empty()) << error;
    MeterSimulator &tcpMeter = meters.tcp;
    MeterSimulator &serialMeter = meters.serial;

    const int tcpId = addMeter({.comType = QStringLiteral("TCPIP"), .clist = QString(),
                                .ip = QStringLiteral("127.0.0.1"), .port = tcpMeter.tcpPort(), .baud = 0,
                                .serial = QStringLiteral("11111111")});
    const int serialId = addMeter({.baud = 300, .serial = QStringLiteral("22222222")});
    const QString tcpKey = QStringLiteral("TCP@127.0.0.1:%1").arg(tcpMeter.tcpPort());
    addGroupRow(tcpKey);
    addGroupRow(QStringLiteral("COM3@300"));

    WallTime now = makeWallTime(QDate(2026, 12, 1), QTime(9, 59, 40));
    TmaxCron cron([&now] { return now; });
    cron.timer().stop();
    QStringList cronLog;
    cron.setLogSink([&cronLog](const QString &line) { cronLog << line; });

    EngineHost host;
    FakeReadingsHost readingsHost;
    ReadingEngine::Options options;
    options.database = params(); // the writers store into the test's database
    ReadingEngine engine(readingsHost, host, std::move(options));
    GroupRunController controller(host, cron, &conQDB1(), [&now] { return now; });
    host.engine = &engine;
    host.controller = &controller;
    int runEnds = 0;
    QObject::connect(&engine.readDone(), &ReadDoneController::runEnded, [&runEnds] { ++runEnds; });

    controller.acOtoOkumaBaslatExecute(QString());
    ASSERT_EQ(controller.manager().GrupSayisi(), 2) << host.messages.join(u'\n').toStdString();
    ASSERT_TRUE(controller.OtoGrupAktifMi());
    EXPECT_TRUE(host.OtoGrupAktifMi()) << "the read-done hooks see the groups running";

    // Nothing is due before the minute.
    now = makeWallTime(QDate(2026, 12, 1), QTime(9, 59, 59, 900));
    cron.PollEvents();
    EXPECT_TRUE(host.dispatchedKeys.isEmpty());

    now = makeWallTime(QDate(2026, 12, 1), QTime(10, 0, 0, 300));
    cron.PollEvents();
    EXPECT_EQ(host.dispatchedKeys, (QStringList{tcpKey, QStringLiteral("COM3@300")}));
    EXPECT_EQ(rows("SELECT GrupAnahtar, LastRunAt FROM OtoOkumaJob ORDER BY Id"),
              (QStringList{tcpKey + QStringLiteral("|0 * * * * *|100000000000|2026-12-01 10:00:00"),
                           QStringLiteral("COM3@300|0 * * * * *|100000000000|2026-12-01 10:00:00")}));

    // The next second is not another firing.
    now = now.addSecs(1);
    cron.PollEvents();
    EXPECT_EQ(host.dispatchedKeys.size(), 2);

    ASSERT_TRUE(spinUntil([&runEnds] { return runEnds > 0; }));
    ASSERT_TRUE(engine.writers().waitUntilIdle(std::chrono::seconds(60)));
    QCoreApplication::processEvents();

    EXPECT_EQ(runEnds, 1);
    EXPECT_GE(host.groupListRefreshes, 1) << "the group list is refilled at the end of the run";
    EXPECT_EQ(tcpMeter.signOnCount(), 1);
    EXPECT_EQ(serialMeter.signOnCount(), 1);
    for (int id : {tcpId, serialId}) {
        const QStringList raw = rows("SELECT MeterId, RType FROM MeterRL ORDER BY MeterId");
        EXPECT_TRUE(raw.contains(QStringLiteral("%1|TABLO").arg(id))) << raw.join(u'\n').toStdString();
    }
    EXPECT_EQ(rows("SELECT count(DISTINCT MeterId) FROM MeterTable WHERE ObisCode = '1.8.0'"),
              QStringList{QStringLiteral("2")});
    EXPECT_TRUE(cronLog.isEmpty()) << cronLog.join(u'\n').toStdString();
    EXPECT_TRUE(controller.OtoGrupAktifMi()) << "the groups wait for their next minute";

    controller.acOtoOkumaDurdurExecute();
    EXPECT_FALSE(host.OtoGrupAktifMi());
}
