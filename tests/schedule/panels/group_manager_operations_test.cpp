/*
 * Drives the actions of the group manager window with a real manager, scheduler and database, and
 * a fake in place of the dialogs. A test sets the fake's answers, calls an action and then checks
 * the return value, the stored rows and what the window was told. Actions that change rows also
 * rebuild the groups, and a rebuild numbers them by position, so tests look an id up again where
 * it may have moved. Meters are joined to groups through their connection and their Auto flag.
 */
#include "schedule/panels/group_manager_operations.h"

#include "../groups/groups_db_fixture.h"
#include "schedule/cron/max_cron.h"
#include "schedule/groups/oto_okuma_manager.h"
#include "util/lang_res.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// Answers the dialogs from queues and records what the window was told.
class FakeGroupManagerUi final : public GroupManagerUi
{
public:
    // An empty chosenKey stands for a cancelled dialog. The offered rows are kept either way.
    bool chooseConnection(const std::vector<TBaglantiInfo> &offered, QString &bagKey) override
    {
        rows = offered;
        bagKey = chosenKey;
        return !chosenKey.isEmpty();
    }
    bool confirmDeleteGroup() override { return confirmDelete; }
    // No value means the dialog was cancelled, whereas an empty string is an answer without text.
    // Both the prompt and the suggested answer are recorded for the checks.
    std::optional<QString> askMeterNumber(const QString &, const QString &text, const QString &initial) override
    {
        prompt = text;
        initialAnswer = initial;
        return meterAnswer;
    }
    bool confirmRemoveMeter(const QString &question) override
    {
        removeQuestion = question;
        return confirmRemove;
    }
    // Messages pile up, so a test can tell that none was shown; the status below keeps only its
    // latest text.
    void showMessage(const QString &text) override { messages << text; }
    void showStatus(const QString &text) override { status = text; }
    void postRecentReadings() override { ++posts; }
    void refreshMainWindow() override { ++mainRefreshes; }

    QString chosenKey;
    bool confirmDelete = true;
    bool confirmRemove = true;
    // Starts without a value, so a test that sets nothing behaves as if the user had cancelled.
    std::optional<QString> meterAnswer;
    std::vector<TBaglantiInfo> rows;
    QString prompt;
    QString initialAnswer;
    QString removeQuestion;
    QStringList messages;
    QString status;
    int posts = 0;
    int mainRefreshes = 0;
};

class GroupManagerOperationsTest : public GroupsDbFixture
{
protected:
    void SetUp() override
    {
        GroupsDbFixture::SetUp();
        SetLangResDil(0);
        // Stops the scheduler's own timer so that no job starts by itself while a test runs.
        cron.timer().stop();
        manager.SetCronScheduler(&cron);
        manager.setConnection(&conQDB1());
        // Built last, once scheduler and connection are set on the manager it works with; the
        // pointer lets construction wait until then.
        ops = std::make_unique<GroupManagerOperations>(&manager, &cron, &conQDB1(), ui);
    }

    QString tcpKey() const { return QStringLiteral("TCP@127.0.0.1:4059"); }
    // Address and port match tcpKey(), so all meters made here share one connection. They aren't
    // automatic unless asked for, which lets a test see whether an action sets Auto.
    int addTcpMeter(const QString &serial, bool autoRead = false)
    {
        MeterRow row;
        row.comType = QStringLiteral("TCPIP");
        row.clist = QString();
        row.ip = QStringLiteral("127.0.0.1");
        row.port = 4059;
        row.serial = serial;
        row.autoRead = autoRead;
        return addMeter(row);
    }

    // Declared before scheduler and manager, because both clocks read it.
    WallTime now = makeWallTime(QDate(2025, 3, 10), QTime(14, 29, 30));
    TmaxCron cron{[this] { return now; }};
    TOtoOkumaManager manager{[this] { return now; }};
    FakeGroupManagerUi ui;
    // The last member is destroyed first, so the operations go before the manager, scheduler and
    // window they were given.
    std::unique_ptr<GroupManagerOperations> ops;
};

TEST_F(GroupManagerOperationsTest, ConnectionRowsDescribeEachKindOfConnection)
{
    addTcpMeter(QStringLiteral("B2"), true);
    addTcpMeter(QStringLiteral("A1"));
    addMeter({.comType = QStringLiteral("RS485"), .clist = QStringLiteral("7"), .serial = QStringLiteral("R1")});
    addMeter({.comType = QStringLiteral("Optic"), .clist = QStringLiteral("5"), .baud = 300,
              .serial = QStringLiteral("O1"), .code = QStringLiteral("Kat 2")});
    Database db = open();
    const std::vector<TBaglantiInfo> rows = buildConnectionRows(db);
    // Four meters give three rows, since the two TCP meters share address and port. The order
    // isn't that of insertion: the optical meter was added last and comes first.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].BagKey, QStringLiteral("OPT@COM5"));
    EXPECT_EQ(rows[0].Detay, QStringLiteral("COM5 (her sayaç bağımsız)"));
    EXPECT_EQ(rows[0].Sayaclar, QStringLiteral("O1 - Kat 2"));
    // A bare port number on an RS-485 meter gives port 1.
    EXPECT_EQ(rows[1].BagKey, QStringLiteral("COM1@9600"));
    EXPECT_EQ(rows[1].Detay, QStringLiteral("7 @9600 baud"));
    EXPECT_EQ(rows[2].BagKey, tcpKey());
    EXPECT_EQ(rows[2].Tip, QStringLiteral("TCP/IP"));
    // One of the two meters has Auto set, and the total counts both.
    EXPECT_EQ(rows[2].AktifSay, 1);
    EXPECT_EQ(rows[2].ToplamSay, 2);
    // Sorted by serial number, although B2 was inserted before A1.
    EXPECT_EQ(rows[2].Sayaclar, QStringLiteral("A1 - M-A1, B2 - M-B2"));
}

TEST_F(GroupManagerOperationsTest, NewGroupRefusesADuplicateAndAcceptsAnotherSchedule)
{
    addTcpMeter(QStringLiteral("A1"));
    addTcpMeter(QStringLiteral("B2"));
    ui.chosenKey = tcpKey();
    // The list "11" is filled up to "110000000000" before it goes into the key, so the later call
    // with the full list asks for the same group.
    const std::optional<int> first = ops->newGroup(QStringLiteral("0 0 * * * *"), QStringLiteral("11"));
    ASSERT_TRUE(first.has_value());
    ASSERT_GE(*first, 0);
    const QString key = tcpKey() + QStringLiteral("|0 0 * * * *|110000000000");
    // The trailing '|' is followed by an empty TarihTipi: a new group is enabled and has no date
    // type.
    EXPECT_EQ(rows("SELECT GrupAnahtar, Enabled, TarihTipi FROM OtoOkumaJob"), QStringList{key + QStringLiteral("|1|")});
    // Creating the group made both meters of the connection automatic.
    EXPECT_EQ(rows("SELECT SerialNumber, Auto FROM Meter ORDER BY SerialNumber"),
              (QStringList{QStringLiteral("A1|1"), QStringLiteral("B2|1")}));
    EXPECT_EQ(manager.GrupById(*first)->SayacSay(), 2);
    EXPECT_TRUE(ui.status.startsWith(QStringLiteral("Yeni senaryo oluşturuldu: ") + key));

    // Same connection, schedule and list: refused with a message, and the row count stays at one.
    EXPECT_FALSE(ops->newGroup(QStringLiteral("0 0 * * * *"), QStringLiteral("110000000000")).has_value());
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages.last().startsWith(QStringLiteral("Bu bağlantı için aynı Cron + OkumaListesi")));
    EXPECT_EQ(rows("SELECT count(*) FROM OtoOkumaJob"), QStringList{QStringLiteral("1")});

    // Another schedule is enough to make a different key, so the same connection gets a second
    // group.
    const std::optional<int> second = ops->newGroup(QStringLiteral("0 */15 * * * *"), QStringLiteral("110000000000"));
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*second, *first);
    EXPECT_EQ(rows("SELECT count(*) FROM OtoOkumaJob"), QStringList{QStringLiteral("2")});
}

TEST_F(GroupManagerOperationsTest, NewGroupWithoutMetersOrChoiceChangesNothing)
{
    ui.chosenKey = tcpKey();
    // The database has no meters yet, so this is refused with a message although the dialog would
    // return a key.
    EXPECT_FALSE(ops->newGroup(QString(), QStringLiteral("110000000000")).has_value());
    EXPECT_EQ(ui.messages, QStringList{GetLangResText(72)});
    addTcpMeter(QStringLiteral("A1"));
    // Now a meter exists but the dialog is cancelled, which stores nothing.
    ui.chosenKey.clear();
    EXPECT_FALSE(ops->newGroup(QString(), QStringLiteral("110000000000")).has_value());
    EXPECT_EQ(rows("SELECT count(*) FROM OtoOkumaJob"), QStringList{QStringLiteral("0")});
}

TEST_F(GroupManagerOperationsTest, DeletingTheLastGroupOfAConnectionFreesItsMeters)
{
    addTcpMeter(QStringLiteral("A1"));
    ui.chosenKey = tcpKey();
    const int hourly = ops->newGroup(QStringLiteral("0 0 * * * *"), QStringLiteral("110000000000")).value();
    const int quarter = ops->newGroup(QStringLiteral("0 */15 * * * *"), QStringLiteral("100000000000")).value();
    // A look-alike key that LIKE would match ("_" is a wildcard) stays out of the count.
    addJobRow(QStringLiteral("TCP@127_0_0_1:4059|0 0 * * * *|1"), QStringLiteral("0 0 * * * *"), QStringLiteral("1"));

    // The quarter-hour group still uses the connection, so the meter stays automatic and no
    // readings are posted.
    EXPECT_TRUE(ops->deleteGroup(hourly));
    EXPECT_EQ(rows("SELECT Auto FROM Meter"), QStringList{QStringLiteral("1")});
    EXPECT_EQ(ui.posts, 0);
    EXPECT_EQ(ui.status, QStringLiteral("Senaryo #%1 silindi.").arg(hourly));

    // The groups were rebuilt after the deletion, so the remaining one is looked up by position
    // instead of by its former id.
    const int remaining = manager.GrupByIndex(0)->GrupId();
    (void)quarter;
    ui.confirmDelete = false;
    EXPECT_FALSE(ops->deleteGroup(remaining));
    ui.confirmDelete = true;
    // No group of the connection is left, so its meter loses Auto and the readings are posted
    // once.
    EXPECT_TRUE(ops->deleteGroup(remaining));
    EXPECT_EQ(rows("SELECT Auto FROM Meter"), QStringList{QStringLiteral("0")});
    EXPECT_EQ(ui.posts, 1);
    // An id of -1 stands for no selection and ends in a message.
    EXPECT_FALSE(ops->deleteGroup(-1));
    EXPECT_EQ(ui.messages.last(), GetLangResText(57));
}

// One answer to the meter question with its outcome. A message is expected only for text that
// doesn't name an offered entry, not for an empty or cancelled answer.
struct AddMeterAnswer
{
    const char *name;
    std::optional<QString> answer;
    bool added;
    bool invalidMessage;
};

// Adds the parameter to the existing fixture, so its database set-up and helpers are kept.
class AddMeterAnswerTest : public GroupManagerOperationsTest, public ::testing::WithParamInterface<AddMeterAnswer>
{
};

TEST_P(AddMeterAnswerTest, AnswerSelectsACandidate)
{
    const AddMeterAnswer &c = GetParam();
    // A1 is automatic and so already in the group, which leaves B2 as the only candidate.
    addTcpMeter(QStringLiteral("A1"), true);
    const int b2 = addTcpMeter(QStringLiteral("B2"));
    // Fills Dlist beforehand, so the check below can see that adding a meter clears it.
    exec("UPDATE Meter SET Dlist = '111111111111'");
    addJobRow(tcpKey() + QStringLiteral("|0 0 * * * *|110000000000"), QStringLiteral("0 0 * * * *"),
              QStringLiteral("110000000000"));
    // The row was inserted behind the manager's back; the reload turns it into a group.
    ops->reloadGroups();
    const int grupId = manager.GrupByIndex(0)->GrupId();
    ui.meterAnswer = c.answer;
    EXPECT_EQ(ops->addMeter(grupId), c.added);
    // Candidates are numbered from 1 and the meter id stands in brackets, so the answer "1" is a
    // position in this list and not an id.
    EXPECT_EQ(ui.prompt, QStringLiteral("Grup #%1 için eklenebilecek sayaçlar (Auto=0):\r\n1) [%2]  Seri: B2\r\n\r\n"
                                        "Sıra numarasını girin (1..1):")
                             .arg(grupId)
                             .arg(b2));
    EXPECT_EQ(ui.initialAnswer, QStringLiteral("1"));
    // Auto and Dlist change together or not at all: a refused answer leaves both as they were.
    EXPECT_EQ(rows("SELECT Auto, Dlist FROM Meter WHERE SerialNumber = 'B2'"),
              QStringList{c.added ? QStringLiteral("1|000000000000") : QStringLiteral("0|111111111111")});
    EXPECT_EQ(ui.posts, c.added ? 1 : 0);
    EXPECT_EQ(ui.messages, c.invalidMessage ? QStringList{GetLangResText(69)} : QStringList{});
    if (c.added) {
        EXPECT_EQ(manager.GrupByIndex(0)->SayacSay(), 2);
        EXPECT_EQ(ui.status, QStringLiteral("Sayaç #%1 gruba eklendi (Auto=1).").arg(b2));
    }
}

// With one candidate the accepted range is 1 to 1, so "0" and "99" fall outside it on either side
// and "x" isn't a number.
INSTANTIATE_TEST_SUITE_P(Answers, AddMeterAnswerTest,
                         ::testing::Values(AddMeterAnswer{"one", QStringLiteral("1"), true, false},
                                           AddMeterAnswer{"zero", QStringLiteral("0"), false, true},
                                           AddMeterAnswer{"letter", QStringLiteral("x"), false, true},
                                           AddMeterAnswer{"aboveCount", QStringLiteral("99"), false, true},
                                           AddMeterAnswer{"empty", QString(), false, false},
                                           AddMeterAnswer{"cancelled", std::nullopt, false, false}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST_F(GroupManagerOperationsTest, AddMeterToAnEmptyGroupOffersMetersAlreadyAutomatic)
{
    const int a1 = addTcpMeter(QStringLiteral("A1"), true);
    // Clears Auto so that the reload gives a group without meters; the row survives because a
    // meter still names the connection.
    exec("UPDATE Meter SET Auto = 0");
    addJobRow(tcpKey() + QStringLiteral("|0 0 * * * *|110000000000"), QStringLiteral("0 0 * * * *"),
              QStringLiteral("110000000000"));
    // The group of a connection without automatic meters has no meters.
    ops->reloadGroups();
    ASSERT_EQ(manager.GrupSayisi(), 1);
    // Set without another reload: the meter is automatic, while the group in memory still has
    // none. A group that has meters is offered only those with Auto=0, but here A1 must be offered
    // as well.
    exec("UPDATE Meter SET Auto = 1");
    ui.meterAnswer = QStringLiteral("1");
    EXPECT_TRUE(ops->addMeter(manager.GrupByIndex(0)->GrupId()));
    EXPECT_TRUE(ui.prompt.contains(QStringLiteral("1) [%1]  Seri: A1").arg(a1)));
}

TEST_F(GroupManagerOperationsTest, RemoveMeterAsksAndClearsAuto)
{
    const int a1 = addTcpMeter(QStringLiteral("A1"), true);
    // Without a selected meter the action ends in a message before the question is asked.
    EXPECT_FALSE(ops->removeMeter(-1));
    EXPECT_EQ(ui.messages, QStringList{GetLangResText(70)});
    ui.confirmRemove = false;
    EXPECT_FALSE(ops->removeMeter(a1));
    EXPECT_EQ(ui.removeQuestion, QStringLiteral("Sayaç #%1 otomatik okuma listesinden çıkarılacak (Auto=0).").arg(a1));
    EXPECT_EQ(rows("SELECT Auto FROM Meter"), QStringList{QStringLiteral("1")});
    ui.confirmRemove = true;
    EXPECT_TRUE(ops->removeMeter(a1));
    EXPECT_EQ(rows("SELECT Auto FROM Meter"), QStringList{QStringLiteral("0")});
    // Unlike deleting the last group of a connection, removing a meter posts no readings.
    EXPECT_EQ(ui.posts, 0);
}

TEST_F(GroupManagerOperationsTest, ApplyScheduleChecksTheTextAndKeepsAnEmptyDateType)
{
    addTcpMeter(QStringLiteral("A1"), true);
    ui.chosenKey = tcpKey();
    const int grupId = ops->newGroup(QStringLiteral("0 0 0 * * *"), QStringLiteral("110000000000")).value();

    // The braces hold the schedule text, the index of the date choice and whether the date choice
    // is shown. A text of spaces counts as empty.
    EXPECT_FALSE(ops->applySchedule(grupId, {QStringLiteral("  "), 1, true}));
    EXPECT_EQ(ui.messages.last(), GetLangResText(73));
    // Minutes run from 0 to 59, so 99 is refused, and the stored schedule stays the daily one.
    EXPECT_FALSE(ops->applySchedule(grupId, {QStringLiteral("0 99 * * * *"), 1, true}));
    EXPECT_TRUE(ui.messages.last().startsWith(QStringLiteral("Cron ifadesi geçersiz: 0 99 * * * *")));
    EXPECT_EQ(rows("SELECT CronExpr FROM OtoOkumaJob"), QStringList{QStringLiteral("0 0 0 * * *")});

    // The schedule is unchanged, but the date choice is shown, so index 1 is stored as DUN.
    EXPECT_TRUE(ops->applySchedule(grupId, {QStringLiteral("0 0 0 * * *"), 1, true}));
    EXPECT_EQ(rows("SELECT TarihTipi FROM OtoOkumaJob"), QStringList{QStringLiteral("DUN")});
    // The date band is hidden for an hourly schedule: the range follows the interval.
    const int id = manager.GrupByIndex(0)->GrupId();
    // The spaces around the text are dropped, and the key is rewritten with the new schedule. With
    // the date choice hidden, index 0 isn't stored as BUGUN and TarihTipi becomes empty.
    EXPECT_TRUE(ops->applySchedule(id, {QStringLiteral(" 0 0 * * * * "), 0, false}));
    EXPECT_EQ(rows("SELECT GrupAnahtar, CronExpr, TarihTipi FROM OtoOkumaJob"),
              QStringList{tcpKey() + QStringLiteral("|0 0 * * * *|110000000000|0 0 * * * *|")});
    EXPECT_EQ(ui.status, QStringLiteral("Senaryo Cron güncellendi: 0 0 * * * *"));
}

TEST_F(GroupManagerOperationsTest, ApplyingWhileRunningRestartsEveryGroup)
{
    addTcpMeter(QStringLiteral("A1"), true);
    // A serial meter without a row, which joins the default group and so gives a second group on
    // another connection.
    addMeter({.serial = QStringLiteral("R1")});
    ui.chosenKey = tcpKey();
    ops->newGroup(QStringLiteral("0 0 * * * *"), QStringLiteral("110000000000"));
    ASSERT_EQ(manager.GrupSayisi(), 2);
    ASSERT_TRUE(ops->startAll());
    EXPECT_EQ(ui.status, GetLangResText(65));
    // The ids are found by connection type, so the test doesn't depend on the order of the two
    // groups.
    const int tcp = manager.GrupByIndex(0)->BaglantiTip() == TBaglantiTipi::btTCPIP ? manager.GrupByIndex(0)->GrupId()
                                                                                     : manager.GrupByIndex(1)->GrupId();
    const int serial = manager.GrupByIndex(0)->GrupId() == tcp ? manager.GrupByIndex(1)->GrupId() : manager.GrupByIndex(0)->GrupId();
    // Stops one group by hand, so the check after the change can tell a restart of all groups from
    // a restart of the changed one.
    EXPECT_TRUE(ops->stopGroup(serial));
    EXPECT_FALSE(manager.GrupById(serial)->AktifMi());

    EXPECT_TRUE(ops->applySchedule(tcp, {QStringLiteral("0 */30 * * * *"), 0, false}));
    ASSERT_EQ(manager.GrupSayisi(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(manager.GrupByIndex(i)->AktifMi()) << i;

    EXPECT_TRUE(ops->stopAll());
    EXPECT_FALSE(manager.HerhangiBiriAktifMi());
    EXPECT_EQ(ui.status, GetLangResText(66));
}

TEST_F(GroupManagerOperationsTest, EnabledAndOutputFlagsAreStoredAtOnce)
{
    addTcpMeter(QStringLiteral("A1"), true);
    ui.chosenKey = tcpKey();
    const int grupId = ops->newGroup(QStringLiteral("0 0 * * * *"), QStringLiteral("110000000000")).value();
    // The last argument decides whether a missing selection is reported: with -1 the call fails
    // either way, but the message appears only when it is true.
    EXPECT_TRUE(ops->setEnabled(grupId, false, true));
    EXPECT_EQ(rows("SELECT Enabled FROM OtoOkumaJob"), QStringList{QStringLiteral("0")});
    EXPECT_FALSE(ops->setEnabled(-1, true, false));
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_FALSE(ops->setEnabled(-1, true, true));
    EXPECT_EQ(ui.messages, QStringList{GetLangResText(57)});

    // ExcelGoster is passed as true but comes back false and is stored as 0, because ExcelKaydet
    // is off. The returned flags are the ones stored, so a caller can take them over.
    const GroupOutputFlags stored = ops->setOutputFlags(grupId, {false, true, false, true, true});
    EXPECT_FALSE(stored.excelGoster);
    EXPECT_EQ(rows("SELECT ExcelKaydet, ExcelGoster, HamVeriKaydet, VTKaydet, EkrandaGoster FROM OtoOkumaJob"),
              QStringList{QStringLiteral("0|0|0|1|1")});
}

TEST_F(GroupManagerOperationsTest, ReadingListAndStoredListAreNormalised)
{
    addTcpMeter(QStringLiteral("A1"), true);
    ui.chosenKey = tcpKey();
    const int grupId = ops->newGroup(QStringLiteral("0 0 * * * *"), QStringLiteral("110000000000")).value();
    exec("UPDATE OtoOkumaJob SET OkumaListesi = '1'");
    // The stored text is returned as it stands, without being filled up to twelve.
    EXPECT_EQ(ops->storedReadingList(grupId), QStringLiteral("1"));
    // Sixteen characters are cut to the first twelve, "111000001000", and this list goes into the
    // key as well as its own column.
    EXPECT_TRUE(ops->assignReadingList(grupId, QStringLiteral("1110000010001111")));
    EXPECT_EQ(rows("SELECT GrupAnahtar, OkumaListesi FROM OtoOkumaJob"),
              QStringList{tcpKey() + QStringLiteral("|0 0 * * * *|111000001000|111000001000")});
    EXPECT_EQ(ui.status, QStringLiteral("Senaryo okuma listesi güncellendi: 111000001000"));
}

TEST_F(GroupManagerOperationsTest, StartWithoutSchedulerOrSelectionIsRefused)
{
    // Uses the same manager but no scheduler, so the refusal comes from the missing scheduler and
    // not from the groups.
    GroupManagerOperations noCron(&manager, nullptr, &conQDB1(), ui);
    EXPECT_FALSE(noCron.startAll());
    EXPECT_EQ(ui.messages.last(), GetLangResText(60));
    // No group has been created, so id 5 is answered with the same message as a missing selection.
    EXPECT_FALSE(ops->startGroup(5));
    EXPECT_EQ(ui.messages.last(), GetLangResText(57));
}

} // namespace
