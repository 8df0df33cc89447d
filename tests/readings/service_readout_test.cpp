/*
 * Feeds table readouts of the group SERVIS to the parser and reads back the sheet it makes, then
 * checks the contactor answer against single strings. Each sheet test calls ParseReadout, lets
 * settle() finish the work, and only then looks at the file, the host's log and the names it was
 * asked to open. The language chosen with SetLangResDil picks the template: SetUp writes one for
 * language 0 and one for language 1, and none for language 2. The contactor cases call
 * ParseKontakReadout directly and need neither template nor fixture.
 */
#include "readings/kontak_answer.h"
#include "util/lang_res.h"

#include "readdone_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace readdone_test;

namespace {

class ServiceReadoutTest : public ReaddoneFixture
{
protected:
    void SetUp() override
    {
        ReaddoneFixture::SetUp();
        writeTemplate(productPath() + QStringLiteral("/Servis.xls"), QStringLiteral("Servis TR"));
        writeTemplate(productPath() + QStringLiteral("/SERVISE.XLS"), QStringLiteral("Servis EN"));
    }

    void TearDown() override
    {
        // The language outlives the fixture, so it goes back to 0 here: the Turkish test relies on
        // it without setting it.
        SetLangResDil(0);
        ReaddoneFixture::TearDown();
    }

    // Grup and Komut come back as "SERVIS/7" in the error lines, SaySer and SayDes as the folder
    // "555_Ana", and Carpan as the number 40.0 in row 1 of the sheet.
    TSayacKontekst context() const
    {
        TSayacKontekst ctx;
        ctx.SayId = 3;
        ctx.SaySer = QStringLiteral("555");
        ctx.SayDes = QStringLiteral("Ana");
        ctx.Grup = QStringLiteral("SERVIS");
        ctx.Komut = QStringLiteral("7");
        ctx.Carpan = 40;
        ctx.ExcelKaydet = true;
        return ctx;
    }

    // The name holds the time 2024_0320_101112, so it matches only while the parser is given that
    // fixed time.
    QString readingFile() const
    {
        return productPath() + QStringLiteral("/VLOKData/555_Ana/5-SERVIS/2024_0320_101112_555_SERVIS.xls");
    }
};

TEST_F(ServiceReadoutTest, TurkishSheetFillsTheTemplateRowPerLine)
{
    // The five lines land in rows 2 to 6 in the order sent, below the captions in row 0 and the
    // multiplier in row 1.
    parser.ParseReadout(tableReadout({QStringLiteral("1-0:1.8.0*02(000123.4*kWh)"),
                                       QStringLiteral("1-0:1.8.0(000123.4*kWh)"), QStringLiteral("0.9.2(240315)"),
                                       QStringLiteral("0.9.1(101530)"), QStringLiteral("96.1.0(ABC)")}),
                         context());
    settle();
    ASSERT_TRUE(QFileInfo::exists(readingFile())) << host.log.join(u'\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(productPath() + QStringLiteral("/VLOKData/555_Ana/5-SERVIS/1-Lst_555_SERVIS.xls")));
    const auto cells = readXlsCells(readingFile());
    EXPECT_EQ(cellAt(cells, 0, 0), "text:OBIS KODU");
    EXPECT_EQ(cellAt(cells, 0, 5), "text:Tip");
    EXPECT_EQ(cellAt(cells, 0, 8), "text:Servis TR") << "the template's own cells stay";
    // A cell far outside the rows written: filling the sheet must not cut it off.
    EXPECT_EQ(cellAt(cells, 100, 40), "text:son");
    EXPECT_EQ(cellAt(cells, 1, 0), u8(QStringLiteral("text:Çarpan")));
    EXPECT_EQ(cellAt(cells, 1, 2), "number:40.0");

    // "1-0:1.8.0*02(000123.4*kWh)" is split over the columns: the prefix "1-0:" is dropped, "02"
    // gets a column of its own, and the value loses its leading zeros and becomes a number.
    EXPECT_EQ(cellAt(cells, 2, 0), "text:1.8.0");
    EXPECT_EQ(cellAt(cells, 2, 1), "text:02");
    EXPECT_EQ(cellAt(cells, 2, 2), "number:123.4");
    EXPECT_EQ(cellAt(cells, 2, 3), "text:kWh");
    EXPECT_EQ(cellAt(cells, 2, 5), u8(QStringLiteral("text: Geçmiş "))) << "long history: one blank after";
    EXPECT_EQ(cellAt(cells, 3, 5), u8(QStringLiteral("text: Güncel  "))) << "current value: two blanks after";
    // 240315 is read as year, month, day and stored as a real date, while 101530 becomes the text
    // 10:15:30.
    EXPECT_EQ(cellAt(cells, 4, 2), "date:2024-03-15 00:00:00");
    EXPECT_EQ(cellAt(cells, 5, 2), "text:10:15:30");
    EXPECT_EQ(cellAt(cells, 6, 2), "text:ABC");
    EXPECT_TRUE(host.log.isEmpty()) << host.log.join(u'\n').toStdString();
}

TEST_F(ServiceReadoutTest, EnglishUsesItsOwnTemplateFoundWhateverTheCase)
{
    // This template is on disk in capitals, so on a case-sensitive file system it is found only by
    // a search that ignores case.
    SetLangResDil(1);
    parser.ParseReadout(tableReadout({QStringLiteral("1-0:1.8.0(000123.4*kWh)")}), context());
    settle();
    const auto cells = readXlsCells(readingFile());
    EXPECT_EQ(cellAt(cells, 0, 8), "text:Servis EN");
    EXPECT_EQ(cellAt(cells, 1, 0), "text:Multiplier");
    EXPECT_EQ(cellAt(cells, 1, 2), "number:40.0");
    EXPECT_EQ(cellAt(cells, 2, 5), "text: Actual  ");
}

TEST_F(ServiceReadoutTest, DateThatDoesNotReadEndsTheParseWithoutAFile)
{
    parser.ParseReadout(tableReadout({QStringLiteral("0.9.2(99xx99)")}), context());
    settle();
    EXPECT_FALSE(QFileInfo::exists(readingFile()));
    // The size is asserted first because first() must not be called on an empty list.
    ASSERT_EQ(host.log.size(), 1);
    EXPECT_TRUE(host.log.first().startsWith(QStringLiteral("HATA [Veri parse SERVIS/7]: ReadoutError: ")))
        << host.log.first().toStdString();
}

TEST_F(ServiceReadoutTest, ShownWithoutSavingMakesTheFolderAndOpensTheUnsavedName)
{
    TSayacKontekst ctx = context();
    ctx.ExcelKaydet = false;
    ctx.ExcelGoster = true;
    parser.ParseReadout(tableReadout({QStringLiteral("1.8.0(1*kWh)")}), ctx);
    settle();
    const QDir folder(productPath() + QStringLiteral("/VLOKData/555_Ana/5-SERVIS"));
    // A folder that does not exist counts as empty too, so its existence is checked before its
    // emptiness.
    EXPECT_TRUE(folder.exists());
    EXPECT_TRUE(folder.isEmpty(QDir::Files));
    EXPECT_EQ(host.opened, QStringList{readingFile()});
}

TEST_F(ServiceReadoutTest, MissingTemplateEndsTheParseNamingTheFile)
{
    // Language 2 asks for Servisd.xls, which SetUp does not write.
    SetLangResDil(2);
    parser.ParseReadout(tableReadout({QStringLiteral("1.8.0(1*kWh)")}), context());
    settle();
    ASSERT_EQ(host.log.size(), 1);
    EXPECT_TRUE(host.log.first().startsWith(QStringLiteral("HATA [Veri parse SERVIS/7]: SheetError: ")));
    EXPECT_TRUE(host.log.first().contains(QStringLiteral("Servisd.xls"))) << host.log.first().toStdString();
}

// One answer and the state expected for it: 0, 1, or -1 for an answer that gives neither. The name
// becomes part of the test's name, so it must be unique and made of letters and digits.
struct KontakCase
{
    const char *name;
    const char *answer;
    int state;
};

class KontakAnswerTest : public ::testing::TestWithParam<KontakCase>
{
};

TEST_P(KontakAnswerTest, SecondBracketOfTheSecondLine)
{
    EXPECT_EQ(ParseKontakReadout(QString::fromUtf8(GetParam().answer)), GetParam().state);
}

// Only BBBBBB and ABBBBB in capitals give a state. With the stray "/P" line, counting from the
// first slash would make "/ABC5XYZ" the second line and give -1 instead of 1. In the last case the
// slash ends the escape \x13; a hex digit in its place would be taken into it.
INSTANTIATE_TEST_SUITE_P(
    Answers, KontakAnswerTest,
    ::testing::Values(KontakCase{"Closed", "/ABC5XYZ\r\n_RSE(1)(BBBBBB)\r\n", 0},
                      KontakCase{"Open", "/ABC5XYZ\r\n_RSE(1)(ABBBBB)\r\n", 1},
                      KontakCase{"OtherState", "/ABC5XYZ\r\n_RSE(1)(BBBBBA)\r\n", -1},
                      KontakCase{"LowerCase", "/ABC5XYZ\r\n_RSE(1)(bbbbbb)\r\n", -1},
                      KontakCase{"OneLine", "_RSE(1)(BBBBBB)", -1},
                      KontakCase{"OneBracket", "/ABC5XYZ\r\n(BBBBBB)\r\n", -1},
                      // What came before the identification is no line of the answer.
                      KontakCase{"AfterAStrayPLine", "/P\r\n/ABC5XYZ\r\n_RSE(1)(ABBBBB)\r\n", 1},
                      KontakCase{"AfterLineNoise", "\x7f\x13/ABC5XYZ\r\n_RSE(1)(ABBBBB)\r\n", 1}),
    [](const auto &param) { return std::string(param.param.name); });

} // namespace
