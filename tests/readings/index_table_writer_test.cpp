/*
 * Writes readouts with writeIndexTable and reads the stored rows back with SQL. The write helper
 * turns text lines into a job for the fixture's meter and passes a fixed current time, so stored
 * times can be compared exactly. The reading time comes from the readout's own date and time
 * lines, or else from that current time, and it decides whether a row already in MeterTable is
 * replaced. Further tests cover the copy of watched codes into MeterDisplay, the decimal separator
 * and a write that the database refuses.
 */
#include "readings/index_table_writer.h"

#include "readings_db_fixture.h"

#include <QFile>

namespace {

const QDateTime kNow(QDate(2024, 3, 20), QTime(12, 0, 0));

class IndexTableWriterTest : public ReadingsDbFixture
{
protected:
    void SetUp() override
    {
        ReadingsDbFixture::SetUp();
        // The rows refer to this meter by foreign key, so it has to exist before a write.
        m_meter = addMeter(QStringLiteral("12345678"));
        QFile names(productPath() + QStringLiteral("/EMHen.ini"));
        ASSERT_TRUE(names.open(QIODevice::WriteOnly));
        // One name is filed under a short code and one under a full code with prefix and history,
        // so that both ways of finding a name are tried.
        names.write("1.8.0=Active import\n1-0:2.8.0*01=Export history\n");
    }

    // Language 1 makes the descriptions come from EMHen.ini. Each call is one complete readout, so
    // a test that needs an earlier state calls this several times.
    IndexTableResult write(const QStringList &lines, QChar decimal = u'.', const QDateTime &now = kNow)
    {
        IndexTableJob job;
        job.meterId = m_meter;
        job.parseBrand = QStringLiteral("EMH");
        job.records = splitIndexRecords(lines);
        job.lang = 1;
        job.decimalSeparator = decimal;
        Database db = open();
        return writeIndexTable(db, job, now);
    }

    QStringList meterTable() const
    {
        // Sorted, so the comparison does not depend on the order of insertion. Each row comes back
        // as one string with its fields joined by "|".
        return rows("SELECT ObisCode, ObisGrup, HistoriID, Val1, Exponent, MeterDateTime, Description "
                    "FROM MeterTable ORDER BY ObisCode, HistoriID");
    }

    int m_meter = 0;
};

QStringList readout(std::initializer_list<const char *> texts)
{
    QStringList result;
    for (const char *text : texts)
        result << QString::fromUtf8(text);
    return result;
}

TEST_F(IndexTableWriterTest, StoresEveryIndexRowOfTheReadout)
{
    const IndexTableResult result =
        write(readout({"0.9.1(101530)", "0.9.2(240315)", "1-0:1.8.0*01(000123.456*kWh)", "1.8.0(000999.5*kWh)",
                     "1-0:2.8.0*01(5*kWh)", "C.1.0(12345678)", "0.1.2*03(240301000000)", "no bracket here",
                     "1-1:1.6.0(000012.345*kW)(24-03-15 10:15)"}));
    ASSERT_TRUE(result.writeSucceeded) << result.writeError.toStdString();
    EXPECT_EQ(result.readDT, QDateTime(QDate(2024, 3, 15), QTime(10, 15, 30)));
    // All nine lines are counted, with the one that has no bracket, although that line leaves no
    // row: eight rows are expected below.
    EXPECT_EQ(result.rowCount, 9);
    // From 15 March 10:15:30 to 20 March 12:00:00 is 5 days, 1 hour, 44 minutes and 30 seconds.
    // That makes 7200 + 104 = 7304 whole minutes, and the half minute is dropped.
    EXPECT_EQ(result.readDiffMin, 5 * 24 * 60 + 104);
    // Every row carries the reading time of the whole readout, not a date from its own line, such
    // as the one of 1-1:1.6.0.
    const QString t = QStringLiteral("|2024-03-15 10:15:30|");
    // HistoriID is the number after the star, or the full code where there is no star. Values stay
    // text with their leading zeros, while dates are rewritten: 240301000000 becomes 01.03.2024
    // 00:00:00. 1-0:1.8.0*01 gets its name through the short code 1.8.0, 1-0:2.8.0*01 through its
    // full code, and a code without a name has an empty description.
    EXPECT_EQ(lines(meterTable()),
              lines(QStringList{
                  QStringLiteral("0.1.2*03|0.1.2*03|03|01.03.2024 00:00:00|") + t,
                  QStringLiteral("0.9.1|0.9.1|0.9.1|10:15:30|") + t,
                  QStringLiteral("0.9.2|0.9.2|0.9.2|15.03.2024|") + t,
                  QStringLiteral("1-0:1.8.0*01|1.8.0|01|000123.456|kWh") + t + QStringLiteral("Active import"),
                  QStringLiteral("1-0:2.8.0*01|2.8.0|01|5|kWh") + t + QStringLiteral("Export history"),
                  QStringLiteral("1-1:1.6.0|1.6.0|1-1:1.6.0|000012.345|kW") + t,
                  QStringLiteral("1.8.0|1.8.0|1.8.0|000999.5|kWh") + t + QStringLiteral("Active import"),
                  QStringLiteral("C.1.0|C.1.0|C.1.0|12345678|") + t,
              }));
}

struct ReadingTimeCase
{
    const char *name;
    QStringList lines;
    QDateTime expected; // invalid: the readout has no reading time of its own
};

// Needs no database, because readoutReadingTime works on the lines alone.
class ReadingTimeTest : public testing::TestWithParam<ReadingTimeCase>
{
};

TEST_P(ReadingTimeTest, ComesOnlyFromTheShortCurrentDateAndTimeLines)
{
    EXPECT_EQ(readoutReadingTime(GetParam().lines), GetParam().expected);
}

const QDateTime kMarch15(QDate(2024, 3, 15), QTime(0, 0));

// Only lines that begin with plain 0.9.1 or 0.9.2 count: a prefix such as 1-0: or a history mark,
// * or &, rules a line out. Of two date lines the later one in the readout wins, so 240301
// followed by 240315 gives 15 March. A date without a time means midnight, but a time without a
// date gives an invalid result.
INSTANTIATE_TEST_SUITE_P(
    Readouts, ReadingTimeTest,
    testing::Values(
        ReadingTimeCase{"DateAndTime", readout({"0.9.1(101530)", "0.9.2(240315)"}),
                        QDateTime(QDate(2024, 3, 15), QTime(10, 15, 30))},
        ReadingTimeCase{"DateAloneGivesMidnight", readout({"0.9.2(240315)", "1.8.0(1*kWh)"}), kMarch15},
        ReadingTimeCase{"StarHistoryDateIsSkipped", readout({"0.9.2(240315)", "0.9.2*03(240101)"}), kMarch15},
        ReadingTimeCase{"AmpersandHistoryDateIsSkipped", readout({"0.9.2(240315)", "0.9.2&01(240101)"}), kMarch15},
        ReadingTimeCase{"HistoryTimeIsSkipped", readout({"0.9.2(240315)", "0.9.1(101530)", "0.9.1*01(235959)"}),
                        QDateTime(QDate(2024, 3, 15), QTime(10, 15, 30))},
        ReadingTimeCase{"LastDateLineWins", readout({"0.9.2(240301)", "0.9.2(240315)"}), kMarch15},
        ReadingTimeCase{"LongFormDateAndTimeAreNotRead", readout({"0-0:0.9.2(24-03-15)", "1-0:0.9.1(10:00:00)"}),
                        QDateTime()},
        ReadingTimeCase{"LongFormTimeLeavesTheShortDateAtMidnight",
                        readout({"0.9.2(240315)", "1-0:0.9.1(10:00:00)"}), kMarch15},
        ReadingTimeCase{"TimeWithoutDate", readout({"0.9.1(101530)", "1.8.0(1*kWh)"}), QDateTime()},
        ReadingTimeCase{"DateThatDoesNotRead", readout({"0.9.2(garbage)"}), QDateTime()}),
    [](const testing::TestParamInfo<ReadingTimeCase> &param) { return std::string(param.param.name); });

// The line holds a date, but its prefix keeps it from being the reading time, so the time passed
// to write is stored instead.
TEST_F(IndexTableWriterTest, ALongFormDateLineStoresTheTimeOfWriting)
{
    const IndexTableResult result = write(readout({"1-0:0.9.2(24-03-15)", "1.8.0(1*kWh)"}));
    ASSERT_TRUE(result.writeSucceeded);
    EXPECT_EQ(result.readDT, kNow);
    EXPECT_EQ(rows("SELECT MeterDateTime FROM MeterTable WHERE ObisCode = '1.8.0'"),
              QStringList{QStringLiteral("2024-03-20 12:00:00")});
}

TEST_F(IndexTableWriterTest, AReadoutWithoutDateStoresTheTimeOfWriting)
{
    const IndexTableResult undated = write(readout({"1.8.0(1*kWh)"}));
    ASSERT_TRUE(undated.writeSucceeded);
    EXPECT_EQ(undated.readDT, kNow);
    // Reading time and current time are the same here, so nothing lies between them.
    EXPECT_EQ(undated.readDiffMin, 0);
    EXPECT_EQ(rows("SELECT MeterDateTime, ReadAt FROM MeterTable"),
              QStringList{QStringLiteral("2024-03-20 12:00:00|2024-03-20 12:00:00")});
}

TEST_F(IndexTableWriterTest, AnOlderReadingNeverOverwritesANewerOne)
{
    ASSERT_TRUE(write(readout({"0.9.2(240315)", "1.8.0(000200*kWh)"})).writeSucceeded);
    // Five days older than the stored rows. The comparison is made per code: 0.9.2 and 1.8.0 keep
    // their newer values, while 2.8.0 has no row yet and is added. Rows passed over do not make
    // the write fail.
    ASSERT_TRUE(write(readout({"0.9.2(240310)", "1.8.0(000100*kWh)", "2.8.0(000007*kWh)"})).writeSucceeded);
    EXPECT_EQ(rows("SELECT ObisCode, Val1, MeterDateTime FROM MeterTable ORDER BY ObisCode"),
              (QStringList{QStringLiteral("0.9.2|15.03.2024|2024-03-15 00:00:00"),
                           QStringLiteral("1.8.0|000200|2024-03-15 00:00:00"),
                           QStringLiteral("2.8.0|000007|2024-03-10 00:00:00")}));

    // The same reading again replaces its rows; a newer one replaces them too.
    const QDateTime later = kNow.addSecs(60);
    // An equal reading time is enough to replace a row; the ReadAt of 12:01:00 below shows that
    // the new row was taken.
    ASSERT_TRUE(write(readout({"0.9.2(240315)", "1.8.0(000201*kWh)"}), u'.', later).writeSucceeded);
    // 2.8.0 was stored for 10 March, so 16 March replaces it, while 1.8.0 is not in this readout
    // and stays.
    ASSERT_TRUE(write(readout({"0.9.2(240316)", "2.8.0(000008*kWh)"})).writeSucceeded);
    EXPECT_EQ(rows("SELECT ObisCode, Val1, MeterDateTime, ReadAt FROM MeterTable WHERE ObisCode <> '0.9.2' "
                   "ORDER BY ObisCode"),
              (QStringList{QStringLiteral("1.8.0|000201|2024-03-15 00:00:00|2024-03-20 12:01:00"),
                           QStringLiteral("2.8.0|000008|2024-03-16 00:00:00|2024-03-20 12:00:00")}));
}

// A value read again takes the next row id, as a new row would: the
// deliveries that know their rows by row id (exports, e-mail) take it again.
TEST_F(IndexTableWriterTest, AValueReadAgainTakesTheNextRowId)
{
    ASSERT_TRUE(write(readout({"0.9.2(240315)", "1.8.0(000200*kWh)", "2.8.0(000007*kWh)"})).writeSucceeded);
    const QStringList first = rows("SELECT rowid FROM MeterTable WHERE ObisCode = '1.8.0'");
    const QStringList last = rows("SELECT MAX(rowid) FROM MeterTable");
    ASSERT_TRUE(write(readout({"0.9.2(240315)", "1.8.0(000201*kWh)"}), u'.', kNow.addSecs(60)).writeSucceeded);
    const QStringList again = rows("SELECT rowid FROM MeterTable WHERE ObisCode = '1.8.0'");
    ASSERT_EQ(again.size(), 1);
    // Compared with the highest id of the whole table, not with the row's own old one, since a
    // delivery that remembers the last id it took would miss anything below it.
    EXPECT_GT(again.first().toLongLong(), last.first().toLongLong()) << first.join(u',').toStdString();
    // The old row is gone; the value does not stand there twice.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM MeterTable WHERE ObisCode = '1.8.0'"), QStringList{QStringLiteral("1")});
}

TEST_F(IndexTableWriterTest, WatchedCurrentValuesAreCopiedOnce)
{
    // Only codes with Kaydet set to 1 are copied, so 2.8.0 is left out. EkranSayac is empty here,
    // which puts no limit on the meters.
    exec("INSERT INTO EkranObis (ObisCode, SortOrder, Kaydet) VALUES ('1.8.0', 1, 1), ('2.8.0', 2, 0)");
    // The history line of 1.8.0 comes before the current one, to show that its 000100 is not what
    // gets copied.
    const QStringList watched = readout({"0.9.2(240315)", "0.9.1(101530)", "1-0:1.8.0*01(000100*kWh)",
                                       "1-0:1.8.0(000123*kWh)", "1-0:2.8.0(000005*kWh)"});
    IndexTableResult result = write(watched);
    ASSERT_TRUE(result.writeSucceeded);
    EXPECT_TRUE(result.displayError.isEmpty()) << result.displayError.toStdString();
    const QStringList expected{QStringLiteral("2024-03-15 10:15:30|1.8.0|000123|kWh")};
    EXPECT_EQ(rows("SELECT LastReadDateTime, ObisCode, Val1, Unit FROM MeterDisplay"), expected);

    // Written again with another value: the stored watch value stays.
    ASSERT_TRUE(write(readout({"0.9.2(240315)", "0.9.1(101530)", "1-0:1.8.0(000124*kWh)"})).writeSucceeded);
    // MeterDisplay keeps the first value for a reading time and code, unlike MeterTable, where an
    // equal reading time replaces the row.
    EXPECT_EQ(rows("SELECT LastReadDateTime, ObisCode, Val1, Unit FROM MeterDisplay"), expected);
}

TEST_F(IndexTableWriterTest, WatchedMetersLimitTheCopy)
{
    const int other = addMeter(QStringLiteral("999"));
    exec("INSERT INTO EkranObis (ObisCode, SortOrder, Kaydet) VALUES ('1.8.0', 1, 1)");
    Database db = open();
    db.prepare("INSERT INTO EkranSayac (MeterId, SortOrder) VALUES (:m, 1)").bind(":m", other).execute();
    // EkranSayac now lists only the other meter, so this one is stored but not copied.
    ASSERT_TRUE(write(readout({"0.9.2(240315)", "1.8.0(000123*kWh)"})).writeSucceeded);
    EXPECT_TRUE(rows("SELECT * FROM MeterDisplay").isEmpty());
    db.prepare("INSERT INTO EkranSayac (MeterId, SortOrder) VALUES (:m, 2)").bind(":m", m_meter).execute();
    // The same reading is written again: once the meter is listed, its value is copied although
    // MeterTable already had it.
    ASSERT_TRUE(write(readout({"0.9.2(240315)", "1.8.0(000123*kWh)"})).writeSucceeded);
    EXPECT_EQ(rows("SELECT ObisCode, Val1 FROM MeterDisplay"), QStringList{QStringLiteral("1.8.0|000123")});
}

TEST_F(IndexTableWriterTest, ValuesFollowTheUserDecimalSeparatorButDatesDoNot)
{
    // The comma replaces the point only in numbers: 000123.456 becomes 000123,456, while the date
    // keeps its points and ab.cd, which is no number, stays as it is.
    ASSERT_TRUE(write(readout({"0.9.2(24-03-15)", "1.8.0(000123.456*kWh)", "C.1.0(ab.cd)"}), u',').writeSucceeded);
    EXPECT_EQ(rows("SELECT ObisCode, Val1 FROM MeterTable ORDER BY ObisCode"),
              (QStringList{QStringLiteral("0.9.2|15.03.2024"), QStringLiteral("1.8.0|000123,456"),
                           QStringLiteral("C.1.0|ab.cd")}));
}

TEST_F(IndexTableWriterTest, AFailedTransactionStoresNothing)
{
    m_meter = 4242; // no such meter: the foreign key refuses the rows
    // The refusal comes back in the result and not as an exception, and neither of the two rows
    // may remain.
    const IndexTableResult result = write(readout({"1.8.0(1*kWh)", "2.8.0(2*kWh)"}));
    EXPECT_FALSE(result.writeSucceeded);
    EXPECT_FALSE(result.writeError.isEmpty());
    EXPECT_TRUE(rows("SELECT * FROM MeterTable").isEmpty());
}

} // namespace
