/*
 * Runs writeProfile and writeEvents against a database and reads the stored rows back as text, so
 * an expectation covers both the returned result and the tables. Two write helpers turn a command
 * and readout lines into a job, open a new connection for the call and pass the current values of
 * m_meter and m_settings, so a test changes those before it writes. The event tests build on the
 * profile tests and share the meter, the settings and the recorded pauses. Suites with a zone
 * parameter repeat the same bodies in several local zones, because stored times must stay the
 * meter's wall clock.
 */
#include "readings/event_writer.h"
#include "readings/index_table_writer.h"
#include "readings/profile_writer.h"
#include "readings/stored_time.h"

#include "local_zone.h"
#include "repeated_hour_readout.h"
#include "readings_db_fixture.h"

#include <QFile>

#include <optional>
#include <vector>

namespace {

// Both writers take the present time as an argument. With it fixed, ReadAt and the substitute time
// of an unreadable event can be compared with the literal text 2024-03-20 12:00:00.
const QDateTime kNow(QDate(2024, 3, 20), QTime(12, 0, 0));

// Keeps the order of the texts, which carries meaning: a period line belongs to the last header
// before it.
QStringList readout(std::initializer_list<const char *> texts)
{
    QStringList result;
    for (const char *text : texts)
        result << QString::fromUtf8(text);
    return result;
}

// Adds one meter, writer settings that never really wait, and a channel name file to the database
// fixture. The tests for locking and for hourly periods bypass the helper, because it fixes the
// connection and the 15 minute period.
class ProfileWriterTest : public ReadingsDbFixture
{
protected:
    void SetUp() override
    {
        ReadingsDbFixture::SetUp();
        m_meter = addMeter(QStringLiteral("12345678"));
        // Stands in for the wait between attempts: the length is recorded and the call returns at
        // once, so the retry tests take no real pause and can check the schedule.
        m_settings.pause = [this](std::chrono::milliseconds pause) { m_pauses.push_back(pause.count()); };
        // The file names 1.5.0 but not 2.5.0, so one channel is stored with a name and the other
        // with an empty one. The local QFile closes when SetUp returns, which puts the text on
        // disk before any write reads it.
        QFile names(productPath() + QStringLiteral("/EMHtr.ini"));
        ASSERT_TRUE(names.open(QIODevice::WriteOnly));
        names.write("1.5.0=Aktif talep\n");
    }

    // The channel count is passed separately from the readout, so a caller whose header announces
    // another number than two must hand it in as well.
    ProfileResult write(const QString &komut, const QStringList &lines, int channels = 2)
    {
        // The fields are filled by position, so a change to the order of ProfileJob's members has
        // to be followed here. The 15 is the period in minutes and has to agree with the headers
        // in the lines.
        ProfileJob job{m_meter, komut, lines, 15, channels, QStringLiteral("EMH"), 0};
        Database db = open();
        return writeProfile(db, job, m_settings, kNow);
    }

    // Read at the moment of each write. Pointing it at an id without a meter makes the database
    // refuse the records.
    int m_meter = 0;
    WriterSettings m_settings;
    // Milliseconds, in the order the writer asked for them; empty as long as the first attempt
    // succeeds.
    std::vector<long long> m_pauses;
};

// The first block covers 00:00 and 00:15, and the second starts at 01:00, so 00:30 and 00:45 are
// missing. A date such as 0240315010000 is the season digit 0 followed by 2024-03-15 01:00:00.
const QStringList kTwoBlocks = readout({"P.01(0240315000000)(08)(15)(2)(1.5.0)(kW)(2.5.0)(kW)", "(1.5)(2.5)",
                                        "(1.6)(2.6)", "P.01(0240315010000)(00)(15)(2)(1.5.0)(kW)(2.5.0)(kW)",
                                        "(1.7)(2.7)"});

TEST_F(ProfileWriterTest, StoresPeriodsGapsAndChannels)
{
    const ProfileResult result = write(QStringLiteral("P.01"), kTwoBlocks);
    ASSERT_TRUE(result.committed) << result.writeError.toStdString();
    EXPECT_EQ(result.tableName, QStringLiteral("MeterData"));
    // Counts the periods filled in, not the holes: one hole of two quarter hours gives 2.
    EXPECT_EQ(result.gapCount, 2);
    EXPECT_EQ(result.lastYpsaat, QDateTime(QDate(2024, 3, 15), QTime(1, 0)));
    EXPECT_EQ(result.dateErrCount, 0);
    // A filled period has zeros and no ReadAt, which tells it from a period the meter really sent
    // with zero values. c3 is 0.0 in the read rows too, since only two channels were sent.
    EXPECT_EQ(lines(rows("SELECT MeterDateTime, ReadAt, c1, c2, c3 FROM MeterData ORDER BY MeterDateTime")),
              lines({QStringLiteral("2024-03-15 00:00:00|2024-03-20 12:00:00|1.5|2.5|0.0"),
                     QStringLiteral("2024-03-15 00:15:00|2024-03-20 12:00:00|1.6|2.6|0.0"),
                     QStringLiteral("2024-03-15 00:30:00|<null>|0.0|0.0|0.0"),
                     QStringLiteral("2024-03-15 00:45:00|<null>|0.0|0.0|0.0"),
                     QStringLiteral("2024-03-15 01:00:00|2024-03-20 12:00:00|1.7|2.7|0.0")}));
    // Channel numbers start at 1, in step with the columns c1 and c2.
    EXPECT_EQ(lines(rows("SELECT KanType, KanalIdx, KanalObis, KanalUnit, KanalAd FROM MeterProfilKanal "
                         "ORDER BY KanalIdx")),
              lines({QStringLiteral("P.01|1|1.5.0|kW|Aktif talep"), QStringLiteral("P.01|2|2.5.0|kW|")}));
    EXPECT_TRUE(m_pauses.empty());
}

TEST_F(ProfileWriterTest, WritingAgainKeepsDataThatFilledAGap)
{
    Database db = open();
    // This row lies in the hole between the two blocks. Its ReadAt differs from kNow, so a
    // rewritten row would show even if the values happened to agree.
    db.prepare("INSERT INTO MeterData (MeterId, MeterDateTime, ReadAt, c1, c2) VALUES (:m, "
               "'2024-03-15 00:30:00', '2024-03-16 00:00:00', 9, 9)")
        .bind(":m", m_meter)
        .execute();
    const ProfileResult result = write(QStringLiteral("P.01"), kTwoBlocks);
    ASSERT_TRUE(result.committed);
    // Only 00:45 is still missing. Zero rows go where no row exists and never over stored values.
    EXPECT_EQ(result.gapCount, 1);
    EXPECT_EQ(rows("SELECT c1, ReadAt FROM MeterData WHERE MeterDateTime = '2024-03-15 00:30:00'"),
              QStringList{QStringLiteral("9.0|2024-03-16 00:00:00")});
}

TEST_F(ProfileWriterTest, OtherProfilesGoToTheExtendedTableWithoutChannels)
{
    QString header = QStringLiteral("P.02(0240315000000)(00)(15)(40)");
    QString period;
    // Channel k carries the value k, so column cN must hold N and a shift by one column would show
    // at once.
    for (int k = 1; k <= 40; ++k) {
        header += QStringLiteral("(%1.5.0)(kW)").arg(k);
        period += QStringLiteral("(%1)").arg(k);
    }
    const ProfileResult ext = write(QStringLiteral("P.02"), {header, period}, 40);
    ASSERT_TRUE(ext.committed);
    EXPECT_EQ(ext.tableName, QStringLiteral("MeterDataExt"));
    // MeterDataExt takes at least 32 of the 40 values, and P.02 leaves no channel descriptions
    // behind.
    EXPECT_EQ(rows("SELECT c1, c32 FROM MeterDataExt"), QStringList{QStringLiteral("1.0|32.0")});
    EXPECT_TRUE(rows("SELECT * FROM MeterProfilKanal").isEmpty());

    // The same forty channels now go to P.01. The period line names no profile, so only the header
    // has to change.
    header.replace(QStringLiteral("P.02"), QStringLiteral("P.01"));
    ASSERT_TRUE(write(QStringLiteral("P.01"), {header, period}, 40).committed);
    EXPECT_EQ(rows("SELECT c1, c16 FROM MeterData"), QStringList{QStringLiteral("1.0|16.0")});
    // Forty channels are announced, but descriptions are written for the 16 value columns of
    // MeterData only.
    EXPECT_EQ(rows("SELECT count(*) FROM MeterProfilKanal"), QStringList{QStringLiteral("16")});
}

TEST_F(ProfileWriterTest, UnreadableHeaderDateContinuesTheRunningTime)
{
    // After 00:00 the next period would be 00:15, and the block under "garbage" takes exactly that
    // time. The third block, whose date is all zeros, follows at 00:30 in the same way.
    const ProfileResult result =
        write(QStringLiteral("P.01"), readout({"P.01(0240315000000)(08)(15)(1)(1.5.0)(kW)", "(1)",
                                                "P.01(garbage)(00)(15)(1)(1.5.0)(kW)", "(2)",
                                                "P.01(0000000000000)(00)(15)(1)(1.5.0)(kW)", "(3)"}),
              1);
    ASSERT_TRUE(result.committed);
    EXPECT_EQ(result.dateErrCount, 2);
    // Only the first unreadable date is kept as text, although both are counted.
    EXPECT_EQ(result.firstBadDate, QStringLiteral("garbage"));
    // Carrying the time on leaves no hole, so no zero row is made between the blocks.
    EXPECT_EQ(result.gapCount, 0);
    EXPECT_EQ(lines(rows("SELECT MeterDateTime, c1 FROM MeterData ORDER BY MeterDateTime")),
              lines({QStringLiteral("2024-03-15 00:00:00|1.0"), QStringLiteral("2024-03-15 00:15:00|2.0"),
                     QStringLiteral("2024-03-15 00:30:00|3.0")}));
}

TEST_F(ProfileWriterTest, GivesUpAfterThreeAttemptsOnALockedDatabase)
{
    Database competitor = open();
    m_settings.busyTimeout = std::chrono::milliseconds(10);
    // Short timeouts on the connections keep a blocked statement from waiting long before it
    // reports that the database is busy.
    competitor.exec("PRAGMA busy_timeout = 10");
    Transaction lock(competitor);
    // In SQLite a transaction holds the write lock at the latest after its first writing
    // statement. A DELETE on an empty table is enough, and the lock covers the whole database.
    competitor.exec("DELETE FROM MeterData");
    // The local variable hides the member function of the same name even in its own initializer,
    // so the call needs this->.
    ConnectionParams params = this->params();
    params.busyTimeout = std::chrono::milliseconds(10);
    Database db = Database::open(params);
    ProfileJob job{m_meter, QStringLiteral("P.01"), kTwoBlocks, 15, 2, QString(), 0};
    const ProfileResult result = writeProfile(db, job, m_settings, kNow);
    EXPECT_FALSE(result.committed);
    // The error names the table and the last attempt out of three, and it comes back in the result
    // instead of as an exception.
    EXPECT_TRUE(result.writeError.startsWith(QLatin1String("MeterData deneme 3/3: "))) << result.writeError.toStdString();
    // Three attempts have two pauses between them, the second twice as long as the first. No pause
    // follows the last attempt.
    EXPECT_EQ(m_pauses, (std::vector<long long>{250, 500}));
}

// Inherits the meter, settings and pauses. Its write hides the one of the base class, so a call
// inside these tests always stores events, even though the arguments look the same.
class EventWriterTest : public ProfileWriterTest
{
protected:
    EventResult write(const QString &komut, const QStringList &lines)
    {
        Database db = open();
        // The job's fourth field is the same 1 that the expectations pass to eventCodeText; change
        // both together.
        return writeEvents(db, {m_meter, komut, lines, 1, kNow}, m_settings);
    }
};

TEST_F(EventWriterTest, StoresRecordsAndReplacesTheDescriptionOfAKnownOne)
{
    const EventResult first = write(QStringLiteral("P.211"),
                                    readout({"P.211(0240315101500)(2000)(abc)(0)", "P.211(0240315111500)(FFFF)(x)(0)",
                                             "P.211(0240315111500)(FFFE)(first)(0)",
                                             "P.211(bad time)(2000)(x)(0)"}));
    ASSERT_TRUE(first.committed) << first.writeError.toStdString();
    // The unreadable record comes last and is stored at kNow, so that time is reported, not 11:15
    // from the last readable one.
    EXPECT_EQ(storedTimeText(first.lastEvtDT), QStringLiteral("2024-03-20 12:00:00")) << "the last record written";
    EXPECT_EQ(first.badTimeCount, 1);
    EXPECT_EQ(first.firstBadTime, QStringLiteral("bad time"));
    // The expected text is taken from the decoder itself. It must not be empty, or the known code
    // could not be told from FFFF and FFFE, whose text is empty.
    const QString known = eventCodeText(QStringLiteral("P.211"), QStringLiteral("2000"), 1);
    ASSERT_FALSE(known.isEmpty());
    // Both unknown codes store an empty text: the second record updates the
    // first. The record whose time does not read is kept at the time of writing.
    EXPECT_EQ(lines(rows("SELECT EventType, EventDateTime, EventCode, Description FROM MeterEvent ORDER BY Id")),
              lines({QStringLiteral("P.211|2024-03-15 10:15:00|") + known + QStringLiteral("|abc"),
                     QStringLiteral("P.211|2024-03-15 11:15:00||first"),
                     QStringLiteral("P.211|2024-03-20 12:00:00|") + known + QStringLiteral("|")}));

    // Type, time and code match the first stored record, so its description is replaced and no row
    // is added. The count field says 2, yet all three fields after it are joined to the text.
    ASSERT_TRUE(write(QStringLiteral("P.211"), readout({"P.211(0240315101500)(2000)(new)(2)(a)(b)(c)"})).committed);
    // The order by Id shows that the row was updated in place: deleted and inserted again under a
    // higher Id, it would come after the record kept at kNow.
    EXPECT_EQ(rows("SELECT Description FROM MeterEvent WHERE EventCode <> '' ORDER BY Id"),
              (QStringList{QStringLiteral("new a b c"), QString()}));
}

TEST_F(EventWriterTest, EmptyCodeOfAGridEventDecodesAsZero)
{
    ASSERT_TRUE(write(QStringLiteral("P.200"), readout({"P.200(0240315101500)()(ab)(0)"})).committed);
    EXPECT_EQ(rows("SELECT EventCode FROM MeterEvent"),
              QStringList{eventCodeText(QStringLiteral("P.200"), QStringLiteral("0"), 1)});
}

// A record the database refuses, or a line that is no record, leaves the
// log unstored: a log stored in part is no reading.
TEST_F(EventWriterTest, ARecordThatIsNotStoredLeavesTheLogUnstored)
{
    // The dates differ, so neither record counts as a repetition of the other and two rows are
    // due.
    const QStringList records{QStringLiteral("P.210(0240315101500)(2000)(ab)(0)"),
                              QStringLiteral("P.210(0240316101500)(2000)(ab)(0)")};
    const int known = m_meter;
    m_meter = 4242; // no such meter: the database refuses every record
    EventResult result = write(QStringLiteral("P.210"), records);
    EXPECT_FALSE(result.committed);
    // None of the two records was stored, and the message quotes the first one that failed. With
    // nothing stored there is no last event time either.
    EXPECT_EQ(result.refused, QStringLiteral("okumanın 2 olay kaydından 0 tanesi kaydedilebildi (ilk kaydedilemeyen: "
                                             "\"%1\")")
                                  .arg(records.first()));
    EXPECT_FALSE(result.lastEvtDT.isValid());

    m_meter = known;
    // Here the two good records come before the bad line, so the writer has already accepted them
    // when it meets the failure.
    result = write(QStringLiteral("P.210"), QStringList(records) << QStringLiteral("garbage line"));
    EXPECT_FALSE(result.committed);
    EXPECT_EQ(result.refused, QStringLiteral("okumanın 3 olay kaydından 2 tanesi kaydedilebildi (ilk kaydedilemeyen: "
                                             "\"garbage line\")"));
    // The message counts 2 of 3 as storable, but the table is empty: the accepted records are
    // taken back together with the rest.
    EXPECT_TRUE(rows("SELECT * FROM MeterEvent").isEmpty());
}

} // namespace

namespace {

// The same lock as in the profile test, now against the event writer. Equal pauses show that both
// writers keep the same schedule of three attempts.
TEST_F(EventWriterTest, GivesUpAfterThreeAttemptsOnALockedDatabase)
{
    Database competitor = open();
    competitor.exec("PRAGMA busy_timeout = 10");
    Transaction lock(competitor);
    competitor.exec("DELETE FROM MeterEvent");
    ConnectionParams params = this->params();
    params.busyTimeout = std::chrono::milliseconds(10);
    Database db = Database::open(params);
    const EventResult result =
        writeEvents(db, {m_meter, QStringLiteral("P.211"), readout({"P.211(0240315101500)(2000)(x)(0)"}), 1, kNow},
                    m_settings);
    EXPECT_FALSE(result.committed);
    EXPECT_TRUE(result.writeError.startsWith(QLatin1String("MeterEvent deneme 3/3: "))) << result.writeError.toStdString();
    EXPECT_EQ(m_pauses, (std::vector<long long>{250, 500}));
}

} // namespace

namespace {

// The computer's clock moves to or from summer time while the meter's
// profile does not: the periods keep their steps, in a zone that keeps
// summer time and in one that does not.
class SummerTimeTest : public InLocalZone<ProfileWriterTest>
{
};

// In a zone whose clock goes from 02:00 to 03:00 that night, 02:30 does not exist locally. Both
// writers must still store it as the meter sent it, and not move it by an hour.
TEST_P(SummerTimeTest, EventsAndReadingsInTheSkippedHourKeepTheirTimes)
{
    Database db = open();
    const EventResult events =
        writeEvents(db, {m_meter, QStringLiteral("P.211"), readout({"P.211(0240331023000)(2000)(x)(0)"}), 1, kNow},
                    m_settings);
    ASSERT_TRUE(events.committed);
    EXPECT_EQ(rows("SELECT EventDateTime FROM MeterEvent"), QStringList{QStringLiteral("2024-03-31 02:30:00")});
    EXPECT_EQ(storedTimeText(events.lastEvtDT), QStringLiteral("2024-03-31 02:30:00"));

    IndexTableJob job;
    job.meterId = m_meter;
    // Date and time arrive as two records, 0.9.2 and 0.9.1, and are joined into the one
    // MeterDateTime of the reading.
    job.records = splitIndexRecords(readout({"0.9.2(240331)", "0.9.1(023000)", "1.8.0(1*kWh)"}));
    ASSERT_TRUE(writeIndexTable(db, job).writeSucceeded);
    EXPECT_EQ(rows("SELECT DISTINCT MeterDateTime FROM MeterTable"), QStringList{QStringLiteral("2024-03-31 02:30:00")});
}

TEST_P(SummerTimeTest, PeriodsKeepTheirStepsAcrossTheChange)
{
    const ProfileResult result = write(QStringLiteral("P.01"),
                                       readout({"P.01(0240331013000)(00)(15)(1)(1.5.0)(kW)", "(1)", "(2)", "(3)", "(4)"}), 1);
    ASSERT_TRUE(result.committed) << result.writeError.toStdString();
    // Four periods from 01:30 end at 02:15. Steps taken in the computer's own time could jump from
    // 01:45 to 03:00 and leave an hour that looks like a gap.
    EXPECT_EQ(lines(rows("SELECT MeterDateTime FROM MeterData ORDER BY MeterDateTime")),
              lines({QStringLiteral("2024-03-31 01:30:00"), QStringLiteral("2024-03-31 01:45:00"),
                     QStringLiteral("2024-03-31 02:00:00"), QStringLiteral("2024-03-31 02:15:00")}));
    // The time must be valid although the local zone may have no 02:15 on this day; a caller can
    // then still format it.
    EXPECT_TRUE(result.lastYpsaat.isValid());
    EXPECT_EQ(storedTimeText(result.lastYpsaat), QStringLiteral("2024-03-31 02:15:00"));
}

TEST_P(SummerTimeTest, AutumnPeriodsAndTheGapAcrossItKeepTheirSteps)
{
    const ProfileResult result =
        write(QStringLiteral("P.01"),
              readout({"P.01(0241027013000)(00)(15)(1)(1.5.0)(kW)", "(1)", "(2)", "(3)",
                       "P.01(0241027024500)(00)(15)(1)", "(4)", "(5)"}),
              1);
    ASSERT_TRUE(result.committed) << result.writeError.toStdString();
    // The first block ends at 02:00, so 02:15 and 02:30 are missing before 02:45. A difference
    // taken in local time could include the repeated hour and give a different count.
    EXPECT_EQ(result.gapCount, 2);
    EXPECT_EQ(lines(rows("SELECT MeterDateTime, c1 FROM MeterData ORDER BY MeterDateTime")),
              lines({QStringLiteral("2024-10-27 01:30:00|1.0"), QStringLiteral("2024-10-27 01:45:00|2.0"),
                     QStringLiteral("2024-10-27 02:00:00|3.0"), QStringLiteral("2024-10-27 02:15:00|0.0"),
                     QStringLiteral("2024-10-27 02:30:00|0.0"), QStringLiteral("2024-10-27 02:45:00|4.0"),
                     QStringLiteral("2024-10-27 03:00:00|5.0")}));
}

// Without this list the TEST_P bodies would have no zone to run in. GoogleTest allows only
// letters, digits and underscores in the generated names, hence the conversion by zoneTestName.
INSTANTIATE_TEST_SUITE_P(Zones, SummerTimeTest, ::testing::ValuesIn(kSummerTimeZones),
                         [](const auto &param) { return zoneTestName(param.param); });

} // namespace

namespace {

TEST_F(ProfileWriterTest, HourlyPeriodsStepByTheHour)
{
    Database db = open();
    // Built by hand because the helper always asks for 15 minutes. With 60, the periods after
    // 10:00 are 11:00 and 12:00, so a header at 13:00 leaves one hole.
    ProfileJob job{m_meter, QStringLiteral("P.02"),
                   readout({"P.02(0240315100000)(00)(60)(1)(1.5.0)(kW)", "(1)", "(2)", "P.02(0240315130000)(00)(60)(1)",
                            "(3)"}),
                   60, 1, QString(), 0};
    const ProfileResult result = writeProfile(db, job, m_settings, kNow);
    ASSERT_TRUE(result.committed);
    EXPECT_EQ(result.gapCount, 1);
    EXPECT_EQ(lines(rows("SELECT MeterDateTime, c1 FROM MeterDataExt ORDER BY MeterDateTime")),
              lines({QStringLiteral("2024-03-15 10:00:00|1.0"), QStringLiteral("2024-03-15 11:00:00|2.0"),
                     QStringLiteral("2024-03-15 12:00:00|0.0"), QStringLiteral("2024-03-15 13:00:00|3.0")}));
}

// A garbled digit in a block header date: 2024 read as 2014 and back, or a
// header in 2049 after one in 1950. No zero rows beyond the bound, one line
// naming both dates; the small gap of the same readout is still filled.
TEST_F(ProfileWriterTest, GarbledHeaderDatesFillNothingBeyondTheBound)
{
    const ProfileResult result =
        write(QStringLiteral("P.01"),
              readout({"P.01(0240315000000)(00)(15)(1)(1.5.0)(kW)", "(1)", "P.01(0240315004500)(00)(15)(1)", "(2)",
                       "P.01(0140315010000)(00)(15)(1)", "(3)", "P.01(0240315011500)(00)(15)(1)", "(4)"}),
              1);
    ASSERT_TRUE(result.committed) << result.writeError.toStdString();
    // The two filled periods are 00:15 and 00:30, before the header at 00:45. The step back to
    // 2014 fills nothing, and the jump from there to 2024 is beyond the limit.
    EXPECT_EQ(result.gapCount, 2);
    EXPECT_EQ(lines(rows("SELECT MeterDateTime, c1 FROM MeterData ORDER BY MeterDateTime")),
              lines({QStringLiteral("2014-03-15 01:00:00|3.0"), QStringLiteral("2024-03-15 00:00:00|1.0"),
                     QStringLiteral("2024-03-15 00:15:00|0.0"), QStringLiteral("2024-03-15 00:30:00|0.0"),
                     QStringLiteral("2024-03-15 00:45:00|2.0"), QStringLiteral("2024-03-15 01:15:00|4.0")}));
    // Only the jump forward is reported; going back in time gives no line of its own.
    EXPECT_EQ(result.gapLog,
              QStringList{QStringLiteral("HATA [PROFIL-DB boşluk]: sayaç %1: son periyot 2014-03-15 01:00:00 ile "
                                         "sonraki blok başı 2024-03-15 01:15:00 arası doldurulmadı; boşluk makul "
                                         "aralıktan uzun, bloklar okunduğu gibi kaydedildi.")
                              .arg(m_meter)});

    // Two-digit years turn over between 49 and 50: 50 is read as 1950 and 49 as 2049. The blocks
    // are thus 99 years apart, although the digits seem to go back by one.
    const ProfileResult century = write(QStringLiteral("P.02"),
                                        readout({"P.02(0500101000000)(00)(15)(1)", "(1)",
                                                 "P.02(0490101000000)(00)(15)(1)", "(2)"}),
                                        1);
    ASSERT_TRUE(century.committed);
    EXPECT_EQ(century.gapCount, 0);
    EXPECT_EQ(rows("SELECT count(*) FROM MeterDataExt"), QStringList{QStringLiteral("2")});
    // Stops the test here if the list is empty, since first() below needs an element.
    ASSERT_EQ(century.gapLog.size(), 1);
    EXPECT_TRUE(century.gapLog.first().contains(QStringLiteral("1950-01-01 00:00:00")));
    EXPECT_TRUE(century.gapLog.first().contains(QStringLiteral("2049-01-01 00:00:00")));
}

TEST(GapFillLimit, IsTheSpanTheJobAskedForElseFortyFiveDays)
{
    const QDateTime now(QDate(2024, 3, 20), QTime(12, 0));
    // The range is written as year, month, day, hour and minute with two digits each. One day from
    // start to end gives 86400 seconds.
    EXPECT_EQ(gapFillLimitSecs(QStringLiteral("(2403150000;2403160000)"), now), 86400);
    // An open end counts up to now: from midnight on the 19th to noon on the 20th is 36 hours.
    EXPECT_EQ(gapFillLimitSecs(QStringLiteral("(2403190000;)"), now), 36 * 3600);
    // A missing start, an end before the start, a start with too few digits and a month 13 all
    // fall back to 45 days.
    for (const char *unknown : {"", "()", "(;)", "(2403160000;2403150000)", "(24031500;)", "(2413150000;)", "x"})
        EXPECT_EQ(gapFillLimitSecs(QString::fromLatin1(unknown), now), 45LL * 86400) << unknown;
    // 45 days of periods fit; one period more does not.
    const QDateTime last(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    // The distance to the next block holds one step more than the missing periods: 45 days plus
    // 900 seconds leaves 4320 periods out, 45 times 96, while 1800 seconds leaves 4321.
    EXPECT_TRUE(gapWithinLimit(last, last.addDays(45).addSecs(900), 900, kDefaultGapLimitSecs));
    EXPECT_FALSE(gapWithinLimit(last, last.addDays(45).addSecs(1800), 900, kDefaultGapLimitSecs));
}

} // namespace

namespace {

// The hour a meter repeats at the end of summer time, sent as a block of its
// own: every period is kept once, with this computer in a zone that repeats
// that hour and in one without summer time.
class RepeatedHourWriterTest : public InLocalZone<ProfileWriterTest>
{
};

TEST_P(RepeatedHourWriterTest, EveryPeriodIsStoredOnceInOrder)
{
    QStringList expected;
    for (const repeated_hour::Period &period : repeated_hour::storedOrder())
        expected << repeated_hour::storedTime(period) + QStringLiteral("|%1.0").arg(period.value);
    // The quarter hours from 00:00 to 04:45 are 20, and the repeated hour adds 4.
    ASSERT_EQ(expected.size(), 24);

    // A second reading of the same hours replaces the rows, never adds any.
    for (int reading = 1; reading <= 2; ++reading) {
        const ProfileResult result = write(QStringLiteral("P.01"), repeated_hour::readout());
        ASSERT_TRUE(result.committed) << result.writeError.toStdString();
        EXPECT_EQ(result.periodCount, 24);
        EXPECT_EQ(result.gapCount, 0) << "the repeated hour is no gap";
        EXPECT_EQ(storedTimeText(result.lastYpsaat), QStringLiteral("2026-10-25 04:45:00"));
        // Both copies of the hour need times of their own. Under one time the later copy would
        // replace the earlier and 20 rows would be left.
        EXPECT_EQ(lines(rows("SELECT MeterDateTime, c1 FROM MeterData ORDER BY MeterDateTime")), lines(expected))
            << "reading " << reading;
    }
}

TEST_P(RepeatedHourWriterTest, HeadersWithoutTheSeasonDigitStayAsBefore)
{
    // Without the meter's season digit nothing tells the copies apart: the
    // later copy of the hour replaces the earlier, as it always did.
    const ProfileResult result =
        write(QStringLiteral("P.01"),
              readout({"P.01(261025013000)(00)(15)(1)(1.5.0)(kW)", "(1)", "(2)", "(3)", "(4)",
                       "P.01(261025020000)(00)(15)(1)", "(5)", "(6)"}),
              1);
    ASSERT_TRUE(result.committed);
    // The first block gives 3 and 4 to 02:00 and 02:15, and the second block starts again at 02:00
    // and puts 5 and 6 there, so six periods end as four rows.
    EXPECT_EQ(lines(rows("SELECT MeterDateTime, c1 FROM MeterData ORDER BY MeterDateTime")),
              lines({QStringLiteral("2026-10-25 01:30:00|1.0"), QStringLiteral("2026-10-25 01:45:00|2.0"),
                     QStringLiteral("2026-10-25 02:00:00|5.0"), QStringLiteral("2026-10-25 02:15:00|6.0")}));
}

INSTANTIATE_TEST_SUITE_P(Zones, RepeatedHourWriterTest, ::testing::ValuesIn(repeated_hour::kZones),
                         [](const auto &param) { return zoneTestName(param.param); });

} // namespace
