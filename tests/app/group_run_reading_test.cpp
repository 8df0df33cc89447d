// Automatic reading end to end: meters marked for automatic reading, their
// groups on the scheduler with a clock the test moves, the reading engine's
// real channels against the meter simulator on TCP and on a pseudo-terminal.
#include "app/reading_engine.h"
#include "comm/kanal_log.h"
#include "comm/serial_device_table.h"
#include "comm/tick_clock.h"
#include "db/database.h"
#include "db/tf_dm.h"
#include "readings/fake_readings_host.h"
#include "readings/read_done_controller.h"
#include "readings/reading_writers.h"
#include "schedule/cron/max_cron.h"
#include "schedule/groups/group_run_controller.h"
#include "support/meter_simulator.h"
#include "support/station_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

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

class GroupRunReadingTest : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        ForgetTcpKanalCloses();
        m_dm = std::make_unique<TfDm>();
        m_params = m_dm->conQDB1().parameterText();
        m_dm->conQDB1().disconnect();
    }

    void TearDown() override
    {
        m_dm.reset();
        ForgetTcpKanalCloses();
        StationFixture::TearDown();
    }

    Database open() const { return Database::open(ConnectionParams::fromText(m_params)); }

    int addMeter(const QString &serial, const QString &comType, const QString &clist, const QString &ip, int port,
                 int baud)
    {
        Database db = open();
        db.prepare("INSERT INTO Meter (MeterCode, SerialNumber, ComType, Clist, TcpIpNo, TcpPortNo, EndBaud, Pws, "
                   "Auto) VALUES (:code, :serial, :type, :clist, :ip, :port, :baud, '00000000', 1)")
            .bind(":code", QStringLiteral("M-") + serial)
            .bind(":serial", serial)
            .bind(":type", comType)
            .bind(":clist", clist)
            .bind(":ip", ip)
            .bind(":port", port)
            .bind(":baud", baud)
            .execute();
        return int(db.lastInsertRowId());
    }

    void addGroupRow(const QString &connection)
    {
        Database db = open();
        db.prepare("INSERT INTO OtoOkumaJob (GrupAnahtar, CronExpr, OkumaListesi, Enabled) "
                   "VALUES (:key, '0 * * * * *', '100000000000', 1)")
            .bind(":key", connection + QStringLiteral("|0 * * * * *|100000000000"))
            .execute();
    }

    QStringList rows(std::string_view sql) const
    {
        Database db = open();
        Statement query = db.prepare(sql);
        QStringList result;
        while (query.step()) {
            QStringList columns;
            for (int i = 0; i < query.columnCount(); ++i)
                columns << (query.isNull(i) ? QStringLiteral("<null>") : query.text(i));
            result << columns.join(u'|');
        }
        return result;
    }

    static bool spinUntil(const std::function<bool()> &done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > 60000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    ScopedTickScale m_fastTicks{0.04};
    std::unique_ptr<TfDm> m_dm;
    QString m_params;
};

} // namespace

TEST_F(GroupRunReadingTest, GroupsDueAtTheNextMinuteReadTheirMetersStoreTheReadingsAndEndTheRunOnce)
{
    MeterIdentity tcpIdentity;
    tcpIdentity.serial = "11111111";
    MeterSimulator tcpMeter(tcpIdentity);
    std::string error;
    ASSERT_TRUE(tcpMeter.startTcp(0, &error)) << error;
    MeterIdentity serialIdentity;
    serialIdentity.serial = "22222222";
    MeterSimulator serialMeter(serialIdentity);
    ASSERT_TRUE(serialMeter.startPty(&error)) << error;
    SerialDeviceTable::setDevicePath(3, QString::fromStdString(serialMeter.ptyPath()));

    const int tcpId = addMeter(QStringLiteral("11111111"), QStringLiteral("TCPIP"), QString(),
                               QStringLiteral("127.0.0.1"), tcpMeter.tcpPort(), 0);
    const int serialId = addMeter(QStringLiteral("22222222"), QStringLiteral("RS485"), QStringLiteral("COM3"),
                                  QString(), 0, 300);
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
    ReadingEngine engine(readingsHost, host, ReadingEngine::Options{});
    GroupRunController controller(host, cron, &m_dm->conQDB1(), [&now] { return now; });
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
