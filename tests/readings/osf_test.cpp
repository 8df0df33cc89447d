/*
 * Follows load profile readouts from their raw text through SaveOsfReadout into the OsfData table,
 * and from there through ExportOsfExcel into monthly sheets whose cells are read back. The fixture
 * OsfTest stores for meter 1 at a fixed time, lists the stored rows as text and gathers the log;
 * the summer time, repeated hour and odd prefix tests inherit these tools. Log lines and rows pile
 * up within a test, so one that stores twice and wants a fresh start empties them itself. A
 * template has to lie in the product folder before an export that is meant to use it.
 */
#include "sheet/sheet_error.h"

#include "local_zone.h"
#include "osf_fixture.h"
#include "repeated_hour_readout.h"
#include "readdone_support.h"

#include <QFileInfo>

#include <optional>

using namespace readdone_test;

namespace {

// Serves as the time of reading in store() and as the export's clock. Its time 10:11:12 is the
// 101112 in the expected file names.
const QDateTime kNow(QDate(2024, 3, 20), QTime(10, 11, 12));

// Gives a block header whose stamp has two digits each for year, month, day, hour, minute and
// second. It announces 15-minute periods and two channels; of a period line such as (1)(0.5), the
// first value ends up in c1 and the second in c2.
QString header(const QString &stamp)
{
    return QStringLiteral("P.01(%1)(00)(15)(2)(1.29.0)(kWh)(2.29.0)(kWh)").arg(stamp);
}

// Period lines carry no time of their own. Their place after the header sets it: two lines behind
// 240315000000 stand for 00:00 and 00:15.
QStringList periods(int count, const QString &line = QStringLiteral("(1)(0.5)"))
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << line;
    return lines;
}

class OsfTest : public OsfFixture
{
protected:
    // Each call appends to logLines without clearing it, so a test that looks at the log of a
    // second store has to clear it in between.
    OsfStoreResult store(const QString &raw)
    {
        return SaveOsfReadout(db(), raw, 1, kNow, [this](const QString &line) { logLines.append(line); });
    }

    // "time c1 c2" of every stored row, in key order.
    QStringList rows()
    {
        // A row that only fills a gap has no ReadAt, and this is what marks it as "gap" in the
        // result. The times are texts of the form year to second, so sorting them as text is
        // sorting by time, and a time with .001 follows its plain twin.
        Statement query = db().prepare("SELECT MeterDateTime, c1, c2, ReadAt IS NOT NULL FROM OsfData "
                                       "WHERE MeterId = 1 ORDER BY MeterDateTime");
        QStringList out;
        while (query.step())
            out << QStringLiteral("%1 %2 %3%4")
                       .arg(query.text(0))
                       .arg(query.real(1))
                       .arg(query.real(2))
                       .arg(query.integer(3) ? QString() : QStringLiteral(" gap"));
        return out;
    }

    QStringList logLines;
};

TEST_F(OsfTest, ReadAtIsStoredToTheSecondLikeEveryOtherWriter)
{
    // The 250 milliseconds are the point of the test: kNow has none, so store() would not show
    // whether they are cut off.
    const QDateTime readAt(QDate(2024, 3, 16), QTime(8, 30, 15, 250));
    QStringList lines{header(QStringLiteral("240315000000"))};
    lines << periods(1);
    ASSERT_TRUE(SaveOsfReadout(db(), programmingReadout(lines), 1, readAt, [](const QString &) {}).ok);
    Statement query = db().prepare("SELECT DISTINCT ReadAt FROM OsfData WHERE MeterId = 1");
    ASSERT_TRUE(query.step());
    EXPECT_EQ(query.text(0), QStringLiteral("2024-03-16 08:30:15"));
    EXPECT_FALSE(query.step());
}

TEST_F(OsfTest, TwoBlocksWithAGapGetZeroRowsBetweenThem)
{
    QStringList lines{header(QStringLiteral("240315000000"))};
    // The first block covers 00:00 and 00:15 and the second starts at 00:45, which leaves exactly
    // one period, 00:30, to be filled with zeros.
    lines << periods(2) << header(QStringLiteral("240315004500")) << periods(1, QStringLiteral("(2)(3)"));
    const OsfStoreResult result = store(programmingReadout(lines));
    ASSERT_TRUE(result.ok) << logLines.join(u'\n').toStdString();
    EXPECT_EQ(result.firstAt, QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
    EXPECT_EQ(result.lastAt, QDateTime(QDate(2024, 3, 15), QTime(0, 45)));
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("2024-03-15 00:00:00 1 0.5"),
                                   QStringLiteral("2024-03-15 00:15:00 1 0.5"),
                                   QStringLiteral("2024-03-15 00:30:00 0 0 gap"),
                                   QStringLiteral("2024-03-15 00:45:00 2 3")}));

    // A later readout with the missing period replaces the gap row.
    ASSERT_TRUE(store(programmingReadout({header(QStringLiteral("240315003000")), QStringLiteral("(7)(8)")})).ok);
    // The missing "gap" mark shows that ReadAt was set along with the values, so the row now
    // counts as read.
    EXPECT_EQ(rows().at(2), QStringLiteral("2024-03-15 00:30:00 7 8"));
}

TEST_F(OsfTest, IdentificationAndPasswordPromptChangeNothing)
{
    QStringList lines{header(QStringLiteral("240315000000"))};
    lines << periods(3);
    ASSERT_TRUE(store(programmingReadout(lines)).ok);
    const QStringList withPrompt = rows();
    // Without emptying the table, the second comparison would pass on the rows of the first store.
    db().exec("DELETE FROM OsfData");
    // The data frame alone, as a meter without identification or password
    // request would send it.
    ASSERT_TRUE(store(QChar(0x02) + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\x03X")).ok);
    EXPECT_EQ(rows(), withPrompt);
    // Guards against two empty lists being taken for agreement.
    EXPECT_EQ(withPrompt.size(), 3);
}

// A password request with an operand or a stray "/P" line before the
// identification changes nothing either: both blocks are stored whole.
struct OsfBeforeTheDataCase
{
    const char *name;
    QString before;
    QString operand;
};

// googletest finds this function through the type's namespace and prints the name in failure
// messages; otherwise it would dump the bytes of the struct.
void PrintTo(const OsfBeforeTheDataCase &c, std::ostream *os)
{
    *os << c.name;
}

class OsfBeforeTheDataTest : public OsfTest, public ::testing::WithParamInterface<OsfBeforeTheDataCase>
{
};

TEST_P(OsfBeforeTheDataTest, StoresBothBlocksWhole)
{
    QStringList lines{header(QStringLiteral("240315000000"))};
    // The second block starts at 00:30, right where the first ends, so no gap row can hide a lost
    // period. The differing values show which block a row came from.
    lines << periods(2) << header(QStringLiteral("240315003000")) << periods(2, QStringLiteral("(2)(3)"));
    const OsfStoreResult result = store(programmingReadoutAfter(GetParam().before, GetParam().operand, lines));
    ASSERT_TRUE(result.ok) << result.failure.toStdString();
    EXPECT_EQ(result.firstAt, QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("2024-03-15 00:00:00 1 0.5"),
                                   QStringLiteral("2024-03-15 00:15:00 1 0.5"),
                                   QStringLiteral("2024-03-15 00:30:00 2 3"),
                                   QStringLiteral("2024-03-15 00:45:00 2 3")}));
}

// The cases try the operand alone, the stray line alone and both together.
INSTANTIATE_TEST_SUITE_P(
    Readouts, OsfBeforeTheDataTest,
    ::testing::Values(OsfBeforeTheDataCase{"RequestWithEqualDigits", QString(), QStringLiteral("00000000")},
                      OsfBeforeTheDataCase{"StrayPLine", QStringLiteral("/P\r\n"), QString()},
                      OsfBeforeTheDataCase{"StrayPLineAndRequestWithAPassword", QStringLiteral("/P\r\n"),
                                           QStringLiteral("12341234")}),
    [](const ::testing::TestParamInfo<OsfBeforeTheDataCase> &param) { return std::string(param.param.name); });

TEST_F(OsfTest, RepeatedOctoberHourKeepsEveryPeriod)
{
    QStringList lines{header(QStringLiteral("231029030000"))};
    // Each period carries its own number as its value, so a row tells which period it was made
    // from.
    for (int i = 1; i <= 6; ++i)
        lines << QStringLiteral("(%1)(0)").arg(i);
    const OsfStoreResult result = store(programmingReadout(lines));
    ASSERT_TRUE(result.ok);
    const QStringList stored = rows();
    // Periods 5 and 6 both fall on 04:15. The earlier one is kept apart by .001 seconds in its
    // stored time; with equal times one would replace the other and five rows would remain.
    EXPECT_EQ(stored.size(), 6) << stored.join(u'\n').toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("2023-10-29 03:30:00.001 2 0")));
    EXPECT_TRUE(stored.contains(QStringLiteral("2023-10-29 04:15:00.001 5 0")));
    EXPECT_TRUE(stored.contains(QStringLiteral("2023-10-29 04:15:00 6 0")));
}

TEST_F(OsfTest, ErrorReplyAndMissingChannelsStoreNothing)
{
    // An error reply, a channel count of 0 and a count that is no number are each refused. The
    // last two have a period line behind them, so the refusal comes from the header and not from
    // missing data. The table is not emptied in between, so the one check at the end covers all
    // three.
    EXPECT_FALSE(store(programmingReadout({QStringLiteral("P.01(ERROR)")})).ok);
    EXPECT_FALSE(store(programmingReadout({QStringLiteral("P.01(240315000000)(00)(15)(0)"), QStringLiteral("(1)(1)")})).ok);
    EXPECT_FALSE(store(programmingReadout({QStringLiteral("P.01(240315000000)(00)(15)(x)"), QStringLiteral("(1)(1)")})).ok);
    EXPECT_TRUE(rows().isEmpty());
}

// A refused row is a readout stored in part: nothing is stored, and the
// outcome says why.
TEST_F(OsfTest, ARefusedRowStoresNothing)
{
    // SQLite's ABORT undoes only the refused insert and leaves the transaction open. That the
    // other rows vanish too is therefore the work of the store itself.
    db().exec("CREATE TRIGGER refuse_late BEFORE INSERT ON OsfData WHEN NEW.c1 > 5 "
              "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The refused value 9 stands in the middle. The outcome must name 2 of 3 rows, which means the
    // third was still tried after the second had failed.
    QStringList lines{header(QStringLiteral("240315000000")), QStringLiteral("(1)(1)"), QStringLiteral("(9)(9)"),
                      QStringLiteral("(2)(2)")};
    const OsfStoreResult result = store(programmingReadout(lines));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, QStringLiteral("okumanın 3 dönem satırından 2 tanesi kaydedilebildi"));
    EXPECT_TRUE(rows().isEmpty());
}

// A range of period times and the first day of each month that gets a sheet, in order.
struct MonthCase
{
    const char *name;
    QDateTime from;
    QDateTime to;
    QList<QDate> months;
};

class OsfMonthsTest : public ::testing::TestWithParam<MonthCase>
{
};

TEST_P(OsfMonthsTest, FromTheStartMonthToTheEndMonth)
{
    EXPECT_EQ(osfSheetMonths(GetParam().from, GetParam().to), GetParam().months);
}

// The year is fixed at 2024, so the cases need only month, day and hour.
QDateTime at(int month, int day, int hour = 0)
{
    return QDateTime(QDate(2024, month, day), QTime(hour, 0));
}

// A period belongs to the hour that ends at or after its time. Midnight of 1 February therefore
// still closes January and asks for no February sheet, while 1 February 01:00 belongs to
// February's hour 0 and does.
INSTANTIATE_TEST_SUITE_P(
    Ranges, OsfMonthsTest,
    ::testing::Values(MonthCase{"FirstToFirstOfNext", at(1, 1), at(2, 1), {QDate(2024, 1, 1)}},
                      MonthCase{"WholeJanuary", at(1, 1), at(1, 31), {QDate(2024, 1, 1)}},
                      MonthCase{"ThreeMonths", at(1, 15), at(3, 20),
                                {QDate(2024, 1, 1), QDate(2024, 2, 1), QDate(2024, 3, 1)}},
                      MonthCase{"AcrossAMonthEnd", at(1, 25), at(2, 3), {QDate(2024, 1, 1), QDate(2024, 2, 1)}},
                      MonthCase{"FirstHourOfNextMonth", at(1, 31, 23), at(2, 1, 1),
                                {QDate(2024, 1, 1), QDate(2024, 2, 1)}}),
    [](const auto &param) { return std::string(param.param.name); });

TEST_F(OsfTest, MonthlySheetsAcrossAMonthEndHoldTheHourlySums)
{
    writeTemplate(productPath() + QStringLiteral("/OSF0702y.xls"), QStringLiteral("OSF"));
    // Nine periods from 23:00 reach 01:00 of 1 February: one for hour 22, four for hour 23 and
    // four for hour 0 of the next month.
    QStringList lines{header(QStringLiteral("240131230000"))};
    lines << periods(9);
    const OsfStoreResult stored = store(programmingReadout(lines));
    ASSERT_TRUE(stored.ok);

    QStringList opened;
    OsfExportRequest request = exportRequest(stored);
    request.ctx.Carpan = 2;
    // With this set, the export passes each finished file to request.open.
    request.ctx.ExcelGoster = true;
    // Takes the place of a real opening, so no spreadsheet program starts and the order of the
    // calls can be checked.
    request.open = [&opened](const QString &path) { opened.append(path); };
    request.now = [] { return kNow; };
    const QStringList files = ExportOsfExcel(db(), request);

    const QString folder = productPath() + QStringLiteral("/VLOKData/SER_Des/2-OSF/");
    // The name starts with the month and day of the sheet's first day, 0101 for January and 0201
    // for February, followed by the time of request.now and the serial number.
    ASSERT_EQ(files, (QStringList{folder + QStringLiteral("0101_101112_SER_OSF.xls"),
                                  folder + QStringLiteral("0201_101112_SER_OSF.xls")}));
    EXPECT_EQ(opened, files);
    // This list file is written beside the sheets but is neither returned nor opened, as the two
    // comparisons above show.
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("1-Lst_SER_OSF.xls")));

    const auto january = readXlsCells(files.at(0));
    EXPECT_EQ(cellAt(january, 8, 3), "text:SER");
    EXPECT_EQ(cellAt(january, 16, 3), "text:01-2024");
    EXPECT_EQ(cellAt(january, 0, 8), "text:OSF") << "the template's own cells stay";
    // The export row of hour h is 22 + 2 * h and the import row follows it; the column is the day
    // + 1. The 23:00 period gives 0.5 * 2 = 1 and 1 * 2 = 2, the four periods of hour 23 give 4
    // and 8.
    EXPECT_EQ(cellAt(january, 66, 32), "number:1.0") << "the period at 23:00 counts for hour 22";
    EXPECT_EQ(cellAt(january, 67, 32), "number:2.0");
    EXPECT_EQ(cellAt(january, 68, 32), "number:4.0") << "23:15 to 00:00 count for hour 23";
    EXPECT_EQ(cellAt(january, 69, 32), "number:8.0");
    EXPECT_EQ(cellAt(january, 22, 2), "") << "February's hours stay out of January";

    const auto february = readXlsCells(files.at(1));
    EXPECT_EQ(cellAt(february, 16, 3), "text:02-2024");
    EXPECT_EQ(cellAt(february, 22, 2), "number:4.0");
    EXPECT_EQ(cellAt(february, 23, 2), "number:8.0");
    // Column 32 is the 31st, a day February does not have, so January's last hour must not show up
    // here.
    EXPECT_EQ(cellAt(february, 68, 32), "");
}

// The operator's template wins even when it cannot be filled: the failure
// names it and reaches the caller; the shipped template does not stand in.
TEST_F(OsfTest, AnUnusableOperatorTemplateIsReportedToTheCaller)
{
    const QString broken = productPath() + QStringLiteral("/osf0702D.XLS");
    writeUnusableTemplate(broken);
    // One row in the range is needed: without rows the export returns an empty list and never gets
    // to fail on the template.
    ASSERT_TRUE(store(programmingReadout({header(QStringLiteral("240131230000")), QStringLiteral("(1)(1)")})).ok);
    OsfExportRequest request;
    // Start and end are the same moment, and both belong to the range, so the single stored period
    // is exported.
    request.from = QDateTime(QDate(2024, 1, 31), QTime(23, 0));
    request.to = request.from;
    request.ctx.SayId = 1;
    request.ctx.SaySer = QStringLiteral("SER");
    request.ctx.Grup = QStringLiteral("OSF");
    request.lang = 2;
    // The exception is caught by hand because its message is examined. ADD_FAILURE covers the case
    // that nothing is thrown.
    try {
        ExportOsfExcel(db(), request);
        ADD_FAILURE() << "a sheet was made";
    } catch (const SheetError &error) {
        EXPECT_TRUE(error.message().contains(broken)) << error.what();
    }
}

TEST_F(OsfTest, NoRowsInTheRangeMakesNoSheet)
{
    // A usable template is in place, so the empty result can only come from the lack of rows.
    writeTemplate(productPath() + QStringLiteral("/OSF0702y.xls"), QStringLiteral("OSF"));
    OsfExportRequest request;
    request.from = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
    request.to = QDateTime(QDate(2024, 2, 1), QTime(0, 0));
    request.ctx.SayId = 1;
    request.ctx.SaySer = QStringLiteral("SER");
    request.ctx.Grup = QStringLiteral("OSF");
    EXPECT_TRUE(ExportOsfExcel(db(), request).isEmpty());
}

// A garbled digit in a block header: ten years back and back again, and a
// header in 2049 after one in 1950. The blocks are stored as read, the
// gaps are left open and logged; a normal small gap is still filled.
TEST_F(OsfTest, GarbledHeaderDatesFillNothingBeyondTheBound)
{
    // The blocks start at 00:00 and 00:45 in 2024, at 01:00 in 2014 and at 01:15 in 2024 again.
    // Only the missing 00:30 is filled. The step back to 2014 leaves neither rows nor a message.
    QStringList lines{header(QStringLiteral("240315000000"))};
    lines << periods(2) << header(QStringLiteral("240315004500")) << periods(1)
          << header(QStringLiteral("140315010000")) << periods(1) << header(QStringLiteral("240315011500"))
          << periods(1);
    const OsfStoreResult result = store(programmingReadout(lines));
    ASSERT_TRUE(result.ok) << logLines.join(u'\n').toStdString();
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("2014-03-15 01:00:00 1 0.5"),
                                   QStringLiteral("2024-03-15 00:00:00 1 0.5"),
                                   QStringLiteral("2024-03-15 00:15:00 1 0.5"),
                                   QStringLiteral("2024-03-15 00:30:00 0 0 gap"),
                                   QStringLiteral("2024-03-15 00:45:00 1 0.5"),
                                   QStringLiteral("2024-03-15 01:15:00 1 0.5")}));
    // The whole log is compared, so the jump forward from 2014 to 2024 must be its only entry.
    EXPECT_EQ(logLines, QStringList{QStringLiteral(
                            "HATA [OSF boşluk]: sayaç 1: son periyot 2014-03-15 01:00:00 ile sonraki blok başı "
                            "2024-03-15 01:15:00 arası doldurulmadı; boşluk makul aralıktan uzun, bloklar okunduğu "
                            "gibi kaydedildi.")});

    // Both the log and the table are emptied, since the second half compares each of them in full.
    logLines.clear();
    db().exec("DELETE FROM OsfData");
    // Two-digit years turn over between 49 and 50: 50 is read as 1950 and 49 as 2049. The second
    // block thus lies 99 years after the first and the gap stays open.
    QStringList century{header(QStringLiteral("500101000000"))};
    century << periods(1) << header(QStringLiteral("490101000000")) << periods(1);
    ASSERT_TRUE(store(programmingReadout(century)).ok);
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("1950-01-01 00:00:00 1 0.5"),
                                   QStringLiteral("2049-01-01 00:00:00 1 0.5")}));
    ASSERT_EQ(logLines.size(), 1);
    EXPECT_TRUE(logLines.first().contains(QStringLiteral("1950-01-01 00:00:00")));
    EXPECT_TRUE(logLines.first().contains(QStringLiteral("2049-01-01 00:00:00")));
}

TEST_F(OsfTest, TheJobsDateRangeBoundsTheGaps)
{
    // Two days asked for: a gap of a day is filled, one of three days not.
    const qint64 twoDays = gapFillLimitSecs(QStringLiteral("(2403140000;2403160000)"), kNow);
    QStringList lines{header(QStringLiteral("240314000000"))};
    lines << periods(1) << header(QStringLiteral("240315000000")) << periods(1)
          << header(QStringLiteral("240318000000")) << periods(1);
    // Called directly because store() passes no limit for the gaps.
    const OsfStoreResult result = SaveOsfReadout(db(), programmingReadout(lines), 1, kNow,
                                                 [this](const QString &line) { logLines.append(line); }, twoDays);
    ASSERT_TRUE(result.ok);
    // From 14 March 00:00 to 15 March 00:00 there are 96 steps of 15 minutes, so 95 periods lie
    // between the two stored ones. The three days up to 18 March add no row.
    EXPECT_EQ(rows().size(), 3 + 95);
    ASSERT_EQ(logLines.size(), 1);
    EXPECT_TRUE(logLines.first().contains(QStringLiteral("2024-03-15 00:00:00 ile sonraki blok başı 2024-03-18")));
}

// Two days of 15-minute periods across each change of summer time, stored
// with the computer in a zone that keeps summer time and in one that does
// not: every period keeps its own row.
class OsfSummerTimeTest : public InLocalZone<OsfTest>
{
};

TEST_P(OsfSummerTimeTest, TwoDaysAcrossEachChangeStoreEveryPeriod)
{
    // Each start is the day before a change, 31 March and 27 October 2024, and 192 periods are two
    // days of 96.
    for (const QString &day : {QStringLiteral("240330000000"), QStringLiteral("241026000000")}) {
        // Both runs use one database, so March's rows would otherwise be counted in October.
        db().exec("DELETE FROM OsfData");
        QStringList lines{header(day)};
        for (int i = 1; i <= 192; ++i)
            lines << QStringLiteral("(%1)(0)").arg(i);
        const OsfStoreResult result = store(programmingReadout(lines));
        ASSERT_TRUE(result.ok) << logLines.join(u'\n').toStdString();
        EXPECT_EQ(result.rowCount, 192);
        const QStringList stored = rows();
        // Has to be an ASSERT, as the at() calls below need the full list.
        ASSERT_EQ(stored.size(), 192) << day.toStdString();
        const QString first = day.startsWith(QStringLiteral("2403")) ? QStringLiteral("2024-03-30")
                                                                     : QStringLiteral("2024-10-26");
        const QString second = day.startsWith(QStringLiteral("2403")) ? QStringLiteral("2024-03-31")
                                                                      : QStringLiteral("2024-10-27");
        EXPECT_EQ(stored.first(), first + QStringLiteral(" 00:00:00 1 0"));
        // Eight quarters after midnight of the second day is 02:00. Index 104 counts from 0, so it
        // holds period 105. These are times that a clock with summer time skips in March and
        // repeats in October; taken as local times they could shift or collide.
        EXPECT_EQ(stored.at(96 + 8), second + QStringLiteral(" 02:00:00 105 0"));
        EXPECT_EQ(stored.at(96 + 11), second + QStringLiteral(" 02:45:00 108 0"));
        EXPECT_EQ(stored.last(), second + QStringLiteral(" 23:45:00 192 0"));
        EXPECT_EQ(osfTimeText(result.lastAt), second + QStringLiteral(" 23:45:00"));
    }
}

// googletest allows only letters, digits and underscores in a test name, so zoneTestName supplies
// a fitting one for each zone.
INSTANTIATE_TEST_SUITE_P(Zones, OsfSummerTimeTest, ::testing::ValuesIn(kSummerTimeZones),
                         [](const auto &param) { return zoneTestName(param.param); });

} // namespace

namespace {

// The hour a meter repeats at the end of summer time, sent as a block of its
// own: every period is stored once, and the monthly sheet counts both copies
// of the hour, with this computer in a zone that repeats that hour and in one
// without summer time.
class OsfRepeatedHourTest : public InLocalZone<OsfTest>
{
};

TEST_P(OsfRepeatedHourTest, EveryPeriodIsStoredOnceInOrder)
{
    QStringList expected;
    for (const repeated_hour::Period &period : repeated_hour::storedOrder())
        expected << repeated_hour::storedTime(period) + QStringLiteral(" %1 0.5").arg(period.value);
    // From 00:00 to 04:45 there are 20 periods, and the repeated hour adds 4. The check keeps the
    // comparisons below from running against an incomplete list.
    ASSERT_EQ(expected.size(), 24);

    // The second pass stores the same readout again. The rows must stay as they are, which shows
    // that both copies of the hour find their own row again and are not added twice.
    for (int reading = 1; reading <= 2; ++reading) {
        const OsfStoreResult result = store(programmingReadout(repeated_hour::readout()));
        ASSERT_TRUE(result.ok) << result.failure.toStdString();
        EXPECT_EQ(result.rowCount, 24);
        // QDateTime compares moments, so the expected times are given in UTC; local ones would
        // move with the zone the test runs in.
        EXPECT_EQ(result.firstAt, QDateTime(QDate(2026, 10, 25), QTime(0, 0), Qt::UTC));
        EXPECT_EQ(result.lastAt, QDateTime(QDate(2026, 10, 25), QTime(4, 45), Qt::UTC));
        EXPECT_EQ(rows(), expected) << "reading " << reading;
    }
    // The clock going back an hour must not be reported as a gap.
    EXPECT_TRUE(logLines.isEmpty()) << logLines.join(u'\n').toStdString();
}

TEST_P(OsfRepeatedHourTest, TheMonthlySheetCountsBothCopiesOfTheHour)
{
    writeTemplate(productPath() + QStringLiteral("/OSF0702y.xls"), QStringLiteral("OSF"));
    const OsfStoreResult stored = store(programmingReadout(repeated_hour::readout()));
    ASSERT_TRUE(stored.ok);

    OsfExportRequest request = exportRequest(stored);
    // With a multiplier of 1 the cells show the plain sums of the stored values.
    request.ctx.Carpan = 1;
    request.now = [] { return kNow; };
    const QStringList files = ExportOsfExcel(db(), request);
    ASSERT_EQ(files.size(), 1);
    const auto october = readXlsCells(files.first());
    // Column 26 is the 25th; each period counts for the hour that ends at or
    // after it, the import energy (c1) in the second row of the hour.
    const int column = 26;
    // The 00:00 period is not in this sum, because it closes the last hour of 24 October.
    EXPECT_EQ(cellAt(october, 23, column), "number:14.0") << "00:15 to 01:00";
    EXPECT_EQ(cellAt(october, 25, column), "number:131.0") << "01:15 to 02:00 and the winter 02:00";
    EXPECT_EQ(cellAt(october, 27, column), "number:543.0") << "both copies of 02:15 to 02:45, and 03:00";
    // Three periods of each copy and the one at 03:00 make seven, and 7 * 0.5 = 3.5. Had one copy
    // replaced the other, the cell would show 2.
    EXPECT_EQ(cellAt(october, 26, column), "number:3.5") << "seven periods of export energy";
    EXPECT_EQ(cellAt(october, 29, column), "number:814.0");
    // Hour 4 has only three periods, 04:15 to 04:45, since the readout ends there.
    EXPECT_EQ(cellAt(october, 31, column), "number:621.0");
}

INSTANTIATE_TEST_SUITE_P(Zones, OsfRepeatedHourTest, ::testing::ValuesIn(repeated_hour::kZones),
                         [](const auto &param) { return zoneTestName(param.param); });

} // namespace
