/*
 * Tests the SQL built from report formulas by running it on a small set of profiles and comparing
 * whole result rows. Formulas refer to a meter's channel as [id:cN]; the builders check them, join
 * the profile and multiplier tables and return a statement with its column names. Three builders
 * are covered: the preview by stamp, the export with its error texts and list of permitted meters,
 * and the report tab with its named intervals. They group stamps differently, so the same data
 * gives different expected rows.
 */
#include "delivery/reports/rapor_query.h"
#include "delivery/reports/report_sql.h"

#include "delivery_db_fixture.h"

#include <gtest/gtest.h>

namespace {

// Meter A (multiplier 2) with 15-minute rows and one 5-minute row, a row at
// midnight and one on the first of April; meter B (multiplier 1) with two rows.
class ReportSqlTest : public DeliveryDbFixture
{
protected:
    // A's values count double: the 1 at 10:15 appears as 2. B has a zero at 10:30 and no row at
    // 10:15 or 10:45, which covers both ways for a division to lack a divisor. The stamps at
    // midnight show to which day or month a boundary belongs.
    void SetUp() override
    {
        DeliveryDbFixture::SetUp();
        a = addMeter(QStringLiteral("A"), 2);
        b = addMeter(QStringLiteral("B"), 1);
        addProfile("MeterData", a, QStringLiteral("2026-03-01 10:15:00"), {1});
        addProfile("MeterData", a, QStringLiteral("2026-03-01 10:20:00"), {0.5});
        addProfile("MeterData", a, QStringLiteral("2026-03-01 10:30:00"), {2});
        addProfile("MeterData", a, QStringLiteral("2026-03-01 10:45:00"), {3});
        addProfile("MeterData", a, QStringLiteral("2026-03-01 11:00:00"), {4});
        addProfile("MeterData", a, QStringLiteral("2026-03-02 00:00:00"), {5});
        addProfile("MeterData", a, QStringLiteral("2026-04-01 00:00:00"), {1});
        addProfile("MeterData", a, QStringLiteral("2026-05-01 00:00:00"), {100}); // outside the range
        addProfile("MeterData", b, QStringLiteral("2026-03-01 10:30:00"), {0});
        addProfile("MeterData", b, QStringLiteral("2026-03-01 11:00:00"), {8});
    }

    QString ref(int meter, int channel) const { return QStringLiteral("[%1:c%2]").arg(meter).arg(channel); }

    int a = 0;
    int b = 0;
    const QDate from{2026, 3, 1};
    const QDate to{2026, 4, 30};
};

TEST_F(ReportSqlTest, PreviewGivesOneRowPerStampWithGuardedDivisionAndConstants)
{
    const int rid = addReport(QStringLiteral("R"), {{QStringLiteral("Toplam"), ref(a, 1) + QStringLiteral(" + ") + ref(a, 2)},
                                                    {QStringLiteral("Oran \"%\""), ref(a, 1) + QStringLiteral(" / ") + ref(b, 1)},
                                                    {QStringLiteral("Sabit"), QStringLiteral("1/3")}});
    const ReportStatement statement = BuildReportSQL(db(), rid, from, QDate(2026, 3, 1));
    ASSERT_FALSE(statement.isEmpty());
    EXPECT_EQ(statement.columnNames,
              (QStringList{QStringLiteral("Tarih"), QStringLiteral("Toplam"), QStringLiteral("Oran \"%\""),
                           QStringLiteral("Sabit")}));
    EXPECT_FALSE(statement.sql.contains(QLatin1String("2026"))) << "dates are bound";
    // The day ends before the midnight stamp of 2 March. The ratio is null while B has no row or a
    // zero, and 8 / 8 = 1 at 11:00. Toplam is c1 times 2, as c2 adds nothing here. 1/3 is an
    // integer division, so it gives 0 and not 0.33.
    EXPECT_EQ(rows(statement.prepare(db())),
              (QStringList{QStringLiteral("2026-03-01 10:15:00|2.0|<null>|0.0"),
                           QStringLiteral("2026-03-01 10:20:00|1.0|<null>|0.0"),
                           QStringLiteral("2026-03-01 10:30:00|4.0|<null>|0.0"),
                           QStringLiteral("2026-03-01 10:45:00|6.0|<null>|0.0"),
                           QStringLiteral("2026-03-01 11:00:00|8.0|1.0|0.0")}));
}

TEST_F(ReportSqlTest, SameReferenceSharesOneAliasAndEachChannelHasItsOwnJoin)
{
    const int rid = addReport(QStringLiteral("R"), {{QStringLiteral("X"), ref(a, 1) + QStringLiteral(" + ") + ref(a, 1)},
                                                    {QStringLiteral("Y"), ref(a, 1) + QStringLiteral(" * ") + ref(a, 2)}});
    const QString sql = BuildReportSQL(db(), rid, from, to).sql;
    // Four references name two channels of one meter: one join per channel and a single one for
    // the multiplier. The blank after MeterData keeps MeterDataExt out of the count.
    EXPECT_EQ(sql.count(QLatin1String("LEFT JOIN MeterData ")), 2);
    EXPECT_EQ(sql.count(QLatin1String("LEFT JOIN Meter mult_")), 1);
}

TEST_F(ReportSqlTest, NothingToBuildGivesNoPreview)
{
    EXPECT_TRUE(BuildReportSQL(db(), addReport(QStringLiteral("Bos"), {}), from, to).isEmpty());
    EXPECT_TRUE(BuildReportSQL(db(), addReport(QStringLiteral("Sabit"), {{QStringLiteral("K"), QStringLiteral("1+1")}}), from, to)
                    .isEmpty());
    // A formula that fails the check makes the whole statement empty. Unlike the export builder,
    // this one has no error text to return.
    EXPECT_TRUE(BuildReportSQL(db(), addReport(QStringLiteral("Hatali"), {{QStringLiteral("K"), ref(a, 1) + QStringLiteral(" OR 1=1")}}),
                               from, to)
                    .isEmpty());
}

struct ExportErrorCase
{
    const char *name;
    int columns;          // 0: none; 1: refers to A; 2: constant only; 3: fails the check;
                          // 4: fails the check and names no channel; 5: A written with a leading zero
    bool reportExists;
    bool allowedGiven;
    bool allowA;
    const char *expected; // "%1" stands for A's id
};

class ReportExportErrorTest : public ReportSqlTest, public ::testing::WithParamInterface<ExportErrorCase>
{
};

TEST_P(ReportExportErrorTest, GivesTheErrorText)
{
    const ExportErrorCase &c = GetParam();
    std::vector<QPair<QString, QString>> columns;
    if (c.columns == 1)
        columns = {{QStringLiteral("K"), ref(a, 1)}};
    else if (c.columns == 2)
        columns = {{QStringLiteral("K"), QStringLiteral("2")}};
    else if (c.columns == 3)
        columns = {{QStringLiteral("K"), ref(a, 1) + QStringLiteral("; DROP TABLE Meter")}};
    else if (c.columns == 4)
        columns = {{QStringLiteral("K"), QStringLiteral("x + 1")}};
    else if (c.columns == 5)
        columns = {{QStringLiteral("K"), QStringLiteral("[0%1:c1]").arg(a)}};
    const int rid = c.reportExists ? addReport(QStringLiteral("Rapor 1"), columns) : 999;
    // Left unset, it puts no limit on the meters; a list limits the report to the meters in it. B
    // is in either list, so allowA alone decides whether A is in scope.
    std::optional<QList<int>> allowed;
    if (c.allowedGiven)
        allowed = c.allowA ? QList<int>{b, a} : QList<int>{b};
    QString name, error;
    const ReportStatement statement = BuildReportSQLForExport(db(), rid, from, to, 60, allowed, name, error);
    EXPECT_TRUE(statement.isEmpty());
    // A's id is known only at run time, so it is put into the expected text here.
    EXPECT_EQ(error, QString::fromUtf8(c.expected).replace(QLatin1String("%1"), QString::number(a)));
    EXPECT_EQ(name, c.reportExists ? QStringLiteral("Rapor 1") : QString());
}

// The cases also fix the order of the checks. Report and columns come first. Then channels are
// looked for, so "x + 1" is reported as naming none, and their meters are compared with the
// allowed list, so a faulty formula on a forbidden meter gets the scope message. The formula check
// comes last. A leading zero in the id, as in [01:c1] for id 1, falls to that check and not to the
// message about missing channels.
INSTANTIATE_TEST_SUITE_P(
    Errors, ReportExportErrorTest,
    ::testing::Values(ExportErrorCase{"Missing", 1, false, false, false, "Rapor tanımı bulunamadı."},
                      ExportErrorCase{"NoColumns", 0, true, false, false, "Raporda kolon/formül tanımı yok."},
                      ExportErrorCase{"OutsideScope", 1, true, true, false,
                                      "Rapor sayaç %1 verisine başvuruyor; alıcı kapsamı dışında."},
                      ExportErrorCase{"NoReference", 2, true, false, false,
                                      "Rapor formüllerinde sayaç kanalı bulunamadı."},
                      ExportErrorCase{"FailsCheck", 3, true, false, false,
                                      "Rapor kolonu \"K\" formülü hatalı: [%1:c1]; DROP TABLE Meter"},
                      ExportErrorCase{"FailsCheckWithoutChannel", 4, true, false, false,
                                      "Rapor formüllerinde sayaç kanalı bulunamadı."},
                      ExportErrorCase{"FailingFormulaOutsideScope", 3, true, true, false,
                                      "Rapor sayaç %1 verisine başvuruyor; alıcı kapsamı dışında."},
                      ExportErrorCase{"LeadingZeroIsNoReference", 5, true, false, false,
                                      "Rapor kolonu \"K\" formülü hatalı: [0%1:c1]"}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(ReportSqlTest, EmptyAllowedListFailsOnTheFirstReference)
{
    const int rid = addReport(QStringLiteral("R"), {{QStringLiteral("K"), ref(a, 1)}});
    QString name, error;
    // An empty list permits no meter, unlike std::nullopt, which sets no limit.
    EXPECT_TRUE(BuildReportSQLForExport(db(), rid, from, to, 60, QList<int>{}, name, error).isEmpty());
    EXPECT_TRUE(error.startsWith(QStringLiteral("Rapor sayaç %1 ").arg(a))) << error.toStdString();
}

struct BucketCase
{
    const char *name;
    int minutes;
    QStringList expected;
};

class ExportBucketTest : public ReportSqlTest, public ::testing::WithParamInterface<BucketCase>
{
};

TEST_P(ExportBucketTest, SumsPerBucket)
{
    const int rid = addReport(QStringLiteral("R"), {{QStringLiteral("Toplam"), ref(a, 1)}});
    QString name, error;
    const ReportStatement statement =
        BuildReportSQLForExport(db(), rid, from, to, GetParam().minutes, std::nullopt, name, error);
    ASSERT_FALSE(statement.isEmpty()) << error.toStdString();
    EXPECT_EQ(rows(statement.prepare(db())), GetParam().expected);
}

// The export puts stamps into quarter hours: 10:20 joins 10:15, giving (1 + 0.5) * 2 = 3. The
// cases of 5, 10 and 30 minutes expect these same rows, so among them the requested length makes
// no difference.
const QStringList quarterRows{QStringLiteral("2026-03-01 10:15:00|3.0"), QStringLiteral("2026-03-01 10:30:00|4.0"),
                              QStringLiteral("2026-03-01 10:45:00|6.0"), QStringLiteral("2026-03-01 11:00:00|8.0"),
                              QStringLiteral("2026-03-02 00:00:00|10.0"), QStringLiteral("2026-04-01 00:00:00|2.0")};

// For the hour of 10 the sum is (1 + 0.5 + 2 + 3) * 2 = 13; the day adds the 8 of 11:00 to reach
// 21. A stamp at midnight counts to the day it starts, so 2 March has its own 10. Daily rows carry
// the date without a time.
INSTANTIATE_TEST_SUITE_P(
    Buckets, ExportBucketTest,
    ::testing::Values(BucketCase{"Five", 5, quarterRows}, BucketCase{"Ten", 10, quarterRows},
                      BucketCase{"Fifteen", 15, quarterRows}, BucketCase{"Thirty", 30, quarterRows},
                      BucketCase{"Hourly", 60,
                                 {QStringLiteral("2026-03-01 10:00:00|13.0"), QStringLiteral("2026-03-01 11:00:00|8.0"),
                                  QStringLiteral("2026-03-02 00:00:00|10.0"), QStringLiteral("2026-04-01 00:00:00|2.0")}},
                      BucketCase{"Daily", 1440,
                                 {QStringLiteral("2026-03-01|21.0"), QStringLiteral("2026-03-02|10.0"),
                                  QStringLiteral("2026-04-01|2.0")}}),
    [](const auto &p) { return std::string(p.param.name); });

struct TabCase
{
    const char *name;
    const char *interval;
    QStringList expected;
};

class ReportTabBucketTest : public ReportSqlTest, public ::testing::WithParamInterface<TabCase>
{
};

// A meter without rows in a bucket counts as nothing in a sum: at 10:15 the result is A's 2 alone,
// and at 11:00 it is 8 + 8 = 16.
TEST_P(ReportTabBucketTest, SumsEachMeterPerBucketBeforeTheFormula)
{
    const int rid = addReport(QStringLiteral("R"), {{QStringLiteral("Toplam"), ref(a, 1) + QStringLiteral(" + ") + ref(b, 1)}});
    const ReportStatement statement =
        BuildRaporQuery(db(), rid, QStringLiteral("2026-03-01 00:00:00"), QStringLiteral("2026-04-30 23:59:59"),
                        QString::fromUtf8(GetParam().interval));
    ASSERT_FALSE(statement.isEmpty());
    EXPECT_EQ(statement.sql.count(QLatin1String("LEFT JOIN Meter mult_")), 2);
    EXPECT_EQ(rows(statement.prepare(db())), GetParam().expected);
}

// Unlike the export, "15" keeps the stamps as stored, so 10:20 has its own row, and "30" makes
// true half hours: 10:30 holds (2 + 3) * 2 = 10 plus B's zero. The first day gives 21 + 8 = 29 and
// March 29 + 10 = 39, labelled with the first of the month. "Saatlik" and "60" must agree.
INSTANTIATE_TEST_SUITE_P(
    Intervals, ReportTabBucketTest,
    ::testing::Values(
        TabCase{"Stamps", "15",
                {QStringLiteral("2026-03-01 10:15:00|2.0"), QStringLiteral("2026-03-01 10:20:00|1.0"),
                 QStringLiteral("2026-03-01 10:30:00|4.0"), QStringLiteral("2026-03-01 10:45:00|6.0"),
                 QStringLiteral("2026-03-01 11:00:00|16.0"), QStringLiteral("2026-03-02 00:00:00|10.0"),
                 QStringLiteral("2026-04-01 00:00:00|2.0")}},
        TabCase{"HalfHours", "30",
                {QStringLiteral("2026-03-01 10:00:00|3.0"), QStringLiteral("2026-03-01 10:30:00|10.0"),
                 QStringLiteral("2026-03-01 11:00:00|16.0"), QStringLiteral("2026-03-02 00:00:00|10.0"),
                 QStringLiteral("2026-04-01 00:00:00|2.0")}},
        TabCase{"Hours", "Saatlik",
                {QStringLiteral("2026-03-01 10:00:00|13.0"), QStringLiteral("2026-03-01 11:00:00|16.0"),
                 QStringLiteral("2026-03-02 00:00:00|10.0"), QStringLiteral("2026-04-01 00:00:00|2.0")}},
        TabCase{"HoursByNumber", "60",
                {QStringLiteral("2026-03-01 10:00:00|13.0"), QStringLiteral("2026-03-01 11:00:00|16.0"),
                 QStringLiteral("2026-03-02 00:00:00|10.0"), QStringLiteral("2026-04-01 00:00:00|2.0")}},
        TabCase{"Days", "Günlük",
                {QStringLiteral("2026-03-01|29.0"), QStringLiteral("2026-03-02|10.0"),
                 QStringLiteral("2026-04-01|2.0")}},
        TabCase{"Months", "Aylık", {QStringLiteral("2026-03-01|39.0"), QStringLiteral("2026-04-01|2.0")}}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(ReportSqlTest, ReportTabDivisionByZeroIsEmptyAndIntegerDivisionStays)
{
    const int rid = addReport(QStringLiteral("R"), {{QStringLiteral("Oran"), ref(a, 1) + QStringLiteral(" / ") + ref(b, 1)},
                                                    {QStringLiteral("Sabit"), QStringLiteral("1/3")}});
    // Both limits are inclusive, as the rows at 10:30 and 11:00 show. The divisor is zero at 10:30
    // and absent at 10:45, and both give null.
    const ReportStatement statement = BuildRaporQuery(db(), rid, QStringLiteral("2026-03-01 10:30:00"),
                                                      QStringLiteral("2026-03-01 11:00:00"), QStringLiteral("15"));
    EXPECT_EQ(rows(statement.prepare(db())),
              (QStringList{QStringLiteral("2026-03-01 10:30:00|<null>|0.0"), QStringLiteral("2026-03-01 10:45:00|<null>|0.0"),
                           QStringLiteral("2026-03-01 11:00:00|1.0|0.0")}));
}

TEST_F(ReportSqlTest, MeterWhoseFirstChannelRowIsP02ReadsTheExtendedTable)
{
    const int ext = addMeter(QStringLiteral("E"));
    const int mixed = addMeter(QStringLiteral("M"));
    addChannel(ext, QStringLiteral("P.02"), 1, QStringLiteral("1.8.0"), QStringLiteral("kWh"));
    addChannel(mixed, QStringLiteral("P.02"), 1, QStringLiteral("1.8.0"), QStringLiteral("kWh"));
    // The P.02 row was added first, yet this meter must read MeterData, so the order of insertion
    // does not decide which row is first; OSF sorts before P.02.
    addChannel(mixed, QStringLiteral("OSF"), 1, QStringLiteral("1.8.0"), QStringLiteral("kWh"));
    std::vector<double> wide(20, 0);
    // Elements count from 0 and channels from 1, so this is c20.
    wide[19] = 7;
    addProfile("MeterDataExt", ext, QStringLiteral("2026-03-03 12:00:00"), wide);
    addProfile("MeterData", mixed, QStringLiteral("2026-03-03 12:00:00"), {3});
    const int rid = addReport(QStringLiteral("R"), {{QStringLiteral("K"), ref(ext, 20) + QStringLiteral(" + ") + ref(mixed, 1)}});
    // One formula reads both tables: 7 from MeterDataExt plus 3 from MeterData gives 10. The daily
    // query must choose the same tables, and with one stamp in the day its sum is 10 as well.
    EXPECT_EQ(rows(BuildReportSQL(db(), rid, QDate(2026, 3, 3), QDate(2026, 3, 3)).prepare(db())),
              QStringList{QStringLiteral("2026-03-03 12:00:00|10.0")});
    EXPECT_EQ(rows(BuildRaporQuery(db(), rid, QStringLiteral("2026-03-03 00:00:00"), QStringLiteral("2026-03-03 23:59:59"),
                                   QStringLiteral("Günlük"))
                       .prepare(db())),
              QStringList{QStringLiteral("2026-03-03|10.0")});
}

} // namespace
