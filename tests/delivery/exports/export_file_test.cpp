/*
 * Exports the fixture's rows to files, reads them back with a separate reader and compares them
 * with the database, then checks the text and number helpers on their own. The tests on
 * ExportFileFixture fill an ExportFileRequest, let ExportContentToFile write it and look at the
 * file, the returned row count and the folder. The tests after them need no database: they append
 * to a QByteArray and compare the bytes.
 */
#include "delivery/exports/export_file.h"
#include "delivery/exports/export_values.h"

#include "export_file_fixture.h"
#include "export_readers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// One pair of file format and export content. Both strings also build the test's name, so they may
// hold letters, digits and underscores only.
struct FileCase
{
    const char *format;
    const char *content;
};

class ExportFileTest : public ExportFileFixture, public ::testing::WithParamInterface<FileCase>
{
};

TEST_P(ExportFileTest, ReadsBackWithTheDatabaseNumbers)
{
    const QString format = QLatin1String(GetParam().format);
    ExportFileRequest request;
    request.path = pathIn(QStringLiteral("out.") + format.toLower());
    request.format = format;
    request.selection = selection(QLatin1String(GetParam().content));
    request.scenarioName = QStringLiteral("Gece Raporu");
    request.generatedAt = QDateTime(QDate(2026, 3, 11), QTime(8, 0));
    const int rows = ExportContentToFile(db(), request);
    EXPECT_GT(rows, 0);
    const QJsonObject file = expectFileMatchesDatabase(format, request.path, request.selection);
    EXPECT_EQ(file.value(QLatin1String("rows")).toArray().size(), rows);
    // Hidden files are listed too, so a leftover temporary file with a leading dot would raise the
    // count above one.
    EXPECT_EQ(QDir(docsFolder()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";

    if (format == QLatin1String("JSON")) {
        const QJsonObject extra = file.value(QLatin1String("extra")).toObject();
        // Array comparison heeds the order, so this fixes the sequence of the keys as well as
        // their names: the rows come first, the descriptive fields after them.
        EXPECT_EQ(extra.value(QLatin1String("keys")).toArray(),
                  QJsonArray({QStringLiteral("rows"), QStringLiteral("channel_metadata"), QStringLiteral("scenario_id"),
                              QStringLiteral("scenario_name"), QStringLiteral("content"), QStringLiteral("date_from"),
                              QStringLiteral("date_to"), QStringLiteral("generated_at")}));
        EXPECT_EQ(extra.value(QLatin1String("content")).toString(), QLatin1String(GetParam().content));
        EXPECT_EQ(extra.value(QLatin1String("scenario_name")).toString(), QStringLiteral("Gece Raporu"));
        EXPECT_EQ(extra.value(QLatin1String("generated_at")).toString(), QStringLiteral("2026-03-11 08:00:00"));
        EXPECT_EQ(file.value(QLatin1String("headings")).toArray().first().toString(), QStringLiteral("meter_id"));
    }
    if (format == QLatin1String("XLSX")) {
        EXPECT_EQ(file.value(QLatin1String("extra")).toObject().value(QLatin1String("sheet")).toString(),
                  QLatin1String(GetParam().content));
    }
}

INSTANTIATE_TEST_SUITE_P(
    FormatsAndContents, ExportFileTest,
    ::testing::Values(FileCase{"CSV", "P01"}, FileCase{"TXT", "P01"}, FileCase{"XML", "P01"}, FileCase{"JSON", "P01"},
                      FileCase{"XLSX", "P01"}, FileCase{"CSV", "OSF"}, FileCase{"JSON", "OSF"}, FileCase{"XLSX", "OSF"},
                      FileCase{"XML", "Rapor"}, FileCase{"JSON", "Rapor"}, FileCase{"XLSX", "Rapor"},
                      FileCase{"CSV", "Rapor"}, FileCase{"TXT", "Endeks"}, FileCase{"XML", "EkranKaydi"},
                      FileCase{"XLSX", "P02"}),
    [](const auto &p) { return std::string(p.param.format) + "_" + std::string(p.param.content); });

// Nine common columns come first, then three for each channel: value, code and exponent. Channel n
// has its value heading at 9 + 3 * (n - 1), which gives 9, 12 and 15 for c1, c2 and c3.
TEST_F(ExportFileFixture, HeadingsNameAChannelOnlyWhenTheMetersAgree)
{
    ExportFileRequest request;
    request.path = pathIn(QStringLiteral("p01.csv"));
    request.format = QStringLiteral("CSV");
    request.selection = selection(QStringLiteral("P01"));
    ExportContentToFile(db(), request);
    const QJsonArray headings = readExportFile(QStringLiteral("CSV"), request.path).value(QLatin1String("headings")).toArray();
    EXPECT_EQ(headings[9].toString(), QStringLiteral("1-1:1.8.0, kWh"));
    EXPECT_EQ(headings[10].toString(), QStringLiteral("c1_ObisCode"));
    EXPECT_EQ(headings[11].toString(), QStringLiteral("c1_Exponent"));
    EXPECT_EQ(headings[12].toString(), QStringLiteral("1-1:2.8.0, kWh"));
    EXPECT_EQ(headings[15].toString(), QStringLiteral("c3"));

    // A second meter with another code for channel 1: the plain name.
    addChannel(y, QStringLiteral("P.01"), 1, QStringLiteral("3.8.0"), QStringLiteral("kvarh"));
    ExportContentToFile(db(), request);
    const QJsonArray mixed = readExportFile(QStringLiteral("CSV"), request.path).value(QLatin1String("headings")).toArray();
    EXPECT_EQ(mixed[9].toString(), QStringLiteral("c1"));
    EXPECT_EQ(mixed[12].toString(), QStringLiteral("1-1:2.8.0, kWh"));
}

TEST_F(ExportFileFixture, EmptyExportStillWritesItsFrame)
{
    for (const char *format : {"CSV", "TXT", "XML", "JSON", "XLSX"}) {
        ExportFileRequest request;
        request.path = pathIn(QStringLiteral("empty.") + QString::fromLatin1(format).toLower());
        request.format = QLatin1String(format);
        request.selection = selection(QStringLiteral("P01"));
        // A day in 2020 lies outside the fixture's rows of March 2026, so the query gives no row
        // while scenario and content stay valid.
        request.selection.from = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
        request.selection.to = QDateTime(QDate(2020, 1, 1), QTime(23, 59, 59));
        // Zero rows is a normal result, not an error: the file is still written and must parse.
        EXPECT_EQ(ExportContentToFile(db(), request), 0);
        const QJsonObject file = readExportFile(QLatin1String(format), request.path);
        EXPECT_TRUE(file.value(QLatin1String("rows")).toArray().isEmpty()) << format;
        if (QLatin1String(format) == QLatin1String("CSV") || QLatin1String(format) == QLatin1String("XLSX")) {
            EXPECT_EQ(file.value(QLatin1String("headings")).toArray().first().toString(), QStringLiteral("MeterId"));
        }
    }
}

TEST_F(ExportFileFixture, XmlNamesChannelsWithMetadataAndEscapesTexts)
{
    ExportFileRequest request;
    request.path = pathIn(QStringLiteral("p01.xml"));
    request.format = QStringLiteral("xml");
    request.selection = selection(QStringLiteral("P01"));
    ExportContentToFile(db(), request);
    QFile file(request.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The raw bytes are searched because an XML parser would undo the escapes and hide how they
    // were written.
    EXPECT_TRUE(text.contains("<c1 name=\"1-1:1.8.0, kWh\">1.5</c1>"));
    // A NULL value is marked by an attribute, which keeps it apart from an empty text.
    EXPECT_TRUE(text.contains("<c5 null=\"true\" />"));
    EXPECT_TRUE(text.contains("<FirmaAdi>Firma &quot;S2&quot; &amp; Ortak</FirmaAdi>"));
    EXPECT_TRUE(text.contains("&lt;ölçüm&gt; &apos;ana&apos;"));
}

// The sheet row limit, lowered so that three rows reach it: the row past it
// fails the export with the file and the limit named, and no cut file
// replaces the older one.
TEST_F(ExportFileFixture, XlsxRefusesTheRowPastTheSheetLimit)
{
    ExportFileRequest request;
    request.path = pathIn(QStringLiteral("p01.xlsx"));
    request.format = QStringLiteral("XLSX");
    request.selection = selection(QStringLiteral("P01"));
    request.sheetRowLimit = 4; // the headings and three rows
    // This full export serves as the older file that the failing one below must leave alone.
    EXPECT_EQ(ExportContentToFile(db(), request), 3);
    QFile older(request.path);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    const QByteArray before = older.readAll();
    older.close();

    // The headings take row 1 and two data rows fill rows 2 and 3, so the third data row would be
    // row 4.
    request.sheetRowLimit = 3;
    try {
        ExportContentToFile(db(), request);
        FAIL() << "a cut sheet was written";
    } catch (const ExportError &error) {
        EXPECT_TRUE(error.message().contains(request.path)) << error.what();
        EXPECT_TRUE(error.message().contains(QStringLiteral("row 4 is beyond the 3 rows"))) << error.what();
    }
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), before) << "the older file stays as it was";
    EXPECT_EQ(QDir(docsFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("p01.xlsx")});
}

// A text and whether it needs the apostrophe that keeps a spreadsheet from reading it as a
// formula.
struct FormulaCase
{
    const char *name;
    const char *text;
    bool formula;
};

class OpensAsFormulaTest : public ::testing::TestWithParam<FormulaCase>
{
};

TEST_P(OpensAsFormulaTest, LeadingApostropheOnlyForFormulaTexts)
{
    const QByteArray text(GetParam().text);
    EXPECT_EQ(opensAsFormula(text), GetParam().formula);
    QByteArray quoted;
    appendQuotedText(quoted, text);
    // The apostrophe goes inside the quotes, in front of the text, and quotes in the text are
    // doubled: +1+1 becomes "'+1+1", and Firma "A" = B becomes "Firma ""A"" = B".
    QByteArray expected = GetParam().formula ? QByteArray("\"'") : QByteArray("\"");
    expected += QByteArray(text).replace('"', "\"\"") + '"';
    EXPECT_EQ(quoted, expected);
}

// A leading sign is allowed when the whole text is a number, as in -12.5, but not when a blank
// precedes it, as in " -5". White space before an opener does not hide it. A leading TAB counts by
// itself, even before abc, whereas blanks or a line feed before plain text do not.
INSTANTIATE_TEST_SUITE_P(
    Texts, OpensAsFormulaTest,
    ::testing::Values(FormulaCase{"Equals", "=HYPERLINK(\"http://x\",\"y\")", true},
                      FormulaCase{"Plus", "+1+1", true}, FormulaCase{"MinusCommand", "-2+3+cmd|' /C calc'!A0", true},
                      FormulaCase{"At", "@SUM(A1)", true}, FormulaCase{"Tab", "\t=1", true},
                      FormulaCase{"CarriageReturn", "\r=1", true}, FormulaCase{"LoneMinus", "-", true},
                      FormulaCase{"MinusWord", "-abc", true}, FormulaCase{"NegativeNumber", "-12.5", false},
                      FormulaCase{"SignedExponent", "+1.5E-3", false}, FormulaCase{"NegativeFraction", "-.5", false},
                      FormulaCase{"PlainText", "Firma \"A\" = B", false}, FormulaCase{"Empty", "", false},
                      FormulaCase{"LeadingBlank", " =1", true}, FormulaCase{"LeadingBlanks", "   =4+4", true},
                      FormulaCase{"LeadingLineFeed", "\n=5+5", true}, FormulaCase{"BlankAndLineFeedAt", " \n@SUM(A1)", true},
                      FormulaCase{"BlankThenNegativeNumber", " -5", true}, FormulaCase{"TabThenText", "\tabc", true},
                      FormulaCase{"BlanksThenText", "  abc", false}, FormulaCase{"LineFeedThenText", "\nabc", false},
                      FormulaCase{"OnlyWhiteSpace", " \n ", false}),
    [](const auto &p) { return std::string(p.param.name); });

// An XML parser turns a literal TAB or line break in an attribute into a blank, so these are
// written as character references. In element text only the carriage return needs one, because a
// parser would fold CR LF into LF.
TEST(ExportValuesTest, XmlAttributesKeepTheirWhiteSpace)
{
    QByteArray attribute;
    appendXmlAttribute(attribute, QByteArray("a\tb\r\nc<&"));
    EXPECT_EQ(attribute, QByteArray("a&#9;b&#13;&#10;c&lt;&amp;"));
    QByteArray text;
    appendXmlText(text, QByteArray("a\tb\r\nc"));
    EXPECT_EQ(text, QByteArray("a\tb&#13;\nc"));
}

TEST(ExportValuesTest, TextsAndNumbers)
{
    // The helper appends to the buffer it is given, so the five results gather in one text.
    // 0.00005 is still written out in full while 1e-7 takes an exponent, which has a capital E and
    // no plus sign.
    QByteArray out;
    appendGeneralNumber(out, 0.1);
    out += ' ';
    appendGeneralNumber(out, 123456.789);
    out += ' ';
    appendGeneralNumber(out, 1e-7);
    out += ' ';
    appendGeneralNumber(out, -2.5e20);
    out += ' ';
    appendGeneralNumber(out, 0.00005);
    EXPECT_EQ(out, QByteArray("0.1 123456.789 1E-7 -2.5E20 0.00005"));

    QByteArray json;
    appendJsonString(json, QByteArray("a\"b\\c/d\te\x01ş"));
    EXPECT_EQ(json, QByteArray("\"a\\\"b\\\\c\\/d\\te\\u0001\\u015F\""));

    QByteArray xml;
    // XML 1.0 allows neither 0x01 nor U+FFFF, the bytes EF BF BF, not even as references, so both
    // are dropped.
    appendXmlText(xml, QByteArray("a\x01<b>&\xEF\xBF\xBF"));
    EXPECT_EQ(xml, QByteArray("a&lt;b&gt;&amp;"));

    QByteArray csv;
    appendQuoted(csv, QByteArray("Saat \"12\""));
    EXPECT_EQ(csv, QByteArray("\"Saat \"\"12\"\"\""));

    // JSON allows no leading zeros and no decimal comma, so such texts do not count as numbers.
    EXPECT_TRUE(isJsonNumberText("-12.5E3"));
    EXPECT_FALSE(isJsonNumberText("00123.5"));
    EXPECT_FALSE(isJsonNumberText("1,5"));
    EXPECT_FALSE(isJsonNumberText(""));
    EXPECT_EQ(NormalizeObisCode(QStringLiteral(" 1.8.0 ")), QStringLiteral("1-1:1.8.0"));
    EXPECT_EQ(ChannelLabel(QString(), QStringLiteral(" kWh "), QStringLiteral("c3")), QStringLiteral("c3, kWh"));
    // Channel columns run from c1 to c99, with a small c.
    EXPECT_TRUE(IsChannelColumn(QStringLiteral("c99")));
    EXPECT_FALSE(IsChannelColumn(QStringLiteral("c0")));
    EXPECT_FALSE(IsChannelColumn(QStringLiteral("c100")));
    EXPECT_FALSE(IsChannelColumn(QStringLiteral("C1")));
}

} // namespace
