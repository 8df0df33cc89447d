/*
 * Fills a watch screen grid from readings stored in a fresh database and checks it cell by cell,
 * then checks the number format by itself. The fixture adds two meters, a test stores readings
 * and, where it wants a choice, rows in EkranSayac and EkranObis, and fillWatchScreen turns them
 * into cells. Row 0 holds the meter names, row 1 the reading times, then comes a row for each
 * code, and a status row at the end when C.86.0 is shown. Column 0 holds the titles, and each
 * meter takes two columns, value and unit. The text language is global state that the fixture sets
 * and puts back.
 */
#include "readings/views/watch_screen.h"

#include "readings/readings_db_fixture.h"
#include "support/sqlite_work_count.h"
#include "util/lang_res.h"

#include <gtest/gtest.h>

namespace {

// A dash means that a chosen meter or code has no reading. A lookup that failed shows "?" instead,
// so the two cases stay apart on the screen.
const QString kNone = QStringLiteral("\u2014");

class WatchScreen : public ReadingsDbFixture
{
protected:
    void SetUp() override
    {
        ReadingsDbFixture::SetUp();
        // GetLangResText takes no language argument and reads this global setting. It has to match
        // the 1 that the tests pass to fillWatchScreen, or the expected status texts would come
        // from another language than the cells.
        SetLangResDil(1);
        m_a = addMeter(QStringLiteral("A"));
        m_b = addMeter(QStringLiteral("B"));
    }
    void TearDown() override
    {
        // The setting outlives the fixture object, so it is put to 0 here for tests that run later
        // in the same process.
        SetLangResDil(0);
        ReadingsDbFixture::TearDown();
    }

    // Stores one reading with an empty ObisGrup and the unit kWh, whatever the code. With no group
    // given, 1.8.0*1 gets a grid row of its own instead of counting as history of 1.8.0. The value
    // is bound as text, so leading zeros reach the fill.
    void index(Database &db, int meter, const char *obis, const char *history, const char *at, const char *value,
               const char *description = "")
    {
        db.prepare("INSERT INTO MeterTable (MeterId, ObisCode, ObisGrup, HistoriID, MeterDateTime, Val1, Exponent, "
                   "Description) VALUES (:m, :o, '', :h, :t, :v, 'kWh', :d)")
            .bind(":m", meter)
            .bind(":o", QString::fromUtf8(obis))
            .bind(":h", QString::fromUtf8(history))
            .bind(":t", QString::fromUtf8(at))
            .bind(":v", QString::fromUtf8(value))
            .bind(":d", QString::fromUtf8(description))
            .execute();
    }

    // Ids returned by addMeter, bound as MeterId. SetUp assigns them anew because GoogleTest
    // builds a fixture object for each test.
    int m_a = 0;
    int m_b = 0;
};

} // namespace

TEST_F(WatchScreen, WithoutChoicesShowsEveryMeterWithReadingsAndEveryCode)
{
    Database db = open();
    index(db, m_a, "1.8.0", "1.8.0", "2024-03-01 10:00:00", "000123.4500", "Import");
    index(db, m_a, "1.8.0*1", "1.8.0*1", "2024-03-01 10:00:00", "99");
    // This code brings two rows: one with the stored word and one at the end with its meaning.
    index(db, m_a, "C.86.0", "C.86.0", "2024-03-01 10:00:00", "00000000");

    const WatchScreenCells grid = fillWatchScreen(db, 1, QLocale::c());
    ASSERT_EQ(grid.columnCount, 3); // meter B has no readings
    // Two header rows, three codes and one status row make 6. The column count of 3 is the title
    // column plus two for meter A.
    ASSERT_EQ(grid.rowCount, 2 + 3 + 1);
    EXPECT_EQ(grid.at(0, 1), QStringLiteral("Meter A"));
    EXPECT_EQ(grid.at(1, 1), QStringLiteral("2024-03-01 10:00:00"));
    EXPECT_EQ(grid.at(2, 0), QStringLiteral("1.8.0  \u2014  Import"));
    // The leading zeros and the trailing zeros of 000123.4500 are dropped.
    EXPECT_EQ(grid.at(2, 1), QStringLiteral("123.45"));
    EXPECT_EQ(grid.at(2, 2), QStringLiteral("kWh"));
    EXPECT_EQ(grid.at(3, 0), QStringLiteral("1.8.0*1"));
    // A status word keeps its digits; formatted as a number it would shrink to 0. Its unit stays
    // empty although the row was stored with kWh.
    EXPECT_EQ(grid.at(4, 1), QStringLiteral("00000000"));
    EXPECT_EQ(grid.at(4, 2), QString());
    EXPECT_EQ(grid.at(5, 0), QStringLiteral("  ? C.86.0 ") + GetLangResText(30));
    // Text 354 stands for a word of zeros only.
    EXPECT_EQ(grid.at(5, 1), GetLangResText(354));
}

TEST_F(WatchScreen, ChosenMetersAndCodesKeepTheirOrderAndShowDashesForMissingReadings)
{
    Database db = open();
    index(db, m_a, "1.8.0", "1.8.0", "2024-03-01 10:00:00", "5");
    // The sort order puts B before A, the reverse of the order in which the meters were added, so
    // a grid ordered by id would fail here.
    db.prepare("INSERT INTO EkranSayac (MeterId, SortOrder) VALUES (:b, 0), (:a, 1)")
        .bind(":a", m_a)
        .bind(":b", m_b)
        .execute();
    db.exec("INSERT INTO EkranObis (ObisCode, SortOrder) VALUES ('32.7.0', 0), ('1.8.0', 1)");

    const WatchScreenCells grid = fillWatchScreen(db, 1, QLocale::c());
    // Meter B has no reading but keeps its two columns because it was chosen: 1 + 2 * 2 = 5. B
    // takes columns 1 and 2, A takes 3 and 4.
    ASSERT_EQ(grid.columnCount, 5);
    EXPECT_EQ(grid.at(0, 1), QStringLiteral("Meter B"));
    EXPECT_EQ(grid.at(1, 1), kNone);
    // No meter has a reading for 32.7.0, so there is no description to add and the title is the
    // bare code.
    EXPECT_EQ(grid.at(2, 0), QStringLiteral("32.7.0"));
    EXPECT_EQ(grid.at(3, 1), kNone);
    EXPECT_EQ(grid.at(3, 3), QStringLiteral("5"));
}

TEST_F(WatchScreen, TheCurrentValueWinsOverAHistoryRowOfTheSameTime)
{
    Database db = open();
    // Both rows share group and time, so neither can decide. The current row is the one whose
    // HistoriID equals its group; the history row comes first in the insert, and a fill that took
    // the first match would show 40.
    db.prepare("INSERT INTO MeterTable (MeterId, ObisCode, ObisGrup, HistoriID, MeterDateTime, Val1) VALUES "
               "(:m, '1.8.0*1', '1.8.0', '1.8.0*1', '2024-03-01 10:00:00', '40'), "
               "(:m, '1.8.0', '1.8.0', '1.8.0', '2024-03-01 10:00:00', '50')")
        .bind(":m", m_a)
        .execute();
    const WatchScreenCells grid = fillWatchScreen(db, 1, QLocale::c());
    // The history row is folded into the row of its group: two header rows and one code.
    ASSERT_EQ(grid.rowCount, 3);
    EXPECT_EQ(grid.at(2, 1), QStringLiteral("50"));
}

TEST_F(WatchScreen, StatusDetailsDecodeEveryMetersWord)
{
    Database db = open();
    index(db, m_a, "C.86.0", "C.86.0", "2024-03-01 10:00:00", "00000100");
    const WatchScreenCells grid = fillWatchScreen(db, 1, QLocale::c());
    // The details are built from the grid alone, without the database. Row 2 holds the status
    // code; the rows around it, times above and meaning below, give an empty text.
    const QString details = watchStatusDetails(grid, 2, 1);
    EXPECT_TRUE(details.startsWith(QStringLiteral("C.86.0 \u2014 ") + GetLangResText(353) + QStringLiteral("\r\n")));
    // Each meter's part starts with its name from the header row in brackets, followed by the
    // decoded word.
    EXPECT_TRUE(details.contains(QStringLiteral("[Meter A]\r\n") + decodeWatchStatus(QStringLiteral("C.86.0"),
                                                                                      QStringLiteral("00000100"), 1)));
    EXPECT_TRUE(watchStatusDetails(grid, 3, 1).isEmpty()); // the status row itself
    EXPECT_TRUE(watchStatusDetails(grid, 1, 1).isEmpty());
}

// Two meters and two codes chosen out of many: the fill looks up the chosen
// cells and never walks the index rows of the others.
TEST_F(WatchScreen, AFillReadsTheChosenCellsNotTheWholeTable)
{
    Database db = open();
    QList<int> meters{m_a, m_b};
    for (int i = 0; i < 18; ++i)
        meters << addMeter(QStringLiteral("X%1").arg(i));
    // One transaction spans the 9600 inserts (20 meters, 40 codes, 12 rows each); without it
    // SQLite would commit each insert separately.
    db.exec("BEGIN");
    Statement insert = db.prepare("INSERT INTO MeterTable (MeterId, ObisCode, ObisGrup, HistoriID, MeterDateTime, "
                                  "Val1, Exponent, Description) VALUES (:m, :o, :g, :h, '2024-03-01 10:00:00', :v, "
                                  "'kWh', :d)");
    qint64 rows = 0;
    for (int meter : meters) {
        for (int code = 0; code < 40; ++code) {
            const QString group = QStringLiteral("1.8.%1").arg(code);
            for (int history = 0; history < 12; ++history, ++rows) {
                // History 0 is the current value, with the group as its HistoriID. The others get
                // "1" to "11" and a code such as 1.8.7*1.
                const QString id = history == 0 ? group : QString::number(history);
                insert.bind(":m", meter)
                    .bind(":o", history == 0 ? group : group + u'*' + id)
                    .bind(":g", group)
                    .bind(":h", id)
                    .bind(":v", QStringLiteral("%1.5").arg(meter * 1000 + code * 10 + history))
                    .bind(":d", QStringLiteral("Code %1").arg(code));
                insert.execute();
                // SQLite refuses new bindings on a statement that has been stepped and not reset.
                insert.reset();
            }
        }
    }
    db.exec("COMMIT");
    db.prepare("INSERT INTO EkranSayac (MeterId, SortOrder) VALUES (:b, 0), (:a, 1)").bind(":a", m_a).bind(":b", m_b).execute();
    db.exec("INSERT INTO EkranObis (ObisCode, SortOrder) VALUES ('1.8.7', 0), ('1.8.31', 1)");

    Database reader = open();
    WatchScreenCells grid;
    qint64 steps = 0;
    {
        // The counter lives in this block only, so the steps are those of the fill and not of the
        // checks below.
        StepCount count(reader);
        grid = fillWatchScreen(reader, 1, QLocale::c());
        steps = count.steps();
    }
    ASSERT_EQ(grid.rowCount, 4);
    ASSERT_EQ(grid.columnCount, 5);
    EXPECT_EQ(grid.at(2, 0), QStringLiteral("1.8.7  \u2014  Code 7"));
    // Column 1 is meter B, first in the sort order, and code 7 with history 0 gives m_b * 1000 +
    // 70.
    EXPECT_EQ(grid.at(2, 1), QString::number(m_b * 1000 + 70) + QStringLiteral(".5")); // the current value
    EXPECT_EQ(grid.at(3, 3), QString::number(m_a * 1000 + 310) + QStringLiteral(".5"));
    EXPECT_EQ(grid.at(1, 3), QStringLiteral("2024-03-01 10:00:00"));
    // The limit is 9600 / 4 = 2400 steps. A fill that visited each index row would need at least
    // 9600, so this fails if the lookups stop using an index.
    EXPECT_LT(steps, rows / 4) << "the fill walked " << steps << " steps over a table of " << rows << " rows";
}

// A lookup that fails shows "?" in the cells it could not fill; the other
// meters' cells, the titles and the reading times are still filled.
TEST_F(WatchScreen, AFailingLookupShowsAQuestionMarkAndTheFillGoesOn)
{
    Database db = open();
    index(db, m_a, "1.8.0", "1.8.0", "2024-03-01 10:00:00", "12.5", "Import");
    index(db, m_a, "C.86.0", "C.86.0", "2024-03-01 10:00:00", "00000000");
    index(db, m_b, "1.8.0", "1.8.0", "2024-03-01 11:00:00", "7", "Import");
    index(db, m_b, "C.86.0", "C.86.0", "2024-03-01 11:00:00", "00000100");
    // The values of meter B cannot be read: reading one raises an error.
    db.exec("ALTER TABLE MeterTable RENAME TO MeterTableStored");
    // For meter B the expression is abs of the smallest 64-bit integer, which has no positive
    // counterpart, so SQLite raises an overflow error. The other columns stay readable, which is
    // why B's time is still found. The id is written into the text because SQLite allows no bound
    // parameters in a view.
    db.prepare("CREATE VIEW MeterTable AS SELECT MeterId, ObisCode, ObisGrup, MeterDateTime, HistoriID, "
               "CASE WHEN MeterId = " + std::to_string(m_b) + " THEN abs(MeterId * 0 - 9223372036854775807 - 1) ELSE Val1 END "
               "AS Val1, Exponent, Description FROM MeterTableStored").execute();

    const WatchScreenCells grid = fillWatchScreen(db, 1, QLocale::c());
    ASSERT_EQ(grid.rowCount, 5);
    ASSERT_EQ(grid.columnCount, 5);
    EXPECT_EQ(grid.at(1, 1), QStringLiteral("2024-03-01 10:00:00"));
    EXPECT_EQ(grid.at(1, 3), QStringLiteral("2024-03-01 11:00:00"));
    EXPECT_EQ(grid.at(2, 0), QStringLiteral("1.8.0  \u2014  Import"));
    EXPECT_EQ(grid.at(2, 1), QStringLiteral("12.5"));
    EXPECT_EQ(grid.at(2, 2), QStringLiteral("kWh"));
    EXPECT_EQ(grid.at(2, 3), QStringLiteral("?"));
    // A failed value has no unit either: the cell is empty, not "?".
    EXPECT_EQ(grid.at(2, 4), QString());
    EXPECT_EQ(grid.at(3, 3), QStringLiteral("?"));
    EXPECT_EQ(grid.at(4, 1), GetLangResText(354));
    EXPECT_EQ(grid.at(4, 3), QStringLiteral("?")); // the status row of the failed cell
}

// Without the index table every lookup fails: times and cells show "?",
// titles the bare code, and the chosen meters and codes are still listed.
TEST_F(WatchScreen, WithoutTheIndexTableTheChosenGridShowsQuestionMarks)
{
    Database db = open();
    index(db, m_a, "1.8.0", "1.8.0", "2024-03-01 10:00:00", "12.5", "Import");
    db.prepare("INSERT INTO EkranSayac (MeterId, SortOrder) VALUES (:a, 0)").bind(":a", m_a).execute();
    db.exec("INSERT INTO EkranObis (ObisCode, SortOrder) VALUES ('1.8.0', 0)");
    // The choices live in EkranSayac and EkranObis, so the grid keeps its shape of one meter and
    // one code when the readings are gone.
    db.exec("DROP TRIGGER Delete_MeterTable_trigger; DROP TABLE MeterTable");

    const WatchScreenCells grid = fillWatchScreen(db, 1, QLocale::c());
    ASSERT_EQ(grid.rowCount, 3);
    EXPECT_EQ(grid.at(0, 1), QStringLiteral("Meter A"));
    EXPECT_EQ(grid.at(1, 1), QStringLiteral("?"));
    // The description "Import" was stored with the reading and is lost with the table.
    EXPECT_EQ(grid.at(2, 0), QStringLiteral("1.8.0"));
    EXPECT_EQ(grid.at(2, 1), QStringLiteral("?"));
}

// One stored text, the locale to show it in and the text expected on the screen.
struct ValueCase
{
    const char *stored;
    const char *locale;
    const char *shown;
};

class WatchValueFormat : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(WatchValueFormat, ThreeDecimalsWithoutTrailingZeros)
{
    const ValueCase &c = GetParam();
    // The locale sets the decimal sign only: 1234567.5 in de_DE becomes 1234567,5 without group
    // separators. Text that is no number, such as ABC, passes unchanged.
    EXPECT_EQ(formatWatchValue(QString::fromUtf8(c.stored), QLocale(QString::fromUtf8(c.locale))),
              QString::fromUtf8(c.shown));
}

INSTANTIATE_TEST_SUITE_P(Values, WatchValueFormat,
                         ::testing::Values(ValueCase{"000123.4500", "tr_TR", "123,45"}, ValueCase{"5", "tr_TR", "5"},
                                           ValueCase{"0.12345", "tr_TR", "0,123"}, ValueCase{"12.500", "C", "12.5"},
                                           ValueCase{"ABC", "C", "ABC"}, ValueCase{"1234567.5", "de_DE", "1234567,5"}));
