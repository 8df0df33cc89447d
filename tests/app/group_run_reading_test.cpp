// Automatic reading end to end: meters marked for automatic reading, their
// groups on the scheduler with a clock the test moves, the reading engine's
// real channels against the meter simulator on TCP and on a pseudo-terminal.
#include "app/reading_engine.h"
#include "readings/fake_readings_host.h"
#include "readings/local_zone.h"
#include "readings/qt_printers.h"
#include "readings/read_done_controller.h"
#include "readings/reading_writers.h"
#include "schedule/cron/max_cron.h"
#include "schedule/groups/group_run_controller.h"
#include "sheet/xls_workbook.h"
#include "support/group_reading_fixture.h"
#include "support/tcp_and_serial_meters.h"
#include "support/xls_cells.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <optional>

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

    // A group of the TCP meter at `port` reads `list` for yesterday once, as
    // the scheduler fires it at 10:00 of `day`; returns the run's log lines
    // once its writes are done.
    QStringList readYesterdayThroughAGroup(int port, const QString &list, QDate day)
    {
        const QString key = QStringLiteral("TCP@127.0.0.1:%1").arg(port);
        addJobRow(key + QStringLiteral("|0 * * * * *|") + list, QStringLiteral("0 * * * * *"), list, true,
                  QStringLiteral("DUN"));

        WallTime now = makeWallTime(day, QTime(9, 59, 40));
        TmaxCron cron([&now] { return now; });
        cron.timer().stop();
        EngineHost host;
        FakeReadingsHost readingsHost;
        ReadingEngine::Options options;
        options.database = params();
        ReadingEngine engine(readingsHost, host, std::move(options));
        GroupRunController controller(host, cron, &conQDB1(), [&now] { return now; });
        host.engine = &engine;
        host.controller = &controller;
        int runEnds = 0;
        QObject::connect(&engine.readDone(), &ReadDoneController::runEnded, [&runEnds] { ++runEnds; });

        controller.acOtoOkumaBaslatExecute(QString());
        now = makeWallTime(day, QTime(10, 0, 0, 300));
        cron.PollEvents();
        EXPECT_TRUE(spinUntil([&runEnds] { return runEnds > 0; }));
        EXPECT_TRUE(engine.writers().waitUntilIdle(std::chrono::seconds(60)));
        QCoreApplication::processEvents();
        controller.acOtoOkumaDurdurExecute();
        return host.log + readingsHost.log;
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

namespace {

// The zones the simulator's meter is read in: one whose clock goes back on
// 25 October 2026 and one without summer time.
class SimulatorTimesTest : public InLocalZone<GroupRunReadingTest>
{
};

} // namespace

// A group reads the load profile, two event logs and the OSF table of the
// simulator over TCP, for yesterday, 25 October 2026: every row lands at the
// time the meter gave it, the hour the meter repeats kept twice.
TEST_P(SimulatorTimesTest, ProfileEventsAndOsfLandAtTheMetersTimes)
{
    const bool repeatsAnHour = QString::fromUtf8(GetParam()) == u"Europe/Berlin";
    MeterIdentity identity;
    identity.serial = "33333333";
    identity.profileMaxPeriods = repeatsAnHour ? 100 : 96; // the periods of the day, not the next midnight
    identity.clock = static_cast<std::time_t>(QDateTime(QDate(2026, 10, 26), QTime(10, 0)).toSecsSinceEpoch());
    MeterSimulator meter(identity);
    std::string error;
    ASSERT_TRUE(meter.startTcp(0, &error)) << error;

    const int meterId = addMeter({.comType = QStringLiteral("TCPIP"), .clist = QString(),
                                  .ip = QStringLiteral("127.0.0.1"), .port = meter.tcpPort(), .baud = 0,
                                  .serial = QStringLiteral("33333333")});
    // OSF, load profile P.01, grid events P.200 and voltage events P.211.
    const QStringList logs =
        readYesterdayThroughAGroup(meter.tcpPort(), QStringLiteral("011010100000"), QDate(2026, 10, 26));
    EXPECT_TRUE(logs.filter(QStringLiteral("HATA")).isEmpty()) << logs.join(u'\n').toStdString();
    EXPECT_EQ(rows("SELECT count(*) FROM ReadNotification WHERE NotificationType = 'READ_ERROR'"),
              QStringList{QStringLiteral("0")});

    // The periods of yesterday as the meter counts them: 25 hours where its
    // clock goes back, the winter copy of 02:00 to 02:45 one millisecond on.
    QStringList periods;
    for (int quarter = 0; quarter < 96; ++quarter) {
        const QTime t = QTime(0, 0).addSecs(900 * quarter);
        periods << QStringLiteral("2026-10-25 ") + t.toString(QStringLiteral("HH:mm:ss"));
        if (repeatsAnHour && t.hour() == 2)
            periods << periods.last() + QStringLiteral(".001");
    }
    // Both tables keep the periods' order in time, none twice.
    std::sort(periods.begin(), periods.end());
    ASSERT_EQ(periods.size(), repeatsAnHour ? 100 : 96);
    const QString id = QString::number(meterId);
    EXPECT_EQ(lines(rows("SELECT MeterDateTime FROM MeterData WHERE MeterId = " + id.toStdString()
                         + " AND ReadAt IS NOT NULL ORDER BY MeterDateTime")),
              lines(periods));
    EXPECT_EQ(lines(rows("SELECT MeterDateTime FROM OsfData WHERE MeterId = " + id.toStdString()
                         + " AND ReadAt IS NOT NULL ORDER BY MeterDateTime")),
              lines(periods));
    EXPECT_EQ(rows("SELECT count(*) FROM MeterData WHERE ReadAt IS NULL"), QStringList{QStringLiteral("0")});

    // Three records of each log, one a day back from the meter's clock.
    QStringList events;
    for (const char *log : {"P.200", "P.211"})
        for (int day = 3; day >= 1; --day)
            events << QString::fromUtf8(log) + u'|'
                          + QDateTime::fromSecsSinceEpoch(identity.clock - day * 86400)
                                .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(lines(rows("SELECT EventType, EventDateTime FROM MeterEvent WHERE MeterId = " + id.toStdString()
                         + " ORDER BY EventType, EventDateTime")),
              lines(events));
    EXPECT_EQ(rows("SELECT MeterAt FROM ReadNotification WHERE NotificationType = 'OSF_SUMMARY'"),
              QStringList{QStringLiteral("2026-10-25 23:45:00")});
}

INSTANTIATE_TEST_SUITE_P(Zones, SimulatorTimesTest, ::testing::Values("Europe/Berlin", "UTC"),
                         [](const auto &param) { return zoneTestName(param.param); });

namespace {

// An OSF reading through a group on a fresh data folder: with no template in
// the product folder the shipped one is filled; an operator's own template
// there (whatever the case of its name) is filled instead.
struct FreshFolderCase
{
    const char *name;
    bool operatorTemplate;
};

class OsfFreshFolderTest : public GroupRunReadingTest, public ::testing::WithParamInterface<FreshFolderCase>
{
protected:
    QStringList productTemplates() const
    {
        return QDir(productPath()).entryList({QStringLiteral("osf0702*")}, QDir::Files, QDir::Name);
    }
};

// Each cell of the monthly sheet, "row,column", that the stored periods
// fill: the hourly sums (a period counts for the hour that ends at or after
// it), export in the hour's first row and import in its second.
std::map<QString, double> expectedOsfCells(const QStringList &storedRows)
{
    std::map<QString, double> cells;
    for (const QString &row : storedRows) {
        const QStringList fields = row.split(u'|');
        const QDateTime end = QDateTime::fromString(fields[0].left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const qint64 secs = QDateTime(end.date(), end.time(), Qt::UTC).toSecsSinceEpoch();
        const QDateTime slot = QDateTime::fromSecsSinceEpoch((secs + 3599) / 3600 * 3600 - 3600, Qt::UTC);
        const int column = slot.date().day() + 1;
        const int exportRow = 22 + 2 * slot.time().hour();
        cells[QStringLiteral("%1,%2").arg(exportRow).arg(column)] += fields[2].toDouble();
        cells[QStringLiteral("%1,%2").arg(exportRow + 1).arg(column)] += fields[1].toDouble();
    }
    return cells;
}

} // namespace

TEST_P(OsfFreshFolderTest, AnOsfReadingMakesItsMonthlySheetAndSummary)
{
    MeterIdentity identity;
    identity.serial = "44444444";
    identity.clock = static_cast<std::time_t>(QDateTime(QDate(2026, 6, 16), QTime(10, 0)).toSecsSinceEpoch());
    MeterSimulator meter(identity);
    std::string error;
    ASSERT_TRUE(meter.startTcp(0, &error)) << error;
    if (GetParam().operatorTemplate) {
        XlsWorkbook book;
        book.addSheet(QStringLiteral("Veri")).setText(0, 5, QStringLiteral("Kendi şablonum"));
        book.save(productPath() + QStringLiteral("/osf0702Y.XLS"));
    }
    const QStringList templatesBefore = productTemplates();

    const int meterId = addMeter({.comType = QStringLiteral("TCPIP"), .clist = QString(),
                                  .ip = QStringLiteral("127.0.0.1"), .port = meter.tcpPort(), .baud = 0,
                                  .serial = QStringLiteral("44444444")});
    // OSF only.
    const QStringList logs =
        readYesterdayThroughAGroup(meter.tcpPort(), QStringLiteral("010000000000"), QDate(2026, 6, 16));
    EXPECT_TRUE(logs.filter(QStringLiteral("HATA")).isEmpty()) << logs.join(u'\n').toStdString();
    const std::string id = std::to_string(meterId);
    const QStringList stored = rows("SELECT MeterDateTime, c1, c2 FROM OsfData WHERE MeterId = " + id
                                    + " ORDER BY MeterDateTime");
    ASSERT_EQ(stored.size(), 96) << "the periods of 15 June";
    EXPECT_EQ(rows("SELECT count(*) FROM ReadNotification WHERE NotificationType = 'OSF_SUMMARY' AND MeterId = " + id),
              QStringList{QStringLiteral("1")});
    EXPECT_EQ(productTemplates(), templatesBefore) << "the product folder's templates are only read";

    const QDir folder(productPath() + QStringLiteral("/VLOKData/44444444_M-44444444/2-OSF"));
    const QStringList sheets = folder.entryList({QStringLiteral("0601_*_44444444_OSF.xls")}, QDir::Files);
    ASSERT_EQ(sheets.size(), 1) << folder.entryList(QDir::Files).join(u' ').toStdString();
    for (const QString &name : {sheets.first(), QStringLiteral("1-Lst_44444444_OSF.xls")}) {
        SCOPED_TRACE(name.toStdString());
        const QMap<QString, QString> cells = xlrd_read::readXlsCells(folder.filePath(name));
        EXPECT_EQ(cells.value(QStringLiteral("8,3")), QStringLiteral("text:44444444"));
        EXPECT_EQ(cells.value(QStringLiteral("16,3")), QStringLiteral("text:06-2026"));
        if (GetParam().operatorTemplate) {
            EXPECT_EQ(cells.value(QStringLiteral("0,5")), QStringLiteral("text:Kendi şablonum"));
            EXPECT_FALSE(cells.contains(QStringLiteral("8,1"))) << "nothing of the shipped template";
        } else {
            EXPECT_EQ(cells.value(QStringLiteral("8,1")), QStringLiteral("text:Sayaç seri no:"));
        }
        const std::map<QString, double> expected = expectedOsfCells(stored);
        for (const auto &[cell, value] : expected) {
            const QString text = cells.value(cell);
            ASSERT_TRUE(text.startsWith(QStringLiteral("number:"))) << cell.toStdString() << " " << text.toStdString();
            EXPECT_NEAR(text.mid(7).toDouble(), value, 1e-9) << cell.toStdString();
        }
        // No value cell beyond the stored hours.
        for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
            const QStringList place = it.key().split(u',');
            const int row = place[0].toInt(), column = place[1].toInt();
            if (row >= 22 && row <= 69 && column >= 2 && column <= 32) {
                EXPECT_TRUE(expected.count(it.key())) << it.key().toStdString() << " " << it.value().toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Templates, OsfFreshFolderTest,
                         ::testing::Values(FreshFolderCase{"Shipped", false},
                                           FreshFolderCase{"OperatorsOwn", true}),
                         [](const auto &param) { return std::string(param.param.name); });
