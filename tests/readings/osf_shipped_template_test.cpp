// The OSF templates that ship with the station: filled when the product
// folder holds no template of the interface language, in that language;
// an operator's own template, found whatever the case of its name, wins.
// The product folder's template names are never written.
#include "osf_fixture.h"
#include "readdone_support.h"
#include "support/printed_pages.h"
#include "support/xls_cells.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

using namespace readdone_test;

namespace {

// One language with the texts its sheet must show. The texts are UTF-8 bytes: cell checks put
// "text:" before them, and the print checks turn them into a QString first.
struct ShippedCase
{
    const char *name;
    // The same number goes to osfTemplatePath and into request.lang, so the path check and the
    // filled sheet speak of one language.
    int lang;
    const char *fileName;
    const char *title;
    const char *serialLabel;
    const char *monthLabel;
    const char *firstExport;  // the label of hour 0's export row
    const char *lastImport;   // the label of hour 23's import row
    const char *corner;       // left of the days
    const char *exportWord;   // in every hour's export label
};

class OsfShippedTemplateTest : public OsfFixture
{
protected:
    // Nine periods from 31 January 2024 23:00: hours 22 and 23 of
    // 31 January and hour 0 of 1 February; sheets at multiplier 2.
    QStringList exportSheets(int lang)
    {
        // The stamp 240131230000 reads as 31 January 2024 23:00:00, and each following line is 15
        // minutes later. The ninth line is therefore 1 February 01:00, the end of hour 0.
        QStringList lines{QStringLiteral("P.01(240131230000)(00)(15)(2)(1.29.0)(kWh)(2.29.0)(kWh)")};
        for (int i = 0; i < 9; ++i)
            lines << QStringLiteral("(1)(0.5)");
        // The store has to come before the export, which reads the rows back from the database.
        // The log lines are dropped because the tests here judge the sheets alone.
        const OsfStoreResult stored = SaveOsfReadout(db(), programmingReadout(lines), 1,
                                                     QDateTime(QDate(2024, 3, 20), QTime(10, 11, 12)),
                                                     [](const QString &) {});
        // ASSERT macros return void and cannot stand in a function with a result, so a failed
        // store is only noted here and the callers assert the number of files.
        EXPECT_TRUE(stored.ok);
        OsfExportRequest request = exportRequest(stored);
        // The multiplier scales the hourly sums: four periods of 0.5 export give 0.5 * 4 * 2 = 4,
        // and four of 1 import give 8.
        request.ctx.Carpan = 2;
        request.lang = lang;
        return ExportOsfExcel(db(), request);
    }

    // The names of the product folder's files, templates or not.
    QStringList productFiles() const
    {
        return QDir(productPath()).entryList(QDir::Files, QDir::Name);
    }

};

class OsfShippedLanguageTest : public OsfShippedTemplateTest, public ::testing::WithParamInterface<ShippedCase>
{
};

TEST_P(OsfShippedLanguageTest, WithoutATemplateInTheProductFolderTheShippedOneIsFilled)
{
    const ShippedCase &c = GetParam();
    // The folder is listed before the export, so files the fixture put there do not disturb the
    // comparison afterwards.
    const QStringList before = productFiles();
    EXPECT_EQ(osfTemplatePath(c.lang), QStringLiteral(":/osf-templates/") + QString::fromUtf8(c.fileName));

    const QStringList files = exportSheets(c.lang);
    // One file a month, January first. The assertion also keeps files.at(1) below within the list.
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(productFiles(), before) << "no template is written into the product folder";

    const auto january = readXlsCells(files.at(0));
    EXPECT_EQ(cellAt(january, 0, 0), std::string("text:") + c.title);
    EXPECT_EQ(cellAt(january, 8, 1), std::string("text:") + c.serialLabel);
    EXPECT_EQ(cellAt(january, 8, 3), "text:SER");
    EXPECT_EQ(cellAt(january, 16, 1), std::string("text:") + c.monthLabel);
    EXPECT_EQ(cellAt(january, 16, 3), "text:01-2024");
    EXPECT_EQ(cellAt(january, 22, 1), std::string("text:") + c.firstExport);
    EXPECT_EQ(cellAt(january, 69, 1), std::string("text:") + c.lastImport);
    // Rows and columns count from 0, so day 1 stands in column 2 and day 31 in column 32 of the
    // day row 21.
    for (int day = 1; day <= 31; ++day)
        EXPECT_EQ(cellAt(january, 21, day + 1), "number:" + std::to_string(day) + ".0") << "day " << day;
    // Hour h has its export in row 22 + 2 * h and its import in the row below, so hour 22 uses
    // rows 66 and 67. Only the 23:00 period falls there: 0.5 * 2 = 1 and 1 * 2 = 2.
    EXPECT_EQ(cellAt(january, 66, 32), "number:1.0") << "31 January, hour 22, export";
    EXPECT_EQ(cellAt(january, 67, 32), "number:2.0") << "31 January, hour 22, import";
    EXPECT_EQ(cellAt(january, 68, 32), "number:4.0");
    EXPECT_EQ(cellAt(january, 69, 32), "number:8.0");
    EXPECT_EQ(cellAt(january, 22, 2), "") << "an hour without data stays empty";

    const auto february = readXlsCells(files.at(1));
    EXPECT_EQ(cellAt(february, 16, 3), "text:02-2024");
    // The periods 00:15 to 01:00 make up hour 0 of 1 February, four of them again, hence 4 and 8
    // in the first two value rows.
    EXPECT_EQ(cellAt(february, 22, 2), "number:4.0");
    EXPECT_EQ(cellAt(february, 23, 2), "number:8.0");

    // Every value cell, filled or not, shows its energy with three decimals.
    const QMap<QString, QString> formats = readXlsNumberFormats(files.at(0));
    // These are 24 hours of two rows by 31 days. ASSERT ends the test at the first wrong cell,
    // which avoids up to 1488 messages for one lost format.
    for (int row = 22; row <= 69; ++row)
        for (int column = 2; column <= 32; ++column)
            ASSERT_EQ(formats.value(cellKey(row, column)).toStdString(), "#,##0.000")
                << "row " << row << ", column " << column;
}

TEST_P(OsfShippedLanguageTest, TheFilledSheetPrintsLandscapeOnePageWideWithItsDaysAndHoursOnEveryPage)
{
    const ShippedCase &c = GetParam();
    const QStringList files = exportSheets(c.lang);
    ASSERT_EQ(files.size(), 2);
    const QString &january = files.at(0);

    // The filler kept the template's print titles and lines.
    EXPECT_EQ(xlrd_read::readXlsPrintTitles(january), QStringList{QStringLiteral("sheet 0: columns 0-1, rows 21-21")});
    // The lists are compared as a whole and in order, row by row from left to right. A frame
    // around a cell outside the value area fails the test as much as a missing one.
    QStringList valueCells;
    for (int row = 22; row <= 69; ++row)
        for (int column = 2; column <= 32; ++column)
            valueCells << cellKey(row, column);
    EXPECT_EQ(xlrd_read::readXlsFramedCells(january), valueCells) << "thin lines around every value cell";

    const std::vector<PrintedPage> pages = printWithLibreOffice(january, pathIn(QStringLiteral("print")));
    ASSERT_FALSE(pages.empty());
    QString everything;
    for (size_t i = 0; i < pages.size(); ++i) {
        const PrintedPage &page = pages[i];
        const std::string which = "page " + std::to_string(i + 1) + " of " + std::to_string(pages.size());
        EXPECT_GT(page.size.width(), page.size.height()) << which << ": landscape";
        // The day row, 1 to 31 on one page wide, and the hour column.
        const QString corner = QString::fromUtf8(c.corner);
        EXPECT_TRUE(page.text.contains(corner)) << which << "\n" << page.text.toStdString();
        // value(0) gives an empty string when no line holds the corner text, so such a page fails
        // the check below and does not read past the list. simplified() makes the spacing between
        // the printed days irrelevant.
        const QString dayRow = page.text.split(u'\n').filter(corner).value(0);
        EXPECT_TRUE(dayRow.simplified().endsWith(QStringLiteral("29 30 31"))) << which << ": " << dayRow.toStdString();
        EXPECT_TRUE(page.text.contains(QString::fromUtf8(c.exportWord))) << which;
        // The first and last hour may stand on different pages, so their labels are looked for in
        // the text of all pages together.
        everything += page.text;
    }
    EXPECT_TRUE(everything.contains(QString::fromUtf8(c.firstExport)));
    EXPECT_TRUE(everything.contains(QString::fromUtf8(c.lastImport)));
    EXPECT_TRUE(everything.contains(QStringLiteral("SER")));
    EXPECT_TRUE(everything.contains(QStringLiteral("01-2024")));
}

// The first text of each case becomes the test's suffix, so it must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Languages, OsfShippedLanguageTest,
    ::testing::Values(ShippedCase{"Turkish", 0, "OSF0702y.xls", "Aylık Saatlik Enerji Tablosu (OSF)",
                                  "Sayaç seri no:", "Dönem (ay-yıl):", "00:00-01:00 Veriş", "23:00-24:00 Çekiş",
                                  "Saat \\ Gün", "Veriş"},
                      ShippedCase{"English", 1, "OSF0702e.xls", "Monthly Hourly Energy Table (OSF)",
                                  "Meter serial number:", "Period (month-year):", "00:00-01:00 Export",
                                  "23:00-24:00 Import", "Hour \\ Day", "Export"},
                      ShippedCase{"German", 2, "OSF0702d.xls", "Monatliche Stundenenergie-Tabelle (OSF)",
                                  "Zähler-Seriennummer:", "Zeitraum (Monat-Jahr):", "00:00-01:00 Lieferung",
                                  "23:00-24:00 Bezug", "Stunde \\ Tag", "Lieferung"}),
    [](const auto &param) { return std::string(param.param.name); });

TEST_F(OsfShippedTemplateTest, TheOperatorsOwnTemplateWinsWhateverTheCaseOfItsName)
{
    // The file differs from the shipped OSF0702e.xls in the case of its letters only, and it
    // carries a text of its own in row 0, column 8, by which the sheet is recognised.
    const QString own = productPath() + QStringLiteral("/osf0702E.XLS");
    writeTemplate(own, QStringLiteral("Eigene Vorlage"));
    // The file is opened anew on each call, so the two digests compare its content on disk before
    // and after the export.
    const auto digest = [&own] {
        QFile file(own);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    };
    const QByteArray before = digest();
    // The path comes back with the file's own spelling, not the station's.
    EXPECT_EQ(osfTemplatePath(1), own);

    const QStringList files = exportSheets(1);
    ASSERT_EQ(files.size(), 2);
    const auto january = readXlsCells(files.at(0));
    EXPECT_EQ(cellAt(january, 0, 8), "text:Eigene Vorlage");
    EXPECT_EQ(cellAt(january, 8, 1), "") << "nothing of the shipped template";
    EXPECT_EQ(cellAt(january, 8, 3), "text:SER");
    EXPECT_EQ(cellAt(january, 68, 32), "number:4.0");
    EXPECT_EQ(digest(), before) << "the operator's template is only read";
    // The filter ignores case, so a second file under the station's spelling would appear as
    // another entry and fail the comparison.
    EXPECT_EQ(productFiles().filter(QStringLiteral("osf0702"), Qt::CaseInsensitive),
              QStringList{QStringLiteral("osf0702E.XLS")})
        << "no template of the station's name beside it";
}

} // namespace
