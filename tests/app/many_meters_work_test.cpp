// The window thread's actions on a station of many meters, each run at N and
// at 4N meters: the work they do (database steps and commits, keys compared,
// schedule texts taken apart, list resets, clock readings) grows at most
// about as the meters do, never with their square; where the work is done
// once whatever the meters, it stays flat. A run that makes new meter
// folders under the shown data-files tree is counted with that tree's tests.
#include "app/automatic_runs.h"
#include "app/meters/meter_columns.h"
#include "app/meters/meter_list_model.h"
#include "app/meters/meter_store.h"
#include "schedule/cron/max_cron.h"
#include "schedule/scenarios/senaryo_run_controller.h"
#include "support/scenario_db_fixture.h"
#include "support/sqlite_work_count.h"
#include "util/work_count.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

namespace {

constexpr int kN = 1000;

// What one run of an action cost.
struct Work
{
    qint64 steps = 0;
    qint64 commits = 0;
    qint64 keyComparisons = 0;
    qint64 scheduleParses = 0;
    qint64 modelResets = 0;
    qint64 clockReadings = 0;
};

// How a count may grow from N to 4N meters: with the meters (at most 4.5
// times), or not at all (a few more at most).
enum class Growth { Linear, Flat };

bool within(qint64 atN, qint64 at4N, Growth growth)
{
    if (growth == Growth::Flat)
        return at4N <= atN + 2;
    return double(at4N) <= 4.5 * double(atN) + 8.0;
}

// Where a station's meters are.
enum class Layout {
    OwnConnections, // each meter on a TCP connection of its own
    OneLine,        // every meter on one RS-485 line
};

class ManyMetersStation;

struct ActionCase
{
    const char *name;
    Layout layout;
    // Everything the action finds in place; not counted.
    std::function<void(ManyMetersStation &)> prepare;
    // The action; counted.
    std::function<void(ManyMetersStation &)> act;
    Growth steps = Growth::Linear;
    Growth commits = Growth::Linear;
    Growth keyComparisons = Growth::Linear;
    Growth scheduleParses = Growth::Flat;
    Growth clockReadings = Growth::Linear;
};

std::ostream &operator<<(std::ostream &out, const ActionCase &action)
{
    return out << action.name;
}

// The window thread's side of a station: the automatic runs with their
// scheduler, group and scenario controllers, and the meter list, over the
// real encrypted database. The runs' clock is counted.
class ManyMetersStation
{
public:
    ManyMetersStation(DmConnection &conQDB1, const WallTime &start) : connection(conQDB1), m_now(start)
    {
        AutomaticRuns::Services services;
        services.cronText = [this] { return cronText; };
        runs = std::make_unique<AutomaticRuns>(std::move(services), &conQDB1, [this] {
            ++clockReadings;
            return m_now;
        });
        runs->scheduler().timer().stop();
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++modelResets; });
    }

    void setNow(const WallTime &now) { m_now = now; }

    DmConnection &connection;
    std::unique_ptr<AutomaticRuns> runs;
    MeterListModel model{0};
    QString cronText = QStringLiteral("0 0 8 * * *");
    std::vector<MeterRow> storedRows;
    int scenarioId = 0;
    qint64 clockReadings = 0;
    qint64 modelResets = 0;

private:
    WallTime m_now;
};

const WallTime kStart = makeWallTime(QDate(2025, 3, 10), QTime(14, 59, 30));
const WallTime kDue = makeWallTime(QDate(2025, 3, 10), QTime(15, 0, 0));

void startWithoutRunning(ManyMetersStation &station)
{
    station.runs->startAtFirstShow(false, false);
}

void editFirstRow(ManyMetersStation &station)
{
    for (int c = 0; c < meterColumnCount(); ++c) {
        if (meterColumn(c).field == MeterField::MeterCode) {
            station.model.setData(station.model.index(0, c), QStringLiteral("Trafo 1"));
            return;
        }
    }
}

const std::vector<ActionCase> &actionCases()
{
    static const std::vector<ActionCase> cases = {
        {"Start", Layout::OwnConnections, [](ManyMetersStation &) {},
         [](ManyMetersStation &s) {
             s.runs->startAtFirstShow(true, true);
             s.model.setRows(s.storedRows);
         }},
        {"StartWithTheMetersOnOneLine", Layout::OneLine, [](ManyMetersStation &) {},
         [](ManyMetersStation &s) {
             s.runs->startAtFirstShow(true, true);
             s.model.setRows(s.storedRows);
         }},
        {"Baslat", Layout::OwnConnections, startWithoutRunning,
         [](ManyMetersStation &s) { s.runs->acOtoOkumaBaslat(); }},
        {"BaslatWithTheMetersOnOneLine", Layout::OneLine, startWithoutRunning,
         [](ManyMetersStation &s) { s.runs->acOtoOkumaBaslat(); }},
        {"AStoredMeter", Layout::OwnConnections,
         [](ManyMetersStation &s) {
             startWithoutRunning(s);
             s.model.setRows(s.storedRows);
             editFirstRow(s);
         },
         [](ManyMetersStation &s) {
             const std::optional<MeterEdit> edit = s.model.takeEditForStore();
             ASSERT_TRUE(edit.has_value());
             s.model.storeSucceeded(edit->token, s.storedRows);
             s.runs->rebuildGroupsAfterMeterChange(s.cronText);
         }},
        {"AGroupTick", Layout::OwnConnections,
         [](ManyMetersStation &s) {
             s.cronText = QStringLiteral("0 * * * * *");
             s.runs->acOtoOkumaBaslat();
             s.setNow(kDue);
         },
         [](ManyMetersStation &s) { s.runs->scheduler().PollEvents(); }, Growth::Linear, Growth::Flat,
         Growth::Linear, Growth::Flat, Growth::Flat},
        {"AScenarioFiring", Layout::OwnConnections,
         [](ManyMetersStation &s) { s.runs->scenarios().manager().LoadFromDB(); },
         [](ManyMetersStation &s) { s.runs->scenarios().manager().TriggerNowById(s.scenarioId); }},
        {"AddingTheMetersOfAConnectionToAScenario", Layout::OneLine,
         [](ManyMetersStation &s) {
             {
                 ConnectionHold hold(s.connection);
                 hold.db().exec("DELETE FROM SenaryoSayac");
             }
             s.runs->scenarios().manager().LoadFromDB();
         },
         [](ManyMetersStation &s) {
             s.runs->scenarios().manager().AddMetersByConnection(s.scenarioId, QStringLiteral("RS485"),
                                                                QStringLiteral("COM1"), QString(), QString());
         },
         Growth::Linear, Growth::Flat},
    };
    return cases;
}

class ManyMetersWorkTest : public ScenarioDbFixture, public ::testing::WithParamInterface<ActionCase>
{
protected:
    // Stores `meters` automatic meters laid out as asked and a scenario of
    // all of them, in place of whatever was stored before.
    int storeStation(int meters, Layout layout)
    {
        Database db = open();
        Transaction transaction(db);
        db.exec("DELETE FROM SenaryoSayac; DELETE FROM Senaryo; DELETE FROM OtoOkumaJob; DELETE FROM Meter;");
        Statement meter = db.prepare("INSERT INTO Meter (MeterCode, SerialNumber, ComType, Clist, TcpIpNo, TcpPortNo, "
                                     "EndBaud, Pws, Mult, Auto) VALUES (:code, :serial, :kind, :clist, :ip, 502, "
                                     "9600, '00000000', 1, 1)");
        std::vector<int> ids;
        for (int i = 0; i < meters; ++i) {
            const bool tcp = layout == Layout::OwnConnections;
            meter.bind(":code", QStringLiteral("M-%1").arg(i))
                .bind(":serial", QString::number(70000000 + i))
                .bind(":kind", tcp ? QStringLiteral("TCPIP") : QStringLiteral("RS485"))
                .bind(":clist", tcp ? QString() : QStringLiteral("COM1"))
                .bind(":ip", tcp ? QStringLiteral("10.%1.%2.%3").arg(i / 62500).arg(i / 250 % 250).arg(i % 250)
                                 : QString());
            meter.execute();
            meter.reset();
            ids.push_back(int(db.lastInsertRowId()));
        }
        db.prepare("INSERT INTO Senaryo (Ad, CronExpr) VALUES ('Many', '0 0 8 * * *')").execute();
        const int scenarioId = int(db.lastInsertRowId());
        Statement member = db.prepare("INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (:sid, :mid)");
        for (const int id : ids) {
            member.bind(":sid", scenarioId).bind(":mid", id).execute();
            member.reset();
        }
        transaction.commit();
        return scenarioId;
    }

    Work run(const ActionCase &action, int meters)
    {
        const int scenarioId = storeStation(meters, action.layout);
        ManyMetersStation station(conQDB1(), kStart);
        station.scenarioId = scenarioId;
        {
            Database db = open();
            station.storedRows = MeterStore::loadMeters(db);
        }
        action.prepare(station);
        ConnectionHold hold(conQDB1());
        const StepCount steps(hold.db());
        const CommitCount commits(hold.db());
        const qint64 keysBefore = WorkCount::value(WorkCount::Kind::KeyComparisons);
        const qint64 parsesBefore = WorkCount::value(WorkCount::Kind::ScheduleParses);
        station.clockReadings = 0;
        station.modelResets = 0;
        action.act(station);
        Work work;
        work.steps = steps.steps();
        work.commits = commits.commits();
        work.keyComparisons = WorkCount::value(WorkCount::Kind::KeyComparisons) - keysBefore;
        work.scheduleParses = WorkCount::value(WorkCount::Kind::ScheduleParses) - parsesBefore;
        work.modelResets = station.modelResets;
        work.clockReadings = station.clockReadings;
        return work;
    }
};

TEST_P(ManyMetersWorkTest, DoesWorkInProportionToTheMeters)
{
    const ActionCase &action = GetParam();
    const Work atN = run(action, kN);
    const Work at4N = run(action, 4 * kN);
    const auto check = [&](const char *what, qint64 n, qint64 n4, Growth growth) {
        EXPECT_TRUE(within(n, n4, growth))
            << what << ": " << n << " at " << kN << " meters, " << n4 << " at " << 4 * kN << " meters ("
            << (growth == Growth::Flat ? "should stay flat" : "should grow at most 4.5 times") << ")";
    };
    check("database steps", atN.steps, at4N.steps, action.steps);
    check("commits", atN.commits, at4N.commits, action.commits);
    check("keys compared", atN.keyComparisons, at4N.keyComparisons, action.keyComparisons);
    check("schedules taken apart", atN.scheduleParses, at4N.scheduleParses, action.scheduleParses);
    check("list resets", atN.modelResets, at4N.modelResets, Growth::Flat);
    check("clock readings", atN.clockReadings, at4N.clockReadings, action.clockReadings);
}

INSTANTIATE_TEST_SUITE_P(WindowThreadActions, ManyMetersWorkTest, ::testing::ValuesIn(actionCases()),
                         [](const ::testing::TestParamInfo<ActionCase> &param) {
                             return std::string(param.param.name);
                         });

} // namespace
