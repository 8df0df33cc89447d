/*
 * Checks the export query against a small database: which rows a content selects, their order,
 * their columns, and how the time window, the read time and the meter list narrow them. SetUp
 * fills the tables with rows on both sides of these rules. pick runs PrepareExportQuery and folds
 * each row into one text, which lets a test compare whole results in order; columnsOf reads the
 * column names. The last test looks at the SQL text of BuildExportQuery and at its error for an
 * unknown content.
 */
#include "delivery/exports/export_query.h"

#include "../reports/delivery_db_fixture.h"

#include <gtest/gtest.h>

namespace {

// Meters "S2" (multiplier 3) and "S1" in the scenario, "S0" outside it; rows
// on 10 March 2026, some at exactly midnight.
class ExportQueryTest : public DeliveryDbFixture
{
protected:
    void SetUp() override
    {
        DeliveryDbFixture::SetUp();
        x = addMeter(QStringLiteral("S2"), 3);
        y = addMeter(QStringLiteral("S1"), 1);
        outside = addMeter(QStringLiteral("S0"), 1);
        sid = addScenario(QStringLiteral("Senaryo"), {x, y});
        const QString midnight = QStringLiteral("2026-03-10 00:00:00");
        // Four rows of S1 share one stamp, the first moment of the window, so that their order can
        // come from the record type alone.
        addProfile("MeterData", y, midnight, {1});
        addProfile("OsfData", y, midnight, {0.25, 0});
        addProfile("MeterDataExt", y, midnight, {2});
        addIndex(y, QStringLiteral("1.8.0"), QStringLiteral("0"), QStringLiteral("123.5"), midnight);
        // Four quarters stamped at their end make up the hour from 00:00 to 01:00: import 1 + 1 +
        // 1 + 1 = 4, export 0.5 + 0 + 0 + 0.5 = 1.
        addProfile("OsfData", x, QStringLiteral("2026-03-10 00:15:00"), {1, 0.5});
        addProfile("OsfData", x, QStringLiteral("2026-03-10 00:30:00"), {1, 0});
        addProfile("OsfData", x, QStringLiteral("2026-03-10 00:45:00"), {1, 0});
        addProfile("OsfData", x, QStringLiteral("2026-03-10 01:00:00"), {1, 0.5});
        // The last second of the window, which must still count as inside.
        addProfile("MeterData", x, QStringLiteral("2026-03-10 23:59:59"), {4});
        // A period of 1 March that was read on 10 March: the window takes it by read time but not
        // by period.
        addProfile("MeterData", x, QStringLiteral("2026-03-01 10:00:00"), {5}, QStringLiteral("2026-03-10 08:00:00"));
        // Inside the window but outside the scenario, so it must not appear in a result.
        addProfile("MeterData", outside, QStringLiteral("2026-03-10 12:00:00"), {9});
        addDisplay(x, QStringLiteral("2026-03-10 09:00:00"), QStringLiteral("1.8.0"), QStringLiteral("77"),
                   QStringLiteral("kWh"));
    }

    ExportSelection selection(const QString &content, bool includeReadAt = false) const
    {
        ExportSelection s;
        s.scenarioId = sid;
        s.from = QDateTime(QDate(2026, 3, 10), QTime(0, 0));
        s.to = QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59));
        s.content = content;
        s.includeReadAt = includeReadAt;
        return s;
    }

    // The named columns of every row, joined with "|".
    QStringList pick(const ExportSelection &s, const QStringList &names)
    {
        Statement query = PrepareExportQuery(db(), s);
        QList<int> columns;
        for (const QString &name : names)
            for (int i = 0; i < query.columnCount(); ++i)
                if (query.columnName(i) == name)
                    columns << i;
        // A missing name, or one that occurs twice in the query, changes the count and fails here.
        EXPECT_EQ(columns.size(), names.size());
        QStringList out;
        while (query.step()) {
            QStringList values;
            for (int i : columns)
                values << (query.isNull(i) ? QStringLiteral("<null>") : query.text(i));
            out << values.join(u'|');
        }
        return out;
    }

    QStringList columnsOf(const QString &content)
    {
        Statement query = PrepareExportQuery(db(), selection(content));
        QStringList names;
        for (int i = 0; i < query.columnCount(); ++i)
            names << query.columnName(i);
        return names;
    }

    int x = 0, y = 0, outside = 0, sid = 0;
    const QStringList key{QStringLiteral("SerialNumber"), QStringLiteral("MeterDateTime"), QStringLiteral("RecordType")};
};

// S2 was added before S1, so the order by serial number cannot come from the order of insertion.
// The screen record, the row of S0 and the period of 1 March are left out.
TEST_F(ExportQueryTest, RaporOrdersBySerialStampAndRecordTypeWithMidnightInside)
{
    EXPECT_EQ(pick(selection(QStringLiteral("Rapor")), key),
              (QStringList{QStringLiteral("S1|2026-03-10 00:00:00|OSF"), QStringLiteral("S1|2026-03-10 00:00:00|P.01"),
                           QStringLiteral("S1|2026-03-10 00:00:00|P.02"), QStringLiteral("S1|2026-03-10 00:00:00|TABLO"),
                           QStringLiteral("S2|2026-03-10 00:15:00|OSF"), QStringLiteral("S2|2026-03-10 00:30:00|OSF"),
                           QStringLiteral("S2|2026-03-10 00:45:00|OSF"), QStringLiteral("S2|2026-03-10 01:00:00|OSF"),
                           QStringLiteral("S2|2026-03-10 23:59:59|P.01")}));
}

struct ContentCase
{
    const char *name;
    const char *content;
    QStringList rows; // serial|stamp|type
};

class ExportContentTest : public ExportQueryTest, public ::testing::WithParamInterface<ContentCase>
{
};

TEST_P(ExportContentTest, SelectsItsSources)
{
    EXPECT_EQ(pick(selection(QLatin1String(GetParam().content)), key), GetParam().rows);
}

// Contents are matched without regard to case, as p01 shows. Email is the P.01 and TABLO rows
// together. OSFHourly returns the hour of S2, which has its four quarters, and nothing for S1,
// which has one period at midnight.
INSTANTIATE_TEST_SUITE_P(
    Contents, ExportContentTest,
    ::testing::Values(
        ContentCase{"P01", "P01", {QStringLiteral("S1|2026-03-10 00:00:00|P.01"), QStringLiteral("S2|2026-03-10 23:59:59|P.01")}},
        ContentCase{"LowerCase", "p01", {QStringLiteral("S1|2026-03-10 00:00:00|P.01"), QStringLiteral("S2|2026-03-10 23:59:59|P.01")}},
        ContentCase{"P02", "P02", {QStringLiteral("S1|2026-03-10 00:00:00|P.02")}},
        ContentCase{"Osf", "OSF",
                    {QStringLiteral("S1|2026-03-10 00:00:00|OSF"), QStringLiteral("S2|2026-03-10 00:15:00|OSF"),
                     QStringLiteral("S2|2026-03-10 00:30:00|OSF"), QStringLiteral("S2|2026-03-10 00:45:00|OSF"),
                     QStringLiteral("S2|2026-03-10 01:00:00|OSF")}},
        ContentCase{"OsfHourly", "OSFHourly", {QStringLiteral("S2|2026-03-10 01:00:00|OSF")}},
        ContentCase{"Email", "Email",
                    {QStringLiteral("S1|2026-03-10 00:00:00|P.01"), QStringLiteral("S1|2026-03-10 00:00:00|TABLO"),
                     QStringLiteral("S2|2026-03-10 23:59:59|P.01")}},
        ContentCase{"Endeks", "Endeks", {QStringLiteral("S1|2026-03-10 00:00:00|TABLO")}},
        ContentCase{"Ekran", "EkranKaydi", {QStringLiteral("S2|2026-03-10 09:00:00|DISPLAY")}}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(ExportQueryTest, ColumnListsFollowTheContent)
{
    QStringList p01 = key.mid(0, 0);
    p01 << QStringLiteral("MeterId") << QStringLiteral("SerialNumber") << QStringLiteral("AboneNo")
        << QStringLiteral("FirmaAdi") << QStringLiteral("KontakKisi") << QStringLiteral("Eposta") << QStringLiteral("Mult")
        << QStringLiteral("MeterDateTime") << QStringLiteral("RecordType");
    // hourly and endeks are copied while p01 still holds just the nine common columns; the
    // channels are added to p01 afterwards.
    QStringList hourly = p01;
    hourly << QStringLiteral("SlotDateTime") << QStringLiteral("RawImport") << QStringLiteral("RawExport")
           << QStringLiteral("Multiplier") << QStringLiteral("c1") << QStringLiteral("c2");
    QStringList endeks = p01;
    endeks << QStringLiteral("ObisCode") << QStringLiteral("HistoriID") << QStringLiteral("Val1")
           << QStringLiteral("Exponent") << QStringLiteral("Description");
    for (int n = 1; n <= 16; ++n)
        p01 << QStringLiteral("c%1").arg(n);
    EXPECT_EQ(columnsOf(QStringLiteral("P01")), p01);
    EXPECT_EQ(columnsOf(QStringLiteral("OSFHourly")), hourly);
    EXPECT_EQ(columnsOf(QStringLiteral("Endeks")), endeks);
    EXPECT_EQ(columnsOf(QStringLiteral("Rapor")).size(), 9 + 5 + 32);
}

TEST_F(ExportQueryTest, OsfHoursAreSummedUpToTheHourAndMultipliedOnlyInTheChannels)
{
    // MeterDateTime is the end of the hour and SlotDateTime its start. The raw sums stay 4 and 1,
    // while c1 and c2 carry the multiplier of S2: 4 * 3 = 12 and 1 * 3 = 3.
    EXPECT_EQ(pick(selection(QStringLiteral("OSFHourly")),
                   {QStringLiteral("MeterDateTime"), QStringLiteral("SlotDateTime"), QStringLiteral("RawImport"),
                    QStringLiteral("RawExport"), QStringLiteral("Multiplier"), QStringLiteral("c1"), QStringLiteral("c2")}),
              QStringList{QStringLiteral("2026-03-10 01:00:00|2026-03-10 00:00:00|4.0|1.0|3.0|12.0|3.0")});
    // The OSF periods themselves keep their stored values beside the multiplier.
    EXPECT_EQ(pick(selection(QStringLiteral("OSF")), {QStringLiteral("Mult"), QStringLiteral("c1")}).last(),
              QStringLiteral("3.0|1.0"));
}

TEST_F(ExportQueryTest, ReadTimeWindowTakesOlderPeriodsReadInside)
{
    EXPECT_FALSE(pick(selection(QStringLiteral("P01"), true), key).isEmpty());
    // The stamp in the row is still that of the period, 1 March, although the read time let it in.
    EXPECT_TRUE(pick(selection(QStringLiteral("P01"), true), key).contains(QStringLiteral("S2|2026-03-01 10:00:00|P.01")));
    EXPECT_FALSE(pick(selection(QStringLiteral("P01"), false), key).contains(QStringLiteral("S2|2026-03-01 10:00:00|P.01")));
}

TEST_F(ExportQueryTest, MeterListNarrowsAndAnEmptyListSelectsNothing)
{
    ExportSelection s = selection(QStringLiteral("P01"));
    // The list narrows the scenario and cannot widen it: S0 is asked for but is not one of its
    // meters.
    s.meterIds = QList<int>{x, outside};
    EXPECT_EQ(pick(s, key), QStringList{QStringLiteral("S2|2026-03-10 23:59:59|P.01")});
    // A list that is set but empty differs from no list at all, which other tests use to get the
    // whole scenario.
    s.meterIds = QList<int>{};
    EXPECT_TRUE(pick(s, key).isEmpty());
    s = selection(QStringLiteral("Rapor"));
    // s was built anew, so no meter list is set: here it is the scenario that has no meters.
    s.scenarioId = addScenario(QStringLiteral("Bos"), {});
    EXPECT_TRUE(pick(s, key).isEmpty());
}

TEST_F(ExportQueryTest, ScreenRecordsCarryTheUnitAsExponentAndNoReadTime)
{
    // includeReadAt is on, yet the record must be found, so the read time setting may not filter
    // out screen records.
    EXPECT_EQ(pick(selection(QStringLiteral("EkranKaydi"), true),
                   {QStringLiteral("ObisCode"), QStringLiteral("Val1"), QStringLiteral("Exponent")}),
              QStringList{QStringLiteral("1.8.0|77|kWh")});
}

TEST_F(ExportQueryTest, UnknownContentAndConstantText)
{
    // The content has to match a known name as a whole; a known name with more text after it is
    // refused too.
    EXPECT_THROW(BuildExportQuery(selection(QStringLiteral("P01; DROP TABLE Meter"))), ExportError);
    try {
        BuildExportQuery(selection(QStringLiteral("Bilinmeyen")));
    } catch (const ExportError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unknown export content: Bilinmeyen"));
    }
    // Read time and meter list are both switched on so that their parts of the SQL are checked as
    // well. The dates must not be part of the SQL text, where the year would show.
    ExportSelection s = selection(QStringLiteral("Rapor"), true);
    s.meterIds = QList<int>{x};
    EXPECT_FALSE(BuildExportQuery(s).sql.contains(QLatin1String("2026")));
}

} // namespace
