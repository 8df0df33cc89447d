/*
 * Checks what can be done with a stored raw readout: naming its files and folders, exporting its
 * text, and parsing it again into database rows and a sheet. The naming rules are pure functions
 * checked by case tables. The action tests hand a row and its meter to RawReadoutActions, which
 * returns at once and works in the background, so each test calls settle() before it looks at the
 * outcome callback, the files, the tables or host.opened. An outcome is one text per action, empty
 * when nothing went wrong.
 */
#include "readings/raw_readout_actions.h"
#include "readings/readout_error.h"

#include "readdone_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace readdone_test;

namespace {

// One reading type and the folder its files go into. The name becomes the suffix of the test's
// name, so it has to be unique and made of letters, digits and underscores.
struct SubfolderCase
{
    const char *name;
    const char *rType;
    const char *subfolder;
};

class RawSubfolderTest : public ::testing::TestWithParam<SubfolderCase>
{
};

TEST_P(RawSubfolderTest, ByReadingType)
{
    EXPECT_EQ(rawReadoutSubfolder(QString::fromUtf8(GetParam().rType)), QString::fromUtf8(GetParam().subfolder));
}

// The number in front groups the kinds: P.02 lands in 3-PROFIL while P.211 lands in 4-LOG. In the
// last case the slash of "../x" turns into an underscore, which gives the single folder name
// "6-.._x" and no step up the tree; the dots stay.
INSTANTIATE_TEST_SUITE_P(Types, RawSubfolderTest,
                         ::testing::Values(SubfolderCase{"Tablo", "TABLO", "1-TABLO"},
                                           SubfolderCase{"Tablo3", "TABLO3", "1-TABLO3"},
                                           SubfolderCase{"Osf", "OSF", "2-OSF"},
                                           SubfolderCase{"Profile", "P.02", "3-PROFIL"},
                                           SubfolderCase{"VoltageLog", "P.211", "4-LOG"},
                                           SubfolderCase{"Service", "SERVIS", "5-SERVIS"},
                                           SubfolderCase{"Command", "KOMUTOKU", "6-KOMUTOKU"},
                                           SubfolderCase{"NoEscape", "../x", "6-.._x"}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST(RawReadoutFiles, TextFileNameCarriesTimeSerialAndType)
{
    // The time is written as year, month with day, and time of day, so 31 January 2024 12:34:56
    // gives 2024_0131_123456. The dot of P.01 becomes an underscore.
    const QDateTime at(QDate(2024, 1, 31), QTime(12, 34, 56));
    EXPECT_EQ(rawReadoutTextFileName(at, QStringLiteral("12345678"), QStringLiteral("P.01")),
              QStringLiteral("2024_0131_123456_12345678_P_01_ham.txt"));
    // A slash in the serial number would split the file name into a folder and a file, so "1/2"
    // has to come out as 1_2.
    EXPECT_EQ(rawReadoutTextFileName(at, QStringLiteral("1/2"), QStringLiteral("OSF")),
              QStringLiteral("2024_0131_123456_1_2_OSF_ham.txt"));
}

// A path in the file tree and what activating it should do. The decision is made from the text of
// the path; these paths need not exist on disk.
struct TreeCase
{
    const char *name;
    const char *path;
    FileTreeAction action;
};

class FileTreeActionTest : public ::testing::TestWithParam<TreeCase>
{
};

TEST_P(FileTreeActionTest, ByExtension)
{
    EXPECT_EQ(fileTreeAction(QString::fromUtf8(GetParam().path)), GetParam().action);
}

// The extension is compared with its case, so Rapor.XLS gets no action although r.xlsx opens. A
// path without an extension counts as a folder and is explored.
INSTANTIATE_TEST_SUITE_P(Items, FileTreeActionTest,
                         ::testing::Values(TreeCase{"Xls", "/d/VLOKData/a/1-Lst_1_TABLO.xls", FileTreeAction::Open},
                                           TreeCase{"Xlsx", "/d/r.xlsx", FileTreeAction::Open},
                                           TreeCase{"Txt", "/d/x_ham.txt", FileTreeAction::Open},
                                           TreeCase{"UpperCase", "/d/Rapor.XLS", FileTreeAction::None},
                                           TreeCase{"Csv", "/d/r.csv", FileTreeAction::None},
                                           TreeCase{"Folder", "/d/VLOKData/1_A", FileTreeAction::Explore}),
                         [](const auto &param) { return std::string(param.param.name); });

// Adds one meter and the actions under test to the common fixture. The actions work with the
// fixture's host, parser and writers, which is why they are built after the base SetUp and dropped
// before the base TearDown.
class RawReadoutActionsTest : public ReaddoneFixture
{
protected:
    void SetUp() override
    {
        ReaddoneFixture::SetUp();
        meterId = addMeter(QStringLiteral("12345678"));
        actions = std::make_unique<RawReadoutActions>(host, parser, writers);
    }
    void TearDown() override
    {
        // Released first, so that the actions are gone before the base class takes down what they
        // work with.
        actions.reset();
        ReaddoneFixture::TearDown();
    }

    int osfRows() const
    {
        // rows() gives one text per result row, and value(0) of an empty list is an empty text,
        // which toInt() turns into 0.
        return rows("SELECT COUNT(*) FROM OsfData").value(0).toInt();
    }

    // Serial number and name together form the meter's folder, 12345678_Ana, which the expected
    // paths below spell out.
    const RawReadoutMeter meter{QStringLiteral("12345678"), QStringLiteral("Ana"), 2.0};
    int meterId = 0;
    std::unique_ptr<RawReadoutActions> actions;
};

TEST_F(RawReadoutActionsTest, TextExportWritesTheRowIntoItsKindFolderAndOpensIt)
{
    // The readout holds a line break, so the test also shows that the export keeps it as it is.
    const RawReadoutRow row{meterId, QDateTime(QDate(2024, 1, 31), QTime(12, 34, 56)), QStringLiteral("/ABC\r\nP.211(x)"),
                            QStringLiteral("P.211")};
    QStringList outcomes;
    actions->acTextExecute(row, meter, [&outcomes](const QString &error) { outcomes.append(error); });
    // Still empty because the callback comes only once the background work has ended and settle()
    // has let its result through.
    EXPECT_TRUE(outcomes.isEmpty()) << "written on the file thread";
    settle();
    // Exactly one call with an empty text: the export succeeded and reported once.
    EXPECT_EQ(outcomes, QStringList{QString()});
    const QString path =
        productPath() + QStringLiteral("/VLOKData/12345678_Ana/4-LOG/2024_0131_123456_12345678_P_211_ham.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The row is written as time, readout and type with semicolons between them, and the CR LF
    // inside the readout survives. The file is read without text mode, so the line ends are
    // compared as they are on disk.
    EXPECT_TRUE(text.contains(QStringLiteral("31.01.2024 12:34:56;/ABC\r\nP.211(x);P.211")));
    EXPECT_EQ(host.opened, QStringList{path});
}

TEST_F(RawReadoutActionsTest, ATextFileThatCannotBeWrittenIsToldAndNotOpened)
{
    // A file where the meter's folder should be.
    ASSERT_TRUE(QDir().mkpath(productPath() + QStringLiteral("/VLOKData")));
    // A plain file under the folder's name makes creating the folder fail without relying on
    // access rights, which can behave differently between systems and users.
    QFile blocker(productPath() + QStringLiteral("/VLOKData/12345678_Ana"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const RawReadoutRow row{meterId, QDateTime(QDate(2024, 1, 31), QTime(12, 34, 56)), QStringLiteral("x"),
                            QStringLiteral("TABLO")};
    QStringList outcomes;
    actions->acTextExecute(row, meter, [&outcomes](const QString &error) { outcomes.append(error); });
    settle();
    ASSERT_EQ(outcomes.size(), 1);
    // The message has to name the place that could not be written; the kind folder 1-TABLO is part
    // of it.
    EXPECT_TRUE(outcomes.first().contains(QStringLiteral("1-TABLO"))) << outcomes.first().toStdString();
    EXPECT_TRUE(host.opened.isEmpty());
}

TEST_F(RawReadoutActionsTest, ReparsingAnOsfReadoutTwiceKeepsOneRowPerPeriod)
{
    writeTemplate(productPath() + QStringLiteral("/OSF0702y.xls"), QStringLiteral("OSF"));
    // The header starts the block at 15 March 2024 00:00 with a period of 15 minutes and two
    // channels. Three period lines follow, so three rows are expected.
    const RawReadoutRow row{meterId, QDateTime(QDate(2024, 3, 16), QTime(8, 0)),
                            programmingReadout({QStringLiteral("P.01(240315000000)(00)(15)(2)(1.29.0)(kWh)(2.29.0)(kWh)"),
                                                QStringLiteral("(1)(2)"), QStringLiteral("(3)(4)"),
                                                QStringLiteral("(5)(6)")}),
                            QStringLiteral("OSF")};
    QStringList outcomes;
    QList<ReadingStored> announced;
    QObject::connect(&writers, &ReadingWriters::readingStored,
                     [&announced](const ReadingStored &stored) { announced.append(stored); });
    // Shared by both runs, so outcomes collects one entry from each.
    const auto done = [&outcomes](const QString &error) { outcomes.append(error); };
    actions->acExcelExecute(row, meter, false, done);
    EXPECT_TRUE(outcomes.isEmpty()) << "the window thread only hands the readout over";
    settle();
    EXPECT_EQ(osfRows(), 3);
    actions->acExcelExecute(row, meter, true, done);
    settle();
    // The second run meets the same three periods again and the count stays 3 instead of growing
    // to 6.
    EXPECT_EQ(osfRows(), 3);
    EXPECT_EQ(outcomes, (QStringList{QString(), QString()}));
    EXPECT_TRUE(QFileInfo::exists(productPath() + QStringLiteral("/VLOKData/12345678_Ana/2-OSF/1-Lst_12345678_OSF.xls")));
    EXPECT_EQ(host.opened.size(), 1) << "only the second run asked to show the sheet";
    // Both runs are announced, also the second one, which leaves the number of rows unchanged.
    // Views that follow the signal are thus told about a repeated parse too.
    ASSERT_EQ(announced.size(), 2);
    EXPECT_EQ(announced.first().meterId, meterId);
    EXPECT_TRUE(announced.first().kinds.testFlag(ReadingKind::Osf));
    EXPECT_EQ(rows("SELECT count(*) FROM MeterRL"), QStringList{QStringLiteral("0")}) << "a re-parse adds no raw row";
    EXPECT_EQ(rows("SELECT count(*) FROM ReadNotification"), QStringList{QStringLiteral("0")})
        << "a re-parse leaves no summary";
}

TEST_F(RawReadoutActionsTest, ReparsingAnEventLogTwiceStoresItsEventsOnce)
{
    // One event at 240315101500, which has to be read as 2024-03-15 10:15:00.
    const RawReadoutRow row{meterId, QDateTime(QDate(2024, 3, 16), QTime(8, 0)),
                            programmingReadout({QStringLiteral("P.200(240315101500)(0001)(00)(1)")}),
                            QStringLiteral("P.200")};
    int finished = 0;
    const auto done = [&finished](const QString &error) {
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        ++finished;
    };
    actions->acExcelExecute(row, meter, false, done);
    settle();
    // The rows after the first run are kept as the reference, so the comparison after the second
    // run catches a changed row as well as an added one.
    const QStringList once = rows("SELECT MeterId, EventType, EventDateTime FROM MeterEvent");
    actions->acExcelExecute(row, meter, false, done);
    settle();
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(once, (QStringList{QString::number(meterId) + QStringLiteral("|P.200|2024-03-15 10:15:00")}));
    EXPECT_EQ(rows("SELECT MeterId, EventType, EventDateTime FROM MeterEvent"), once) << "no duplicate";
    EXPECT_EQ(rows("SELECT count(*) FROM MeterRL"), QStringList{QStringLiteral("0")});
    EXPECT_TRUE(QFileInfo::exists(productPath() + QStringLiteral("/VLOKData/12345678_Ana/4-LOG/1-Lst_12345678_P_200.xls")));
}

TEST_F(RawReadoutActionsTest, AnUnusableOsfTemplateBecomesAMessageForTheUser)
{
    // Stands under the name the OSF sheet is made from, so parsing and storing work and only the
    // sheet step can fail.
    writeUnusableTemplate(productPath() + QStringLiteral("/OSF0702y.xls"));
    const RawReadoutRow row{meterId, QDateTime(QDate(2024, 3, 16), QTime(8, 0)),
                            programmingReadout({QStringLiteral("P.01(240315000000)(00)(15)(2)"), QStringLiteral("(1)(2)")}),
                            QStringLiteral("OSF")};
    QStringList messages;
    actions->acExcelExecute(row, meter, false, [&messages](const QString &error) { messages.append(error); });
    settle();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(QStringLiteral("OSF0702y.xls"))) << messages.first().toStdString();
    // The single period line is in the table in spite of the error. A failing sheet must not take
    // the stored reading back.
    EXPECT_EQ(osfRows(), 1) << "the readout is stored before the sheet fails";
    EXPECT_TRUE(host.opened.isEmpty());
}

// A readout the meter refused stores nothing and makes no sheet; the user
// is told nothing went wrong, as before.
TEST_F(RawReadoutActionsTest, AnOsfReadoutThatStoresNothingEndsQuietly)
{
    const RawReadoutRow row{meterId, QDateTime(QDate(2024, 3, 16), QTime(8, 0)),
                            programmingReadout({QStringLiteral("P.01(ERROR)")}), QStringLiteral("OSF")};
    QStringList messages;
    int announced = 0;
    QObject::connect(&writers, &ReadingWriters::readingStored, [&announced] { ++announced; });
    actions->acExcelExecute(row, meter, true, [&messages](const QString &error) { messages.append(error); });
    settle();
    EXPECT_EQ(osfRows(), 0);
    // The callback still comes, once and with an empty text, so a caller waiting for the end is
    // not left hanging.
    EXPECT_EQ(messages, QStringList{QString()});
    // Nothing was stored, so there is nothing for the views to follow.
    EXPECT_EQ(announced, 0);
    EXPECT_TRUE(host.opened.isEmpty());
}

} // namespace
