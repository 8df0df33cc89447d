/*
 * Hands whole readouts to ParseReadout and checks what comes out at the end: cells of the saved
 * sheet, database rows, log lines and folders on disk. The parser passes its work to a file thread
 * and a writer thread, so a test calls settle() before it looks at any result. A context describes
 * the meter, the command and what is to be saved, and parseAndRead() combines parsing, waiting and
 * reading the stamped sheet. Expected event texts come from the decoders, which leaves placement
 * and joining as the thing under test. The header cases run without a parser, and the zone suites
 * repeat the sheet checks in several local zones.
 */
#include "readings/profile_cleaning.h"
#include "readings/profile_header.h"
#include "util/lang_res.h"
#include "util/meter_decoders.h"

#include "local_zone.h"
#include "qt_printers.h"
#include "repeated_hour_readout.h"
#include "readdone_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QSemaphore>
#include <QFile>
#include <QFileInfo>

#include <optional>

using namespace readdone_test;

namespace {

// The fields are the start time, here without a season digit, the status, the period in minutes,
// the channel count, and then a code and a unit for each channel.
const QString kHeader15 = QStringLiteral("P.01(240315000000)(00)(15)(2)(1.5.0)(kW)(2.5.0)(kW)");

// The meter is added to the database as well as named in the context, because the writers store
// their rows under its id.
class ProfileReadoutTest : public ReaddoneFixture
{
protected:
    void SetUp() override
    {
        ReaddoneFixture::SetUp();
        meterId = addMeter(QStringLiteral("12345678"));
    }

    // Both save flags are on and no date range is set, so gaps are bounded by the 45 day default.
    // Each call returns a new object that a test may change before parsing.
    TSayacKontekst context(const QString &grup, const QString &komut) const
    {
        TSayacKontekst ctx;
        ctx.SayId = meterId;
        ctx.SaySer = QStringLiteral("12345678");
        ctx.SayDes = QStringLiteral("Trafo1");
        ctx.Grup = grup;
        ctx.Komut = komut;
        ctx.ExcelKaydet = true;
        ctx.VTKaydet = true;
        return ctx;
    }

    // The folder name is made of the serial number and the description given in context(); change
    // them together.
    QString kindFolder(const QString &kind) const
    {
        return productPath() + QStringLiteral("/VLOKData/12345678_Trafo1/") + kind;
    }

    // Gives the cells of the stamped sheet. If the file is missing, the test is marked as failed
    // and an empty map comes back, so the caller's lookups fail as well instead of stopping the
    // run. An ASSERT could not be used here, because it needs a function that returns nothing.
    QMap<QString, QString> parseAndRead(const QString &grup, const QString &komut, const QStringList &lines)
    {
        parser.ParseReadout(programmingReadout(lines), context(grup, komut));
        // The sheet is written on another thread; before this returns the file may not exist yet.
        settle();
        // Load profiles such as P.01 and P.02 have a folder apart from the event logs such as
        // P.200.
        const QString kind = isLoadProfileKomut(komut) ? QStringLiteral("3-PROFIL") : QStringLiteral("4-LOG");
        // replace() changes the string it is called on, so the constant argument is copied first.
        // P.01 becomes P_01 in the file name.
        QString k = komut;
        const QString file = kindFolder(kind) + u'/' + fixedStamp() + QStringLiteral("_12345678_")
                             + k.replace(u'.', u'_') + QStringLiteral(".xls");
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString() << " " << host.log.join(u'\n').toStdString();
        return QFileInfo::exists(file) ? readXlsCells(file) : QMap<QString, QString>();
    }

    int meterId = 0;
};

TEST_F(ProfileReadoutTest, CleaningLeavesTheBlockLinesOnly)
{
    const QStringList lines = cleanProfileReadout(programmingReadout({kHeader15, QStringLiteral("(1.5)(0.5)")}));
    // Guards the two at() calls. Lines after the first two are not looked at.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.at(0), kHeader15);
    EXPECT_EQ(lines.at(1), QStringLiteral("(1.5)(0.5)"));
}

TEST_F(ProfileReadoutTest, OneHeaderGivesChannelColumnsTimesAndStatus)
{
    const auto cells = parseAndRead(QStringLiteral("PROFIL"), QStringLiteral("P.01"),
                                    {kHeader15, QStringLiteral("(1.5)(0.25)"), QStringLiteral("(2)(0.5)"),
                                     QStringLiteral("(3.75)(x)")});
    // Row 0 holds the headings and column 0 the times, so channel 1 stands in column 1 and the
    // status in the column after the last channel, here 3.
    EXPECT_EQ(cellAt(cells, 0, 1), u8(QStringLiteral("text:1.5.0 kW/")));
    EXPECT_EQ(cellAt(cells, 0, 2), u8(QStringLiteral("text:2.5.0 kW/")));
    EXPECT_EQ(cellAt(cells, 0, 3), u8(QStringLiteral("text:Durum")));
    EXPECT_EQ(cellAt(cells, 1, 0), u8(QStringLiteral("text:15.03.2024"))) << "midnight shows the date alone";
    EXPECT_EQ(cellAt(cells, 2, 0), u8(QStringLiteral("text:15.03.2024 00:15:00")));
    // The header gives only the start. Each further line adds 15 minutes, so the third is at
    // 00:30.
    EXPECT_EQ(cellAt(cells, 3, 0), u8(QStringLiteral("text:15.03.2024 00:30:00")));
    EXPECT_EQ(cellAt(cells, 1, 1), u8(QStringLiteral("number:1.5")));
    EXPECT_EQ(cellAt(cells, 3, 2), u8(QStringLiteral("number:0.0"))) << "an unreadable value is 0";
    // The text is compared only if the decoder has one for status 0.
    const QString status = DecodeProfileStatus(0, 0);
    if (!status.isEmpty()) {
        EXPECT_EQ(cellAt(cells, 1, 3), u8(QStringLiteral("text:") + status));
    }

    // The x in the third line is stored as 0.0 here too, so sheet and database agree on an
    // unreadable value.
    EXPECT_EQ(rows("SELECT MeterDateTime, c1, c2 FROM MeterData ORDER BY MeterDateTime"),
              (QStringList{QStringLiteral("2024-03-15 00:00:00|1.5|0.25"), QStringLiteral("2024-03-15 00:15:00|2.0|0.5"),
                           QStringLiteral("2024-03-15 00:30:00|3.75|0.0")}))
        << "the writer received the cleaned lines";
    // Besides the stamped sheet, a list file whose name has no stamp is saved in the same folder.
    EXPECT_TRUE(QFileInfo::exists(kindFolder(QStringLiteral("3-PROFIL")) + QStringLiteral("/1-Lst_12345678_P_01.xls")));
}

TEST_F(ProfileReadoutTest, TwoHeadersSetTheirOwnTimesAndShareRowsWithTheirFirstPeriods)
{
    const auto cells = parseAndRead(
        QStringLiteral("PROFIL"), QStringLiteral("P.01"),
        {kHeader15, QStringLiteral("(1)(1)"), QStringLiteral("(2)(2)"),
         QStringLiteral("P.01(240315120000)(08)(15)(2)(1.5.0)(kW)(2.5.0)(kW)"), QStringLiteral("(3)(3)"),
         QStringLiteral("(4)(4)")});
    EXPECT_EQ(cellAt(cells, 2, 0), u8(QStringLiteral("text:15.03.2024 00:15:00")));
    // Row 3 belongs to the first period of the second block: a header takes no row of its own, and
    // the sheet shows none of the periods between 00:15 and 12:00.
    EXPECT_EQ(cellAt(cells, 3, 0), u8(QStringLiteral("text:15.03.2024 12:00:00")));
    EXPECT_EQ(cellAt(cells, 4, 0), u8(QStringLiteral("text:15.03.2024 12:15:00")));
    EXPECT_EQ(cellAt(cells, 4, 1), u8(QStringLiteral("number:4.0")));
    // Status 08 stands in the row of the first period under the header that carried it.
    EXPECT_EQ(cellAt(cells, 3, 3), u8(QStringLiteral("text:") + DecodeProfileStatus(8, 0)));
    // Four periods fill rows 1 to 4, and nothing may follow them.
    EXPECT_FALSE(cells.contains(cellKey(5, 0)));
}

TEST_F(ProfileReadoutTest, DailyProfileOfP02StepsByItsPeriod)
{
    const auto cells =
        parseAndRead(QStringLiteral("PROFIL"), QStringLiteral("P.02"),
                     {QStringLiteral("P.02(240315000000)(00)(1440)(1)(1.8.0)(kWh)"), QStringLiteral("(100.5)"),
                      QStringLiteral("(101.5)")});
    EXPECT_EQ(cellAt(cells, 0, 1), u8(QStringLiteral("text:1.8.0 kWh/")));
    EXPECT_EQ(cellAt(cells, 1, 0), u8(QStringLiteral("text:15.03.2024")));
    // A period of 1440 minutes is one day, so the second line falls on the 16th, again at midnight
    // and therefore without a time.
    EXPECT_EQ(cellAt(cells, 2, 0), u8(QStringLiteral("text:16.03.2024")));
    EXPECT_EQ(cellAt(cells, 2, 1), u8(QStringLiteral("number:101.5")));
    EXPECT_EQ(rows("SELECT count(*) FROM MeterDataExt"), QStringList{QStringLiteral("2")});
}

// The readout is looked at off the window thread: while the file thread and
// the writer thread are both held, handing in a readout whose cleaned first
// line is the meter's "ERROR" reply tells nothing yet; the line comes once
// they go on.
TEST_F(ProfileReadoutTest, TheReadoutIsCleanedOffTheWindowThread)
{
    // Both semaphores start at zero, so each held task blocks in acquire() until the test releases
    // it. The tasks refer to these local objects and must be finished before the test returns.
    QSemaphore fileGate;
    QSemaphore writerGate;
    // Submitted before the readout, so that the file thread is already taken when the parser hands
    // over its work.
    writers.submitFileWork(QStringLiteral("held"), [&fileGate]() -> WriterChain::Completion {
        fileGate.acquire();
        return {};
    });
    writers.RunInWriteTransactionAsync(
        QStringLiteral("held"), [&writerGate](Database &) { writerGate.acquire(); }, [](const QString &) {});

    parser.ParseReadout(programmingReadout({QStringLiteral("P.01(ERROR)")}),
                        context(QStringLiteral("PROFIL"), QStringLiteral("P.01")));
    // Runs whatever is already waiting for the window thread. A line logged too early would appear
    // now.
    QCoreApplication::processEvents();
    // A failed EXPECT lets the test go on to the releases. An ASSERT would return with both
    // threads still waiting on semaphores that are being destroyed.
    EXPECT_TRUE(host.log.isEmpty()) << host.log.join(u'\n').toStdString();

    // Both gates open before settle(), which would otherwise wait for work that cannot end.
    fileGate.release();
    writerGate.release();
    settle();
    EXPECT_EQ(host.log, QStringList{QStringLiteral(
                            "HATA [PROFIL]: Sayaç, istenen tarih aralığı için geçerli profil verisi döndürmedi.")});
    EXPECT_EQ(rows("SELECT count(*) FROM MeterData"), QStringList{QStringLiteral("0")});
}

// A readout with no line left after cleaning is logged under its own group,
// not the kind folder's name, and stores nothing.
TEST_F(ProfileReadoutTest, AReadoutWithoutLinesIsLoggedUnderItsGroup)
{
    // Only the start and end characters and a line break, so cleaning finds nothing to keep.
    parser.ParseReadout(QStringLiteral("\x02\r\n\x03"), context(QStringLiteral("PROFIL"), QStringLiteral("P.01")));
    settle();
    EXPECT_EQ(host.log, QStringList{QStringLiteral("HATA [Veri parse PROFIL/P.01]: ReadoutError: okumada veri satırı yok")});
    EXPECT_EQ(rows("SELECT count(*) FROM MeterData"), QStringList{QStringLiteral("0")});
    // The kind folder is made only for a readout that has lines to work on.
    EXPECT_FALSE(QDir(kindFolder(QStringLiteral("3-PROFIL"))).exists());
}

TEST_F(ProfileReadoutTest, ErrorReplyLogsOnceAndProducesNothing)
{
    parser.ParseReadout(programmingReadout({QStringLiteral("P.01(ERROR)")}),
                         context(QStringLiteral("PROFIL"), QStringLiteral("P.01")));
    settle();
    // The whole log is compared, so a second message from the sheet or the writer would fail the
    // test.
    EXPECT_EQ(host.log, QStringList{QStringLiteral(
                            "HATA [PROFIL]: Sayaç, istenen tarih aralığı için geçerli profil verisi döndürmedi.")});
    settle();
    EXPECT_EQ(rows("SELECT count(*) FROM MeterData"), QStringList{QStringLiteral("0")});
    EXPECT_FALSE(QDir(kindFolder(QStringLiteral("3-PROFIL"))).exists());
}

// One row of the table below: a header line and the two numbers expected from it.
struct HeaderCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    const char *line;
    int periodMin;
    int kanalCount;
};

class ProfileHeaderTest : public testing::TestWithParam<HeaderCase>
{
};

TEST_P(ProfileHeaderTest, ReadsPeriodAndChannelCount)
{
    const ProfileHeader header = readProfileHeader(QString::fromLatin1(GetParam().line));
    EXPECT_EQ(header.periodMin, GetParam().periodMin);
    EXPECT_EQ(header.kanalCount, GetParam().kanalCount);
}

// A channel count that reads as a number is used as it stands, except that 0 gives 1. If letters
// follow the digits, the value itself is lost: 4x, -3x and 03x give 1, while 0x and -0x give 0. An
// empty field or one without digits gives 0 too. The period is read on its own: abc gives 0 and
// leaves the 3 channels behind it untouched.
INSTANTIATE_TEST_SUITE_P(
    Headers, ProfileHeaderTest,
    testing::Values(HeaderCase{"TwoChannels", "P.01(x)(00)(15)(2)", 15, 2},
                    HeaderCase{"EmptyChannelField", "P.01(x)(00)(15)()", 15, 0},
                    HeaderCase{"ZeroChannelsGiveOne", "P.01(x)(00)(15)(0)", 15, 1},
                    HeaderCase{"NumberThenLetter", "P.01(x)(00)(15)(4x)", 15, 1},
                    HeaderCase{"NegativeNumberThenLetter", "P.01(x)(00)(15)(-3x)", 15, 1},
                    HeaderCase{"LeadingZeroThenNumber", "P.01(x)(00)(15)(03x)", 15, 1},
                    HeaderCase{"ZeroThenLetter", "P.01(x)(00)(15)(0x)", 15, 0},
                    HeaderCase{"NegativeZeroThenLetter", "P.01(x)(00)(15)(-0x)", 15, 0},
                    HeaderCase{"SignWithoutNumber", "P.01(x)(00)(15)(-x)", 15, 0},
                    HeaderCase{"Letters", "P.01(x)(00)(15)(abc)", 15, 0},
                    HeaderCase{"PeriodThatDoesNotRead", "P.01(x)(00)(abc)(3)", 0, 3}),
    [](const testing::TestParamInfo<HeaderCase> &param) { return std::string(param.param.name); });

TEST_F(ProfileReadoutTest, GarbledChannelCountKeepsTheSheetToItsColumns)
{
    // A header announcing a hundred million channels: the sheet shows what
    // its columns hold (the status in the last one), the writer its own limit.
    const auto cells =
        parseAndRead(QStringLiteral("PROFIL"), QStringLiteral("P.01"),
                     {QStringLiteral("P.01(240315000000)(00)(15)(99999999)(1.5.0)(kW)"), QStringLiteral("(1.5)(2.5)")});
    EXPECT_EQ(cellAt(cells, 0, 1), u8(QStringLiteral("text:1.5.0 kW/")));
    // Columns run from 0 to 255, and the status keeps the last one, which leaves 254 for channels
    // whatever the header announces.
    EXPECT_EQ(cellAt(cells, 0, 255), u8(QStringLiteral("text:Durum")));
    // The second value is shown although the header names only one channel.
    EXPECT_EQ(cellAt(cells, 1, 2), u8(QStringLiteral("number:2.5")));
    // The writer stops at its 16 value columns; those without a sent value hold 0.0.
    EXPECT_EQ(rows("SELECT c1, c2, c16 FROM MeterData"), QStringList{QStringLiteral("1.5|2.5|0.0")});
}

TEST_F(ProfileReadoutTest, GridEventsWithAndWithoutEndTime)
{
    const auto cells = parseAndRead(
        QStringLiteral("LOG"), QStringLiteral("P.200"),
        {QStringLiteral("P.200(240315101500)(0001)(00)(1)"),
         QStringLiteral("P.200(240316080000)(0002)(00)(2)(0.9.2)(x)(0.9.1)(x)(240316)(083000)"),
         QStringLiteral("P.200(240317080000)(0002)(00)(zz)")});
    EXPECT_EQ(cellAt(cells, 0, 1), u8(QStringLiteral("text:Durum")));
    EXPECT_EQ(cellAt(cells, 1, 0), u8(QStringLiteral("text:15.03.2024 10:15:00")));
    EXPECT_EQ(cellAt(cells, 1, 1), u8(QStringLiteral("text:") + DecodeGridEvent(1, 0)));
    // The third record field, the count, says 2: two pairs of code and unit follow, then the two
    // values. 240316 and 083000 become the end time and join the event text with no space between.
    EXPECT_EQ(cellAt(cells, 2, 1),
              u8(QStringLiteral("text:") + DecodeGridEvent(2, 0) + QStringLiteral("16.03.24 08:30:00")))
        << "the end time is glued to the event text in the parser's form";
    // The bad record does not end the log. Its count field is quoted in an error line while the
    // two records before it keep their rows.
    EXPECT_FALSE(cells.contains(cellKey(3, 0))) << "a record whose count is no number keeps its row empty";
    EXPECT_TRUE(host.log.contains(QStringLiteral("HATA [P.200]: olay alan sayısı sayı değil: \"zz\"")));
    // The event writer receives every record (what it keeps of the bad one is its own affair).
    EXPECT_EQ(rows("SELECT EventDateTime FROM MeterEvent WHERE EventType = 'P.200' AND EventDateTime "
                   "IN ('2024-03-15 10:15:00', '2024-03-16 08:00:00') ORDER BY EventDateTime"),
              (QStringList{QStringLiteral("2024-03-15 10:15:00"), QStringLiteral("2024-03-16 08:00:00")}));
}

TEST_F(ProfileReadoutTest, VoltageEventsShowTheRawFieldsWhenTheyCarryValues)
{
    const auto cells = parseAndRead(
        QStringLiteral("LOG"), QStringLiteral("P.211"),
        {QStringLiteral("P.211(240315101500)(03)(123)(0)"),
         QStringLiteral("P.211(240315111500)(03)(12)(1)(a)(b)(0001)(d)(e)(f)")});
    // With a count of 0 the third field is added to the event text after a hyphen, here as -123.
    EXPECT_EQ(cellAt(cells, 1, 1), u8(QStringLiteral("text:") + DecodeVoltageEvent(3, 0) + QStringLiteral("-123")));
    // With fields after the count, the row shows those fields joined by spaces. The text for the
    // quality follows, decoded from 0001 as 1.
    EXPECT_EQ(cellAt(cells, 2, 1),
              u8(QStringLiteral("text:a b 0001 d e f ") + DecodeVoltageQuality(1, 0)));
}

TEST_F(ProfileReadoutTest, AnEventWhoseTimeDoesNotReadIsKeptAtTheTimeOfReading)
{
    const auto cells = parseAndRead(QStringLiteral("LOG"), QStringLiteral("P.210"),
                                    {QStringLiteral("P.210(99999)(0001)(00)(1)"),
                                     QStringLiteral("P.210(240315111500)(0001)(00)(1)")});
    // 99999 is too short for a date and time. The record keeps its place in row 1 and takes the
    // fixture's fixed time of reading.
    EXPECT_EQ(cellAt(cells, 1, 0), u8(QStringLiteral("text:20.03.2024 10:11:12")));
    EXPECT_EQ(cellAt(cells, 1, 1), u8(QStringLiteral("text:") + DecodeTamperEvent(1, 0)));
    EXPECT_EQ(cellAt(cells, 2, 0), u8(QStringLiteral("text:15.03.2024 11:15:00")));
    EXPECT_EQ(cellAt(cells, 2, 1), u8(QStringLiteral("text:") + DecodeTamperEvent(1, 0)));
    // The sheet and the event writer each report the same bad time under a label of their own, so
    // one line of each kind is expected.
    EXPECT_EQ(host.log.filter(QStringLiteral("HATA [P.210 tarih]")).size(), 1);
    EXPECT_EQ(host.log.filter(QStringLiteral("HATA [OLAY-DB tarih]: 1 kayıt")).size(), 1)
        << host.log.join(u'\n').toStdString();
    // Ordered by time, the record kept at the time of reading comes last, although the meter sent
    // it first.
    EXPECT_EQ(rows("SELECT EventDateTime FROM MeterEvent ORDER BY EventDateTime"),
              (QStringList{QStringLiteral("2024-03-15 11:15:00"), QStringLiteral("2024-03-20 10:11:12")}));
}

TEST_F(ProfileReadoutTest, AHeaderWhoseTimeDoesNotReadIsNamedInTheInterfaceLanguage)
{
    // The language is set for the whole process and not for this fixture, so it has to go back to
    // 0 before the test ends or later tests would get other texts.
    SetLangResDil(1);
    parseAndRead(QStringLiteral("PROFIL"), QStringLiteral("P.01"),
                 {kHeader15, QStringLiteral("(1.0)(2.0)"), QStringLiteral("P.01(2403xx000000)(00)(15)(2)(1.5.0)(kW)(2.5.0)(kW)")});
    SetLangResDil(0);
    // The unreadable text is quoted exactly as the meter sent it, so that it can be found in the
    // readout.
    EXPECT_EQ(host.log.filter(QStringLiteral("HATA [PROFIL tarih]")),
              QStringList{QStringLiteral("HATA [PROFIL tarih]: \"2403xx000000\" değiştirilemedi is not a valid date and time")})
        << host.log.join(u'\n').toStdString();
}

TEST_F(ProfileReadoutTest, EventLogReachesTheWriterWithoutDatabaseFlagOrSheet)
{
    TSayacKontekst ctx = context(QStringLiteral("LOG"), QStringLiteral("P.200"));
    // With this flag off an event log is still written to the database, so the flag must not be
    // taken as a switch for events.
    ctx.VTKaydet = false;
    ctx.ExcelKaydet = false;
    parser.ParseReadout(programmingReadout({QStringLiteral("P.200(240315101500)(0001)(00)(1)")}), ctx);
    settle();
    EXPECT_EQ(rows("SELECT count(*) FROM MeterEvent"), QStringList{QStringLiteral("1")});
    EXPECT_TRUE(QDir(kindFolder(QStringLiteral("4-LOG"))).exists()) << "the kind folder is made whatever the flags";
    EXPECT_TRUE(QDir(kindFolder(QStringLiteral("4-LOG"))).isEmpty(QDir::Files)) << "but nothing is saved";
}

TEST_F(ProfileReadoutTest, ProfileReachesTheDatabaseWhenNeitherSaveWorks)
{
    // Both names are taken by folders, so no save can succeed.
    const QString folder = kindFolder(QStringLiteral("3-PROFIL"));
    // A folder with the name of the file makes each save fail, on any platform and without a lock
    // or changed rights.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/1-Lst_12345678_P_01.xls")));
    ASSERT_TRUE(QDir().mkpath(folder + u'/' + fixedStamp() + QStringLiteral("_12345678_P_01.xls")));
    TSayacKontekst ctx = context(QStringLiteral("PROFIL"), QStringLiteral("P.01"));
    ctx.ExcelGoster = true;
    parser.ParseReadout(programmingReadout({kHeader15, QStringLiteral("(1)(1)")}), ctx);
    settle();
    // The database gets its row even though both saves failed; storing does not depend on the
    // sheet.
    EXPECT_EQ(rows("SELECT count(*) FROM MeterData"), QStringList{QStringLiteral("1")});
    // Two failed saves still give a single error line under this label.
    EXPECT_EQ(host.log.filter(QStringLiteral("HATA [Veri parse 3-PROFIL/P.01]: SheetError")).size(), 1)
        << host.log.join(u'\n').toStdString();
    // With ExcelGoster set, one item is still handed to the host to open.
    EXPECT_EQ(host.opened.size(), 1);
}

TEST_F(ProfileReadoutTest, LockedListFileIsRetriedUnderTheStampedName)
{
    const QString folder = kindFolder(QStringLiteral("3-PROFIL"));
    // Only the name without a stamp is blocked here, so the second try can succeed.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/1-Lst_12345678_P_01.xls")));
    parser.ParseReadout(programmingReadout({kHeader15, QStringLiteral("(1)(1)")}),
                         context(QStringLiteral("PROFIL"), QStringLiteral("P.01")));
    settle();
    // isFile() is needed because a folder of that name would also count as existing.
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/1-Lst_") + fixedStamp() + QStringLiteral("_12345678_P_01.xls")).isFile());
    EXPECT_TRUE(QFileInfo(folder + u'/' + fixedStamp() + QStringLiteral("_12345678_P_01.xls")).isFile());
    settle();
    // A retry that works is no error, so nothing may be logged about the first try.
    EXPECT_TRUE(errorLines().isEmpty()) << host.log.join(u'\n').toStdString();
}

TEST_F(ProfileReadoutTest, SerialNumberNeverLeavesTheDataFolder)
{
    TSayacKontekst ctx = context(QStringLiteral("PROFIL"), QStringLiteral("P.01"));
    // Used unchanged as parts of a path, these names would lead up out of the meter's folder.
    ctx.SaySer = QStringLiteral("../../x");
    ctx.SayDes = QStringLiteral("..");
    parser.ParseReadout(programmingReadout({kHeader15, QStringLiteral("(1)(1)")}), ctx);
    settle();
    // Hidden entries are listed too, since a name that begins with a dot could otherwise escape
    // notice.
    const QStringList escaped = QDir(docsFolder()).entryList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(escaped, QStringList{QStringLiteral("Vemra-Lok")});
    // Exactly one folder directly under the data folder: the names were turned into a single path
    // part.
    EXPECT_EQ(QDir(productPath() + QStringLiteral("/VLOKData")).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(ProfileReadoutTest, GarbledHeaderYearLeavesTheGapOpenAndSaysSo)
{
    // One day asked for; the second header says 2014 for 2024 and the third
    // is back in 2024: ten years of zero rows are not written.
    TSayacKontekst ctx = context(QStringLiteral("PROFIL"), QStringLiteral("P.01"));
    // The range limits gaps to one day, well below the ten years between the second and the third
    // header.
    ctx.TrhKomut = QStringLiteral("(2403150000;2403160000)");
    parser.ParseReadout(programmingReadout({kHeader15, QStringLiteral("(1)(1)"),
                                            QStringLiteral("P.01(140315010000)(00)(15)(2)(1.5.0)(kW)(2.5.0)(kW)"),
                                            QStringLiteral("(2)(2)"),
                                            QStringLiteral("P.01(240315011500)(00)(15)(2)(1.5.0)(kW)(2.5.0)(kW)"),
                                            QStringLiteral("(3)(3)")}),
                        ctx);
    settle();
    // Each block is stored under the time its header gives, so the garbled one sorts first.
    EXPECT_EQ(rows("SELECT MeterDateTime, c1 FROM MeterData ORDER BY MeterDateTime"),
              (QStringList{QStringLiteral("2014-03-15 01:00:00|2.0"), QStringLiteral("2024-03-15 00:00:00|1.0"),
                           QStringLiteral("2024-03-15 01:15:00|3.0")}));
    // The list must match in full: the step back to 2014 brings no line, only the jump forward
    // does.
    EXPECT_EQ(errorLines(),
              QStringList{QStringLiteral("HATA [PROFIL-DB boşluk]: sayaç %1: son periyot 2014-03-15 01:00:00 ile "
                                         "sonraki blok başı 2024-03-15 01:15:00 arası doldurulmadı; boşluk makul "
                                         "aralıktan uzun, bloklar okunduğu gibi kaydedildi.")
                              .arg(meterId)});
}

TEST_F(ProfileReadoutTest, TheJobsDateRangeBoundsTheGapsItFills)
{
    // One day asked for: the two days between the blocks stay open, where
    // a job without a range (45 days) would fill them.
    TSayacKontekst ctx = context(QStringLiteral("PROFIL"), QStringLiteral("P.01"));
    ctx.TrhKomut = QStringLiteral("(2403150000;2403160000)");
    parser.ParseReadout(programmingReadout({kHeader15, QStringLiteral("(1)(1)"),
                                            QStringLiteral("P.01(240317000000)(00)(15)(2)(1.5.0)(kW)(2.5.0)(kW)"),
                                            QStringLiteral("(2)(2)")}),
                        ctx);
    settle();
    // Only the two periods that were sent are stored, and the open gap is reported once.
    EXPECT_EQ(rows("SELECT count(*) FROM MeterData"), QStringList{QStringLiteral("2")});
    EXPECT_EQ(errorLines().size(), 1) << host.log.join(u'\n').toStdString();

    // Empty brackets hold no range, so the default of 45 days applies and the same gap is now
    // filled.
    ctx.TrhKomut = QStringLiteral("()");
    parser.ParseReadout(programmingReadout({kHeader15, QStringLiteral("(1)(1)"),
                                            QStringLiteral("P.01(240317000000)(00)(15)(2)(1.5.0)(kW)(2.5.0)(kW)"),
                                            QStringLiteral("(2)(2)")}),
                        ctx);
    settle();
    // From midnight on the 15th to midnight on the 17th there are 192 steps and so 193 rows. The
    // two from the first pass are among them, because their times are the same.
    EXPECT_EQ(rows("SELECT count(*) FROM MeterData"), QStringList{QStringLiteral("%1").arg(2 * 96 + 1)});
}

// The sheet's rows are the meter's wall clock, with this computer in a zone
// that keeps summer time and in one that does not.
class ProfileSummerTimeTest : public InLocalZone<ProfileReadoutTest>
{
protected:
    // Builds one block of 15 minute periods with the values 1, 2, 3 and so on, and returns the
    // time column without the heading in row 0. A missing cell gives an empty text, so a lost row
    // shows as a difference.
    QStringList sheetTimes(const QString &start, int periods)
    {
        QStringList lines{QStringLiteral("P.01(%1)(00)(15)(1)(1.5.0)(kW)").arg(start)};
        for (int i = 1; i <= periods; ++i)
            lines << QStringLiteral("(%1)").arg(i);
        const auto cells = parseAndRead(QStringLiteral("PROFIL"), QStringLiteral("P.01"), lines);
        QStringList times;
        for (int row = 1; row <= periods; ++row)
            times << QString::fromStdString(cellAt(cells, row, 0));
        return times;
    }
};

TEST_P(ProfileSummerTimeTest, BlockStartingInTheSkippedHourKeepsItsRows)
{
    // The start itself does not exist in a zone that skips from 02:00 to 03:00. It must still be
    // accepted as a date, with no error line and no lost period.
    EXPECT_EQ(sheetTimes(QStringLiteral("240331020000"), 3),
              (QStringList{QStringLiteral("text:31.03.2024 02:00:00"), QStringLiteral("text:31.03.2024 02:15:00"),
                           QStringLiteral("text:31.03.2024 02:30:00")}));
    EXPECT_TRUE(errorLines().isEmpty()) << host.log.join(u'\n').toStdString();
    EXPECT_EQ(rows("SELECT count(*) FROM MeterData"), QStringList{QStringLiteral("3")});
}

TEST_P(ProfileSummerTimeTest, RowsStepByPlainMinutesAcrossTheSpringChange)
{
    // The third step leads from 01:45 to 02:00 and the fourth period is 02:15, whether or not the
    // local clock has that hour.
    EXPECT_EQ(sheetTimes(QStringLiteral("240331013000"), 4),
              (QStringList{QStringLiteral("text:31.03.2024 01:30:00"), QStringLiteral("text:31.03.2024 01:45:00"),
                           QStringLiteral("text:31.03.2024 02:00:00"), QStringLiteral("text:31.03.2024 02:15:00")}));
}

TEST_P(ProfileSummerTimeTest, AutumnHourIsNotRepeatedForTheRestOfTheBlock)
{
    // Eight periods make seven steps, 105 minutes from 01:30, so the last is at 03:15. Repeating
    // the hour would end the block at 02:15.
    EXPECT_EQ(sheetTimes(QStringLiteral("241027013000"), 8),
              (QStringList{QStringLiteral("text:27.10.2024 01:30:00"), QStringLiteral("text:27.10.2024 01:45:00"),
                           QStringLiteral("text:27.10.2024 02:00:00"), QStringLiteral("text:27.10.2024 02:15:00"),
                           QStringLiteral("text:27.10.2024 02:30:00"), QStringLiteral("text:27.10.2024 02:45:00"),
                           QStringLiteral("text:27.10.2024 03:00:00"), QStringLiteral("text:27.10.2024 03:15:00")}));
    // Eight rows show that no two periods fell on the same time, where the later would have
    // replaced the earlier.
    EXPECT_EQ(rows("SELECT count(*) FROM MeterData"), QStringList{QStringLiteral("8")});
}

INSTANTIATE_TEST_SUITE_P(Zones, ProfileSummerTimeTest, ::testing::ValuesIn(kSummerTimeZones),
                         [](const auto &param) { return zoneTestName(param.param); });

} // namespace

namespace {

// The hour a meter repeats at the end of summer time, sent as a block of its
// own: the sheet shows every period once, in the meter's order, the winter
// copies with their millisecond, and the writer stores each once.
class ProfileRepeatedHourTest : public InLocalZone<ProfileReadoutTest>
{
};

TEST_P(ProfileRepeatedHourTest, SheetAndDatabaseKeepEveryPeriodOnceInOrder)
{
    const auto cells = parseAndRead(QStringLiteral("PROFIL"), QStringLiteral("P.01"), repeated_hour::readout());
    QStringList expectedSheet;
    QStringList sheet;
    // The sheet keeps the order in which the meter sent the blocks, while the query further down
    // sorts by time; hence the two different lists.
    const QList<repeated_hour::Period> sent = repeated_hour::sentOrder();
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const repeated_hour::Period &period = sent.at(i);
        // A period at midnight shows the date alone, as in any other sheet. The winter copy of an
        // hour gets .001 added, which keeps its text apart from the summer copy.
        const QString time = period.time == QTime(0, 0)
                                 ? QString()
                                 : u' ' + period.time.toString(QStringLiteral("HH:mm:ss"))
                                       + (period.winterCopy ? QStringLiteral(".001") : QString());
        // Time and value are compared as one text, so a right time next to a wrong value fails
        // too.
        expectedSheet << QStringLiteral("text:25.10.2026") + time + QStringLiteral(" number:%1.0").arg(period.value);
        // Row 0 is the heading, so the first period sent is in row 1.
        const int row = static_cast<int>(i) + 1;
        sheet << QString::fromStdString(cellAt(cells, row, 0) + " " + cellAt(cells, row, 1));
    }
    EXPECT_EQ(lines(sheet), lines(expectedSheet));
    // With 24 periods the last is in row 24, and row 25 has to be empty.
    EXPECT_EQ(cellAt(cells, 25, 0), "") << "no period twice";
    EXPECT_TRUE(errorLines().isEmpty()) << host.log.join(u'\n').toStdString();

    QStringList stored;
    for (const repeated_hour::Period &period : repeated_hour::storedOrder())
        stored << repeated_hour::storedTime(period);
    // Equal lists show that no copy of the repeated hour replaced the other and no zero row was
    // added between the blocks.
    EXPECT_EQ(lines(rows("SELECT MeterDateTime FROM MeterData ORDER BY MeterDateTime")), lines(stored));
}

INSTANTIATE_TEST_SUITE_P(Zones, ProfileRepeatedHourTest, ::testing::ValuesIn(repeated_hour::kZones),
                         [](const auto &param) { return zoneTestName(param.param); });

} // namespace
