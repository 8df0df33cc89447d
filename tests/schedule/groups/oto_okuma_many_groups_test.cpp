#include "groups_db_fixture.h"

#include "schedule/groups/oto_okuma_manager.h"
#include "support/sqlite_work_count.h"

#include <algorithm>

namespace {

const QString kHourly = QStringLiteral("0 0 * * * *");
const QString kTables = QStringLiteral("110000000000");
const QString kMonthly = QStringLiteral("0 0 0 1 * *");
const QString kProfile = QStringLiteral("001000000000");
const QString kDefaultCron = QStringLiteral("0 0 8 * * *");
const QString kDefaultList = QStringLiteral("100000000000");

// A station of thousands of TCP meters, each its own connection. Meter i is,
// by i % 5:
//   0  automatic, without a group row: the default group;
//   1  automatic, one row (enabled on every other meter);
//   2  automatic, two rows of different schedules and lists: two groups;
//   3  automatic, one row whose key is written in small letters: the meter
//      joins that row's schedule, the row itself names no known connection
//      exactly and is deleted, and the meter joins the default group too;
//   4  not automatic, one row: a group without meters.
// Besides, rows of serial lines no meter uses, deleted by the rebuild.
class OtoOkumaManyGroupsTest : public GroupsDbFixture
{
protected:
    static constexpr int kMeters = 3000;
    static constexpr int kLostRows = 100;

    struct Expected
    {
        QString key;
        int meterId = 0; // 0: no meter
        int rowId = 0;   // the row the group keeps; 0: a new row
        bool enabled = true;
        QString tarihTipi;
    };

    void SetUp() override
    {
        GroupsDbFixture::SetUp();
        manager.setConnection(&conQDB1());
        Database db = open();
        Transaction transaction(db);
        Statement meter = db.prepare("INSERT INTO Meter (MeterCode, SerialNumber, ComType, Clist, TcpIpNo, TcpPortNo, "
                                     "EndBaud, Pws, Mult, Auto) VALUES (:code, :serial, 'TCPIP', '', :ip, 502, 9600, "
                                     "'00000000', 1, :auto)");
        Statement row = db.prepare("INSERT INTO OtoOkumaJob (GrupAnahtar, CronExpr, OkumaListesi, Enabled, TarihTipi) "
                                   "VALUES (:key, :cron, :list, :enabled, :tip)");
        const auto addRow = [&](const QString &key, const QString &cron, const QString &list, bool enabled,
                                const QString &tip) {
            row.bind(":key", key).bind(":cron", cron).bind(":list", list).bind(":enabled", enabled).bind(":tip", tip);
            row.execute();
            row.reset();
            return int(db.lastInsertRowId());
        };
        std::vector<Expected> defaults;
        for (int i = 0; i < kMeters; ++i) {
            const QString ip = QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250);
            const QString conn = QStringLiteral("TCP@%1:502").arg(ip);
            const int kind = i % 5;
            meter.bind(":code", QStringLiteral("M-%1").arg(i))
                .bind(":serial", QString::number(70000000 + i))
                .bind(":ip", ip)
                .bind(":auto", kind != 4);
            meter.execute();
            meter.reset();
            const int id = int(db.lastInsertRowId());
            const QString hourlyKey = conn + u'|' + kHourly + u'|' + kTables;
            switch (kind) {
            case 0: defaults.push_back({conn + u'|' + kDefaultCron + u'|' + kDefaultList, id, 0, true, {}}); break;
            case 1: {
                const bool enabled = (i / 5) % 2 == 0;
                expected.push_back({hourlyKey, id, addRow(hourlyKey, kHourly, kTables, enabled, {}), enabled, {}});
                break;
            }
            case 2:
                expected.push_back({hourlyKey, id, addRow(hourlyKey, kHourly, kTables, true, {}), true, {}});
                expected.push_back({conn + u'|' + kMonthly + u'|' + kProfile, id,
                                    addRow(conn + u'|' + kMonthly + u'|' + kProfile, kMonthly, kProfile, true,
                                           QStringLiteral("GECEN_AY")),
                                    true, QStringLiteral("GECEN_AY")});
                break;
            case 3:
                addRow(hourlyKey.toLower(), kHourly, kTables, true, {});
                expected.push_back({hourlyKey, id, 0, true, {}});
                defaults.push_back({conn + u'|' + kDefaultCron + u'|' + kDefaultList, id, 0, true, {}});
                break;
            default: expected.push_back({hourlyKey, 0, addRow(hourlyKey, kHourly, kTables, true, {}), true, {}}); break;
            }
        }
        for (int com = 1; com <= kLostRows; ++com)
            addRow(QStringLiteral("COM%1@9600|%2|%3").arg(com).arg(kHourly, kTables), kHourly, kTables, true, {});
        transaction.commit();
        expected.insert(expected.end(), defaults.begin(), defaults.end());
    }

    void rebuild()
    {
        manager.BuildGroupsFromDB(kDefaultList, kDefaultCron);
        manager.LoadJobsFromDB();
        manager.SyncJobsToDB();
    }

    TOtoOkumaManager manager;
    std::vector<Expected> expected;
};

// The groups and rows of thousands of connections are those of a few: the
// same groups in the same order, each with its meters and its row.
TEST_F(OtoOkumaManyGroupsTest, ARebuildOfThousandsOfGroupsGivesEveryGroupAndRow)
{
    rebuild();

    ASSERT_EQ(manager.GrupSayisi(), int(expected.size()));
    QStringList groupRows;
    for (int i = 0; i < manager.GrupSayisi(); ++i) {
        const TOkumaGrup *grup = manager.GrupByIndex(i);
        const Expected &want = expected[size_t(i)];
        ASSERT_EQ(grup->Anahtar(), want.key) << "group " << i + 1;
        ASSERT_EQ(manager.GrupById(i + 1), grup);
        ASSERT_EQ(grup->SayacSay(), want.meterId ? 1 : 0) << want.key.toStdString();
        if (want.meterId) {
            EXPECT_EQ(grup->Sayaclar().front().SayacId, want.meterId) << want.key.toStdString();
        }
        if (want.rowId) {
            EXPECT_EQ(grup->JobId, want.rowId) << want.key.toStdString();
        }
        EXPECT_EQ(grup->Enabled, want.enabled) << want.key.toStdString();
        EXPECT_EQ(grup->TarihTipi, want.tarihTipi) << want.key.toStdString();
        groupRows << QStringLiteral("%1|%2").arg(grup->JobId).arg(grup->Anahtar());
    }
    QStringList stored = rows("SELECT Id, GrupAnahtar FROM OtoOkumaJob");
    std::sort(groupRows.begin(), groupRows.end());
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, groupRows) << "one row per group, and no row of a lost connection";
}

// The rebuild's database work grows with the groups: the group rows are
// found through an index on their key, not by a walk of the table per group,
// and they are written back in one transaction, not one commit per group.
TEST_F(OtoOkumaManyGroupsTest, ARebuildOfThousandsOfGroupsDoesWorkInProportionToThem)
{
    ConnectionHold hold(conQDB1());
    const StepCount steps(hold.db());
    const CommitCount commits(hold.db());
    rebuild();
    ASSERT_EQ(manager.GrupSayisi(), int(expected.size()));

    // One transaction for the rows of the lost connections, one for the
    // write-back.
    EXPECT_LE(commits.commits(), 2);
    // About 11 steps a group (reading the meters and rows, a lookup and a
    // write each); a walk of the table per group would take thousands.
    EXPECT_LT(steps.steps(), 100 * qint64(expected.size()));
}

// After a meter is stored the groups are rebuilt: when nothing changed, no
// row is written.
TEST_F(OtoOkumaManyGroupsTest, ARebuildThatChangesNothingWritesNothing)
{
    rebuild();
    const QStringList stored = rows("SELECT * FROM OtoOkumaJob ORDER BY Id");
    ConnectionHold hold(conQDB1());
    const ChangeCount changes(hold.db());
    rebuild();
    EXPECT_EQ(changes.changes(), 0);
    EXPECT_EQ(rows("SELECT * FROM OtoOkumaJob ORDER BY Id"), stored);
    EXPECT_EQ(manager.GrupSayisi(), int(expected.size()));
}

} // namespace
