// A thousand groups due on one tick, from the stored tables through the real
// group manager and controller to the real channel pool: every channel job
// reaches its channel as the group runs describe it, in firing order.
#include "fake_group_run_host.h"
#include "groups_db_fixture.h"

#include "comm/kanal_pool.h"
#include "schedule/groups/group_run_controller.h"
#include "support/event_wait.h"

#include <QObject>
#include <QTimer>

#include <array>

namespace {

// The end of the road: a channel that takes its queue when its session
// starts and ends the session from the event loop, as a reading would.
class TakingChannel final : public IKanalChannel
{
public:
    // Every channel holds a reference to the same vector, so jobs land there in the order the
    // sessions start. The vector has to outlive the channels.
    explicit TakingChannel(std::vector<PSayacNokta> &taken) : m_taken(taken) {}

    void AddToQueue(PSayacNokta item) override { m_queue.push_back(std::move(item)); }
    void ClearQueue() override { m_queue.clear(); }
    void StartSession() override
    {
        // Set before the queue is emptied, so that IsIdle() stays false until the timer below has
        // run. A busy channel with no queue left would otherwise look free.
        m_running = true;
        for (PSayacNokta &item : m_queue)
            m_taken.push_back(std::move(item));
        // Moving the jobs out leaves their emptied pointers in m_queue. Without this clear,
        // IsIdle() would stay false after the session and a second session would hand over null
        // jobs.
        m_queue.clear();
        // The end comes from the event loop, so m_onDone is not called while StartSession() is
        // still on the stack. With m_context as the receiver, Qt drops the call if the channel is
        // destroyed first; no call can reach a dead this.
        QTimer::singleShot(0, &m_context, [this] {
            // Lowered before the callback, so that whoever is told about the end already finds the
            // channel idle and can give it more work.
            m_running = false;
            if (m_onDone)
                m_onDone(this);
        });
    }
    // Lowers the flag only. A timer that StartSession() has already queued still fires and still
    // calls m_onDone.
    void StopSession() override { m_running = false; }
    bool IsIdle() const override { return m_queue.empty() && !m_running; }
    std::int32_t QueueCount() const override { return std::int32_t(m_queue.size()); }
    void ISetDil(std::int32_t) override {}
    void ISetKanalAd(const QString &value) override { m_name = value; }
    QString IGetKanalAd() const override { return m_name; }
    void ISetOnLog(TKanalLogEvent) override {}
    void ISetOnReadDone(TKanalReadDoneEvent) override {}
    void ISetOnSessionDone(TKanalSessionDone value) override { m_onDone = std::move(value); }
    void IClearLogs() override {}
    void ISetUseIndyTCP(bool) override {}
    void ISetOperationTimeoutMs(std::int32_t) override {}
    void ISetVisible(bool) override {}

private:
    std::vector<PSayacNokta> &m_taken;
    std::vector<PSayacNokta> m_queue;
    QString m_name;
    TKanalSessionDone m_onDone;
    bool m_running = false;
    // Declared last and so destroyed first: the pending timer is gone before m_onDone and the
    // queue are.
    QObject m_context;
};

// Every field of a job, in one line.
QString fieldsOf(const TSayacNokta &job)
{
    // The five output flags share one field, in the order of RowShape::flags; the first shape
    // gives "11110".
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // The order of these 23 fields is a contract with expectedJobs(), which builds the same line
    // from the stored rows. A field added here needs its expected value at the same place there,
    // or every comparison fails.
    return QStringList{job.Grup,
                       job.Komut,
                       job.TrhKomut,
                       job.SayKomut,
                       job.SayPws,
                       job.SaySer,
                       job.SayDes,
                       QString::number(job.SayId),
                       QString::number(job.SenaryoId),
                       QString::number(job.Carpan),
                       job.Cikis,
                       QString::number(job.ComPort),
                       QString::number(job.Baud),
                       job.Ipno,
                       job.Ipport,
                       flag(job.ExcelKaydet) + flag(job.ExcelGoster) + flag(job.HamVeriKaydet) + flag(job.VTKaydet) +
                           flag(job.EkrandaGoster),
                       QString::number(job.RetryLeft),
                       QString::number(job.RetryAttempt),
                       QString::number(job.OperationStartedAtTick),
                       job.MeterProducer,
                       job.MeterModel,
                       job.ProtoKol,
                       job.SayKomutAtStart ? QStringLiteral("at start") : QString()}
        .join(u'|');
}

// What one group row asks for: its reading list with the jobs that list
// makes (command group, command, meter operand, whether the date range is
// the date operand), its date type with the range that gives at 15:00 on
// 10 March 2025 for a daily schedule, and its output flags.
struct Reading
{
    const char *grup;
    const char *komut;
    const char *sayKomut;
    // When false, the expected date operand is an empty pair of brackets, "()", whatever the row's
    // date type gives. The LOG readings are of this kind.
    bool withRange;
};

struct RowShape
{
    const char *list;
    std::vector<Reading> readings;
    const char *tarihTipi;
    const char *range;
    // In the column order of the INSERT in storeGroups(): ExcelKaydet, ExcelGoster, HamVeriKaydet,
    // VTKaydet, EkrandaGoster.
    std::array<bool, 5> flags;
};

const std::vector<RowShape> &rowShapes()
{
    // The readings are written out, not derived from the list, because the digits do not map one
    // to one onto jobs. The third and fifth lists have a 1 in the tenth place and expect no job
    // for it: five ones make four jobs in the third, two ones make one job in the fifth.
    static const std::vector<RowShape> shapes = {
        {"110000000000",
         {{"TABLO", "0", "", true}, {"OSF", "P.01", "(1.29)(2.29)", true}},
         "",
         "(2503090000;)",
         {true, true, true, true, false}},
        {"001100010001",
         {{"PROFIL", "P.01", "", true},
          {"PROFIL", "P.02", "", true},
          {"SERVIS", "7", "", true},
          {"KOMUTOKU", "_RSE", "()", true}},
         "BUGUN",
         "(2503100000;2503101500)",
         {false, true, false, true, true}},
        {"000011101100",
         {{"LOG", "P.200", "()", false},
          {"LOG", "P.210", "()", false},
          {"LOG", "P.211", "()", false},
          {"TABLO3", "3", "", true}},
         "DUN",
         "(2503090000;2503100000)",
         {true, false, true, false, false}},
        {"100000001000", {{"TABLO", "0", "", true}, {"TABLO3", "3", "", true}}, "AY_BASI", "(2503010000;2503101500)",
         {false, false, false, false, true}},
        {"010000000100", {{"OSF", "P.01", "(1.29)(2.29)", true}}, "GECEN_AY", "(2502010000;2503010000)",
         {true, true, false, false, true}},
    };
    return shapes;
}

struct StoredMeter
{
    // Filled from the row id after the insert, as the expected job line must carry the id the
    // database gave.
    int id = 0;
    QString serial;
    QString password;
    QString code;
    int multiplier = 1;
    int port = 0;
};

class GroupRunPoolTest : public GroupsDbFixture
{
protected:
    static constexpr int kGroups = 1000;
    // Ports run from 30001 to 31000, one for each group, so no two groups share a connection or a
    // key.
    static int portOf(int group) { return 30001 + group; }
    // Goes round the five shapes: group 7 takes the third one (7 % 5 = 2), and each shape serves
    // 200 groups.
    static const RowShape &shapeOf(int group) { return rowShapes()[size_t(group) % rowShapes().size()]; }

    void SetUp() override
    {
        GroupsDbFixture::SetUp();
        // With its own timer stopped, the scheduler moves only when the test calls PollEvents(),
        // so real time cannot add or delay a firing.
        cron.timer().stop();
        // The factory's bool is ignored: whichever kind of channel the pool asks for, it gets one
        // that writes to taken.
        pool.setChannelFactory([this](bool) { return std::make_unique<TakingChannel>(taken); });
        QObject::connect(&pool, &KanalPool::runFinished, [this] { ++runsFinished; });
        // The host is the link between the two halves under test: what the controller dispatches
        // goes unchanged, key and jobs, into the pool.
        host.onDispatch = [this](const QString &key, std::vector<PSayacNokta> items) {
            pool.DispatchKanalIs(key, std::move(items));
        };
        controller = std::make_unique<GroupRunController>(host, cron, &conQDB1(), [this] { return now; });
    }

    void TearDown() override
    {
        // The controller was given the database, the host and the scheduler, so it goes first,
        // before the base fixture is torn down.
        controller.reset();
        GroupsDbFixture::TearDown();
    }

    // One group per TCP connection, each with one meter and every tenth
    // with a second one; the rows' reading lists, date types and output
    // flags go round the shapes above, and some meters have no code.
    void storeGroups()
    {
        Database db = open();
        // One transaction spans all 2100 rows (1100 meters, 1000 group jobs), which spares a
        // commit for each insert.
        Transaction transaction(db);
        Statement meter = db.prepare("INSERT INTO Meter (MeterCode, SerialNumber, ComType, Clist, TcpIpNo, TcpPortNo, "
                                     "EndBaud, Pws, Mult, Auto) VALUES (:code, :serial, 'TCPIP', '', '127.0.0.1', "
                                     ":port, 9600, :pws, :mult, 1)");
        Statement job = db.prepare("INSERT INTO OtoOkumaJob (GrupAnahtar, CronExpr, OkumaListesi, Enabled, TarihTipi, "
                                   "ExcelKaydet, ExcelGoster, HamVeriKaydet, VTKaydet, EkrandaGoster) VALUES "
                                   "(:key, :cron, :list, 1, :tip, :f0, :f1, :f2, :f3, :f4)");
        // Six fields with the seconds first: every day at 15:00:00. All groups share it, and that
        // makes them due on the same tick.
        const QString cronExpr = QStringLiteral("0 0 15 * * *");
        for (int g = 0; g < kGroups; ++g) {
            meters.emplace_back();
            // Groups 0, 10, 20 and so on get a second meter. Those numbers are also multiples of
            // five, so each two-meter group has the first shape.
            for (int m = 0; m < (g % 10 == 0 ? 2 : 1); ++m) {
                StoredMeter stored;
                stored.serial = QStringLiteral("S%1-%2").arg(g).arg(m);
                // Different for every meter, since groups step by 7 and m is at most 1: group 10
                // has 00000070 and 00000071, group 11 has 00000077. A job that carries another
                // meter's password therefore shows up.
                stored.password = QStringLiteral("%1").arg(g * 7 + m, 8, 10, QLatin1Char('0'));
                // Groups 3, 10, 17 and so on store a null code, which must come out as an empty
                // field. Seven and five have no common factor, so these groups fall on every
                // shape.
                stored.code = g % 7 == 3 ? QString() : QStringLiteral("Trafo %1/%2").arg(g).arg(m);
                stored.multiplier = 1 + g % 4;
                stored.port = portOf(g);
                meter.bind(":code", stored.code).bind(":serial", stored.serial).bind(":port", stored.port);
                meter.bind(":pws", stored.password).bind(":mult", stored.multiplier).execute();
                meter.reset();
                // Read before the next insert on this connection, which would replace it.
                stored.id = int(db.lastInsertRowId());
                meters.back().push_back(stored);
            }
            const RowShape &shape = shapeOf(g);
            const QString list = QString::fromLatin1(shape.list);
            job.bind(":key", QStringLiteral("TCP@127.0.0.1:%1|%2|%3").arg(portOf(g)).arg(cronExpr, list));
            job.bind(":cron", cronExpr).bind(":list", list).bind(":tip", QString::fromLatin1(shape.tarihTipi));
            // Placeholders :f0 to :f4 are named by index, so the array order and the column order
            // have to agree.
            for (size_t f = 0; f < shape.flags.size(); ++f)
                job.bind((":f" + std::to_string(f)).c_str(), shape.flags[f]);
            job.execute();
            job.reset();
        }
        transaction.commit();
    }

    // The jobs of every group in firing order, each meter's in its reading
    // list's order.
    QStringList expectedJobs() const
    {
        // Group, then meter, then reading: the nesting is the order being tested. It comes to 2800
        // lines: 200 groups for each shape with 13 readings among the shapes, plus 100 second
        // meters with two readings each.
        QStringList lines;
        for (int g = 0; g < kGroups; ++g) {
            const RowShape &shape = shapeOf(g);
            QString flags;
            for (bool on : shape.flags)
                flags += on ? u'1' : u'0';
            for (const StoredMeter &m : meters[size_t(g)]) {
                for (const Reading &r : shape.readings) {
                    const QString grup = QString::fromLatin1(r.grup);
                    // OSF and PROFIL jobs are expected with two retries left, the other command
                    // groups with none.
                    const bool retried = grup == u"OSF" || grup == u"PROFIL";
                    // Same field order as fieldsOf(). ComPort and Baud are expected as 0 although
                    // the meter row stores an EndBaud of 9600, because these meters are reached
                    // over TCP.
                    lines << QStringList{grup,
                                         QString::fromLatin1(r.komut),
                                         r.withRange ? QString::fromLatin1(shape.range) : QStringLiteral("()"),
                                         QString::fromLatin1(r.sayKomut),
                                         m.password,
                                         m.serial,
                                         m.code,
                                         QString::number(m.id),
                                         QStringLiteral("0"),
                                         QString::number(m.multiplier),
                                         QStringLiteral("TCPIP"),
                                         QStringLiteral("0"),
                                         QStringLiteral("0"),
                                         QStringLiteral("127.0.0.1"),
                                         QString::number(m.port),
                                         flags,
                                         retried ? QStringLiteral("2") : QStringLiteral("0"),
                                         QStringLiteral("0"),
                                         QStringLiteral("0"),
                                         QString(),
                                         QString(),
                                         QString(),
                                         QString()}
                                 .join(u'|');
                }
            }
        }
        return lines;
    }

    // Ten seconds before the groups are due. The scheduler and the controller both read this
    // member through their lambdas, so moving it moves time for both.
    WallTime now = makeWallTime(QDate(2025, 3, 10), QTime(14, 59, 50));
    TmaxCron cron{[this] { return now; }};
    FakeGroupRunHost host;
    // Declared before the pool, so it is still there when the pool and its channels are destroyed.
    std::vector<PSayacNokta> taken;
    KanalPool pool;
    int runsFinished = 0;
    std::unique_ptr<GroupRunController> controller;
    std::vector<std::vector<StoredMeter>> meters;
};

} // namespace

TEST_F(GroupRunPoolTest, AThousandGroupsDueOnOneTickHandTheirChannelsEveryJobInFiringOrder)
{
    // The rows must be in place first, since startUpGroups() builds the groups from the tables.
    storeGroups();
    ASSERT_TRUE(controller->startUpGroups(true));
    ASSERT_EQ(controller->manager().GrupSayisi(), kGroups);

    // Ten steps of one second, with a poll after each. The tenth lands exactly on 15:00:00, the
    // time that ends the ranges of the BUGUN and AY_BASI shapes (2503101500).
    while (now < makeWallTime(QDate(2025, 3, 10), QTime(15, 0, 0))) {
        now = now.addSecs(1);
        cron.PollEvents();
    }
    // The channels report their ends through zero timers, so the event loop has to turn before the
    // pool can finish its run.
    ASSERT_TRUE(spinUntil([this] { return runsFinished > 0; }));

    QStringList jobs;
    for (const PSayacNokta &job : taken)
        jobs << fieldsOf(*job);
    const QStringList expected = expectedJobs();
    // Fatal on purpose: the loop below indexes both lists by the same i.
    ASSERT_EQ(jobs.size(), expected.size());
    // Stops at the first difference, as one missing or swapped job would shift all that follow.
    for (qsizetype i = 0; i < jobs.size(); ++i)
        ASSERT_EQ(jobs[i], expected[i]) << "job " << i;
    // The whole thousand must count as a single run, with no bundle left waiting for a channel.
    EXPECT_EQ(runsFinished, 1);
    EXPECT_EQ(pool.waitingBundleCount(), 0);
}
