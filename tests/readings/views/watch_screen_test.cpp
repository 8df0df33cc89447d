#include "readings/views/watch_screen.h"

#include "readings/readings_db_fixture.h"
#include "util/lang_res.h"

#include <gtest/gtest.h>

namespace {

const QString kNone = QStringLiteral("\u2014");

class WatchScreen : public ReadingsDbFixture
{
protected:
    void SetUp() override
    {
        ReadingsDbFixture::SetUp();
        SetLangResDil(1);
        m_a = addMeter(QStringLiteral("A"));
        m_b = addMeter(QStringLiteral("B"));
    }
    void TearDown() override
    {
        SetLangResDil(0);
        ReadingsDbFixture::TearDown();
    }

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

    int m_a = 0;
    int m_b = 0;
};

} // namespace

TEST_F(WatchScreen, WithoutChoicesShowsEveryMeterWithReadingsAndEveryCode)
{
    Database db = open();
    index(db, m_a, "1.8.0", "1.8.0", "2024-03-01 10:00:00", "000123.4500", "Import");
    index(db, m_a, "1.8.0*1", "1.8.0*1", "2024-03-01 10:00:00", "99");
    index(db, m_a, "C.86.0", "C.86.0", "2024-03-01 10:00:00", "00000000");

    const WatchScreenCells grid = fillWatchScreen(db, 1, QLocale::c());
    ASSERT_EQ(grid.columnCount, 3); // meter B has no readings
    ASSERT_EQ(grid.rowCount, 2 + 3 + 1);
    EXPECT_EQ(grid.at(0, 1), QStringLiteral("Meter A"));
    EXPECT_EQ(grid.at(1, 1), QStringLiteral("2024-03-01 10:00:00"));
    EXPECT_EQ(grid.at(2, 0), QStringLiteral("1.8.0  \u2014  Import"));
    EXPECT_EQ(grid.at(2, 1), QStringLiteral("123.45"));
    EXPECT_EQ(grid.at(2, 2), QStringLiteral("kWh"));
    EXPECT_EQ(grid.at(3, 0), QStringLiteral("1.8.0*1"));
    EXPECT_EQ(grid.at(4, 1), QStringLiteral("00000000"));
    EXPECT_EQ(grid.at(4, 2), QString());
    EXPECT_EQ(grid.at(5, 0), QStringLiteral("  ? C.86.0 ") + GetLangResText(30));
    EXPECT_EQ(grid.at(5, 1), GetLangResText(354));
}

TEST_F(WatchScreen, ChosenMetersAndCodesKeepTheirOrderAndShowDashesForMissingReadings)
{
    Database db = open();
    index(db, m_a, "1.8.0", "1.8.0", "2024-03-01 10:00:00", "5");
    db.prepare("INSERT INTO EkranSayac (MeterId, SortOrder) VALUES (:b, 0), (:a, 1)")
        .bind(":a", m_a)
        .bind(":b", m_b)
        .execute();
    db.exec("INSERT INTO EkranObis (ObisCode, SortOrder) VALUES ('32.7.0', 0), ('1.8.0', 1)");

    const WatchScreenCells grid = fillWatchScreen(db, 1, QLocale::c());
    ASSERT_EQ(grid.columnCount, 5);
    EXPECT_EQ(grid.at(0, 1), QStringLiteral("Meter B"));
    EXPECT_EQ(grid.at(1, 1), kNone);
    EXPECT_EQ(grid.at(2, 0), QStringLiteral("32.7.0"));
    EXPECT_EQ(grid.at(3, 1), kNone);
    EXPECT_EQ(grid.at(3, 3), QStringLiteral("5"));
}

TEST_F(WatchScreen, TheCurrentValueWinsOverAHistoryRowOfTheSameTime)
{
    Database db = open();
    db.prepare("INSERT INTO MeterTable (MeterId, ObisCode, ObisGrup, HistoriID, MeterDateTime, Val1) VALUES "
               "(:m, '1.8.0*1', '1.8.0', '1.8.0*1', '2024-03-01 10:00:00', '40'), "
               "(:m, '1.8.0', '1.8.0', '1.8.0', '2024-03-01 10:00:00', '50')")
        .bind(":m", m_a)
        .execute();
    const WatchScreenCells grid = fillWatchScreen(db, 1, QLocale::c());
    ASSERT_EQ(grid.rowCount, 3);
    EXPECT_EQ(grid.at(2, 1), QStringLiteral("50"));
}

TEST_F(WatchScreen, StatusDetailsDecodeEveryMetersWord)
{
    Database db = open();
    index(db, m_a, "C.86.0", "C.86.0", "2024-03-01 10:00:00", "00000100");
    const WatchScreenCells grid = fillWatchScreen(db, 1, QLocale::c());
    const QString details = watchStatusDetails(grid, 2, 1);
    EXPECT_TRUE(details.startsWith(QStringLiteral("C.86.0 \u2014 ") + GetLangResText(353) + QStringLiteral("\r\n")));
    EXPECT_TRUE(details.contains(QStringLiteral("[Meter A]\r\n") + decodeWatchStatus(QStringLiteral("C.86.0"),
                                                                                      QStringLiteral("00000100"), 1)));
    EXPECT_TRUE(watchStatusDetails(grid, 3, 1).isEmpty()); // the status row itself
    EXPECT_TRUE(watchStatusDetails(grid, 1, 1).isEmpty());
}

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
    EXPECT_EQ(formatWatchValue(QString::fromUtf8(c.stored), QLocale(QString::fromUtf8(c.locale))),
              QString::fromUtf8(c.shown));
}

INSTANTIATE_TEST_SUITE_P(Values, WatchValueFormat,
                         ::testing::Values(ValueCase{"000123.4500", "tr_TR", "123,45"}, ValueCase{"5", "tr_TR", "5"},
                                           ValueCase{"0.12345", "tr_TR", "0,123"}, ValueCase{"12.500", "C", "12.5"},
                                           ValueCase{"ABC", "C", "ABC"}, ValueCase{"1234567.5", "de_DE", "1234567,5"}));
