/*
 * Checks the helpers that build names, periods, texts, folders and recipient lists for the
 * post-actions. Most take the clock, the ids and the scenario name as arguments and are compared
 * with fixed results. File templates clean the values they insert, while text templates leave them
 * as they are. The tests at the end read meters and contacts from a database, which the helpers
 * reach through the connection bound to the current thread.
 */
#include "delivery/postactions/post_action_log.h"
#include "delivery/postactions/post_action_templates.h"

#include "support/scenario_db_fixture.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace {

// Each forbidden character becomes one underscore, so the length stays the same: the eight between
// a and b give eight underscores. The names "." and ".." stand for folders and are replaced as a
// whole, while "..." is an ordinary name. Turkish letters are kept.
TEST(SafeFileName, MapsWhatCannotStandInAFileName)
{
    EXPECT_EQ(SafeFileName(QStringLiteral("A/B: test")), QStringLiteral("A_B_ test"));
    EXPECT_EQ(SafeFileName(QStringLiteral("a\"*<>?\\|\tb")), QStringLiteral("a________b"));
    EXPECT_EQ(SafeFileName(QStringLiteral("..")), QStringLiteral("__"));
    EXPECT_EQ(SafeFileName(QStringLiteral(".")), QStringLiteral("_"));
    EXPECT_EQ(SafeFileName(QStringLiteral("...")), QStringLiteral("..."));
    EXPECT_EQ(SafeFileName(QStringLiteral("Şebeke ığüöç")), QStringLiteral("Şebeke ığüöç"));
}

// The custom dates come last with defaults, so only the rows with the code "custom" need to give
// them.
struct PeriodCase
{
    const char *name;
    const char *code;
    QDateTime now;
    const char *periodName;
    QDateTime from;
    QDateTime to;
    QDateTime customFrom = {};
    QDateTime customTo = {};
};

QDateTime at(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, mi, s, ms));
}

// Periods include their end, so a day ends at its last millisecond and not at the next midnight.
QDateTime endOf(int y, int m, int d)
{
    return at(y, m, d, 23, 59, 59, 999);
}

class PeriodTest : public ::testing::TestWithParam<PeriodCase>
{
};

TEST_P(PeriodTest, NamesAndRangesOnTheGivenClock)
{
    const PeriodCase &c = GetParam();
    TSenaryoAksiyon action;
    action.BulkDonemTipi = QString::fromLatin1(c.code);
    action.BulkDateFrom = c.customFrom;
    action.BulkDateTo = c.customTo;
    QDateTime from;
    QDateTime to;
    PeriodRange(action, from, to, c.now);
    EXPECT_EQ(PeriodName(action), QString::fromLatin1(c.periodName));
    EXPECT_EQ(from, c.from);
    EXPECT_EQ(to, c.to);
}

// A month_N period starts on the first day of the month N months back and ends with today: month_2
// on 31 March starts on 1 January, although February has no day 31. Codes are matched in any case,
// and an unknown one means today. Custom dates are widened to whole days; if the end lies before
// the start, as with 10 March to 5 March, the range is the start day alone.
const PeriodCase kPeriods[] = {
    {"Today", "today", at(2025, 3, 31, 14, 5), "Bugun", at(2025, 3, 31), endOf(2025, 3, 31)},
    {"UpperCaseCode", "THIS_MONTH", at(2025, 3, 31, 14, 5), "BuAy", at(2025, 3, 1), endOf(2025, 3, 31)},
    {"Month2On31March", "month_2", at(2025, 3, 31, 14, 5), "IkiAy", at(2025, 1, 1), endOf(2025, 3, 31)},
    {"Month6", "month_6", at(2025, 3, 31, 14, 5), "AltiAy", at(2024, 9, 1), endOf(2025, 3, 31)},
    {"Month12", "Month_12", at(2025, 3, 31, 14, 5), "OnIkiAy", at(2024, 3, 1), endOf(2025, 3, 31)},
    {"LastMonthInALeapYear", "last_month", at(2024, 3, 31, 9, 0), "GecenAy", at(2024, 2, 1), endOf(2024, 2, 29)},
    {"LastMonthOverTheYear", "last_month", at(2025, 1, 15), "GecenAy", at(2024, 12, 1), endOf(2024, 12, 31)},
    {"CustomReversedEndsWithTheStartDay", "custom", at(2025, 3, 31), "TarihAraligi", at(2025, 3, 10),
     endOf(2025, 3, 10), at(2025, 3, 10, 15, 0), at(2025, 3, 5, 8, 0)},
    {"CustomWholeDays", "custom", at(2025, 3, 31), "TarihAraligi", at(2025, 3, 1), endOf(2025, 3, 5),
     at(2025, 3, 1, 15, 0), at(2025, 3, 5, 8, 0)},
    {"UnknownCodeIsToday", "weekly", at(2025, 3, 31, 14, 5), "Bugun", at(2025, 3, 31), endOf(2025, 3, 31)},
};

INSTANTIATE_TEST_SUITE_P(Periods, PeriodTest, ::testing::ValuesIn(kPeriods),
                         [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

TEST(PeriodRange, ASummerTimeDayRunsFromItsMidnightToItsEnd)
{
    // On 30 March 2025 clocks in Berlin go from 02:00 to 03:00. Adding 24 hours to midnight would
    // end on the next day at 01:00, so the end has to be built from the date and in the zone of
    // the given time.
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    const QDateTime now(QDate(2025, 3, 30), QTime(12, 0), berlin);
    // The action keeps its default period, which gives today.
    TSenaryoAksiyon action;
    QDateTime from;
    QDateTime to;
    PeriodRange(action, from, to, now);
    EXPECT_EQ(from, QDateTime(QDate(2025, 3, 30), QTime(0, 0), berlin));
    EXPECT_EQ(to, QDateTime(QDate(2025, 3, 30), QTime(23, 59, 59, 999), berlin));
    EXPECT_EQ(from.msecsTo(to), 23 * 3600 * 1000 - 1); // the day has 23 hours
}

TEST(ExpandFileTemplate, PlaceholdersInAnyCaseAndSafeValuesOnly)
{
    TSenaryoAksiyon action;
    action.BulkDonemTipi = QStringLiteral("last_month");
    PostActionIdList none;
    // Only the inserted values are cleaned. The colon and backslashes of the template stay, while
    // "A/B: test" becomes "A_B_ test" and "x/y@z" becomes "x_y@z", so a value cannot add a folder
    // level.
    const QString folder = ExpandFileTemplate(QStringLiteral("C:\\Rapor\\{Senaryo}\\{ts}_{ALICI}_{senaryo_id}"),
                                              QStringLiteral("A/B: test"), action, at(2025, 2, 1),
                                              endOf(2025, 2, 28), 7, &none, QStringLiteral("x/y@z"));
    // {ts} is filled from the real clock, as the helper is given no time for it, so only its form
    // of eight and six digits can be checked.
    static const QRegularExpression form(
        QStringLiteral("^C:\\\\Rapor\\\\A_B_ test\\\\\\d{8}_\\d{6}_x_y@z_7$"));
    EXPECT_TRUE(form.match(folder).hasMatch()) << folder.toStdString();
    const QString name = ExpandFileTemplate(QStringLiteral("{DONEM}_{DATEFROM}-{DATETO}_{SERI_NO}_{SAYAC_SAYISI}"),
                                            QStringLiteral("S"), action, at(2025, 2, 1), endOf(2025, 2, 28), 7,
                                            &none, QString());
    // With an empty id list the serial number becomes "Toplu" and the meter count 0, and neither
    // needs a database connection.
    EXPECT_EQ(name, QStringLiteral("GecenAy_20250201-20250228_Toplu_0"));
}

TEST(ExpandTextTemplate, PeriodTextOrTheMonthOfTheRun)
{
    const QDateTime runAt = at(2025, 1, 31, 14, 5, 9);
    // The name keeps its slash because this text is not a file name. No period name is passed, so
    // {donem} falls back to the month of the run, 202501.
    const QString sms = ExpandTextTemplate(QStringLiteral("{SENARYO} {donem} {RUN_AT} {SAYAC_SAYISI} {ALICI}"),
                                           QStringLiteral("A/B"), 3, runAt, QStringLiteral("905551112233"), 2,
                                           nullptr, QString(), QDateTime(), QDateTime());
    EXPECT_EQ(sms, QStringLiteral("A/B 202501 31.01.2025 14:05:09 2 905551112233"));
    // Here a period name is given, and it wins over the month of the run.
    const QString subject = ExpandTextTemplate(QStringLiteral("{DONEM} {DATEFROM}"), QStringLiteral("S"), 3, runAt,
                                               QString(), 0, nullptr, QStringLiteral("Bugun"),
                                               at(2025, 1, 30), QDateTime());
    EXPECT_EQ(subject, QStringLiteral("Bugun 20250130"));
}

TEST(ResolvePostActionFolder, KeepsFilesUnderTheFolderChosen)
{
    const QString base = QStringLiteral("/data/VLOKData");
    // The base folder is the fallback when nothing is set, for a path with a drive letter and for
    // one that climbs out with "..". A relative path is put under the base with its backslashes
    // turned round, and an absolute one is used without its last slash.
    EXPECT_EQ(resolvePostActionFolder(QStringLiteral(""), base, QStringLiteral("Export")), base);
    EXPECT_EQ(resolvePostActionFolder(QStringLiteral("D:\\Rapor\\x"), base, QStringLiteral("Export")), base);
    EXPECT_EQ(resolvePostActionFolder(QStringLiteral("Rapor\\Aylik"), base, QStringLiteral("Export")),
              QStringLiteral("/data/VLOKData/Rapor/Aylik"));
    EXPECT_EQ(resolvePostActionFolder(QStringLiteral("..\\..\\etc"), base, QStringLiteral("Export")), base);
    EXPECT_EQ(resolvePostActionFolder(QStringLiteral("/srv/exports/"), base, QStringLiteral("Export")),
              QStringLiteral("/srv/exports"));
    // The slash is replaced before the name is joined to the folder, so "../x.csv" becomes the
    // plain file ".._x.csv" inside it.
    EXPECT_EQ(postActionFilePath(base, QStringLiteral("../x.csv")), QStringLiteral("/data/VLOKData/.._x.csv"));
    EXPECT_EQ(postActionFilePath(base, QStringLiteral("..")), QStringLiteral("/data/VLOKData/__"));
}

TEST(Contacts, SplitNormaliseAndKeepDuplicates)
{
    QStringList list;
    // The flag chooses the form: true trims and lower-cases mail addresses, false keeps only the
    // digits of a phone number. Commas and semicolons both separate, and the empty piece between
    // two commas is dropped.
    SplitContacts(QStringLiteral("a@x.org; B@Y.ORG,,b@y.org"), true, list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("a@x.org"), QStringLiteral("b@y.org"), QStringLiteral("b@y.org")}));
    list.clear();
    SplitContacts(QStringLiteral("+90 (555) 111-22-33"), false, list);
    EXPECT_EQ(list, QStringList{QStringLiteral("905551112233")});
}

TEST(IdLists, HoldEachPositiveIdOnce)
{
    // Zero, negative and repeated ids are left out and the rest keep the order of their first
    // arrival: the loop gives 3, 7, 12, and the second call adds only 5.
    PostActionIdList ids;
    for (const int id : {3, 0, -2, 7, 3, 12})
        AddUniqueId(ids, id);
    AddUniqueIds(ids, {12, 5});
    EXPECT_EQ(JoinIds(ids), QStringLiteral("3,7,12,5"));
}

class TemplateDbTest : public ScenarioDbFixture
{
};

TEST_F(TemplateDbTest, SerialsMeterCountsAndContactsOfAScenario)
{
    const int m1 = addMeter(QStringLiteral("AB/12"));
    const int m2 = addMeter(QStringLiteral("CD34"));
    // The two meters share one address in different case, so the contact map below has to join
    // them under a single key.
    exec("UPDATE Meter SET Eposta = 'ops@x.org; Boss@X.org', CepTel = '+90 555 1' WHERE SerialNumber = 'AB/12'");
    exec("UPDATE Meter SET Eposta = 'OPS@x.org' WHERE SerialNumber = 'CD34'");
    const int both = addScenario(QStringLiteral("Both"), {m1, m2});
    const int one = addScenario(QStringLiteral("One"), {m1});
    Database db = open();
    EXPECT_THROW(SerialNoText(nullptr, both), std::runtime_error); // no connection on this thread
    // Binds the connection to this thread for the rest of the test; without it the call above
    // throws. The database is declared first so that it outlives the scope.
    PostActionConnectionScope scope(db);
    EXPECT_EQ(SerialNoText(nullptr, both), QStringLiteral("Toplu"));
    EXPECT_EQ(SerialNoText(nullptr, one), QStringLiteral("AB_12"));
    // A list of ids takes the place of the scenario's own meters: the scenario has two and would
    // give "Toplu", but the list holds one, so its serial is used.
    const PostActionIdList second{m2};
    EXPECT_EQ(SerialNoText(&second, both), QStringLiteral("CD34"));
    EXPECT_EQ(ScenarioMeterCount(both, nullptr), 2);
    EXPECT_EQ(ScenarioMeterCount(0, nullptr), 0);
    PostActionIdList ids;
    LoadScenarioMeterIds(both, ids);
    EXPECT_EQ(ids.size(), 2);
    RecipientMap mails;
    LoadScenarioContacts(both, ContactColumn::Eposta, true, mails);
    EXPECT_EQ(mails.keys(), (QStringList{QStringLiteral("boss@x.org"), QStringLiteral("ops@x.org")}));
    // Each address maps to the meters it came from, so a shared recipient is held once with both
    // ids.
    EXPECT_EQ(mails.value(QStringLiteral("ops@x.org")), (PostActionIdList{m1, m2}));
    RecipientMap phones;
    LoadScenarioContacts(both, ContactColumn::CepTel, false, phones);
    EXPECT_EQ(phones.keys(), QStringList{QStringLiteral("905551")});
}

} // namespace
