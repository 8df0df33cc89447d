/*
 * Checks which workbooks BuildOsfTemplateFiles writes, how it names and fills them, and what it
 * logs. The fixture stores readings for two meters with one serial, puts them in one scenario and
 * saves a tiny template in the product folder. The tests take a request from request(), run the
 * builder, and read the resulting cells back with readXlsCells. In the sheet, column C is day 1,
 * and each hour has an export row at 23 + 2 x hour with its import row below, so hour 23 of day 30
 * lands in AF69 and AF70.
 */
#include "delivery/exports/osf_template_files.h"

#include "sheet/xls_workbook.h"

#include "export_readers.h"
#include "../reports/delivery_db_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class OsfTemplateFilesTest : public DeliveryDbFixture
{
protected:
    void SetUp() override
    {
        DeliveryDbFixture::SetUp();
        writeTemplate(QStringLiteral("OSF0702y.xls"), QStringLiteral("OSF TR"));
        // Both meters carry the serial "S/2", so only the id in the file name keeps their files
        // apart; the second argument is the multiplier, 2 for x and 1 for twin.
        x = addMeter(QStringLiteral("S/2"), 2);
        twin = addMeter(QStringLiteral("S/2"), 1);
        sid = addScenario(QStringLiteral("Senaryo"), {x, twin});
        // A stamp closes its quarter hour, so 00:00 on 1 July still belongs to hour 23 of 30 June.
        // The four rows add up to import 4 and export 2 there, before the multiplier.
        for (const char *stamp : {"2026-06-30 23:15:00", "2026-06-30 23:30:00", "2026-06-30 23:45:00", "2026-07-01 00:00:00"})
            addProfile("OsfData", x, QLatin1String(stamp), {1, 0.5});
        // The first quarter of July is the only reading of that month: 3 x 2 gives the 6 expected
        // in C24.
        addProfile("OsfData", x, QStringLiteral("2026-07-01 00:15:00"), {3, 0});
        addProfile("OsfData", twin, QStringLiteral("2026-06-01 00:15:00"), {1, 1});
    }

    // Rows and columns count from 0 here, so (0, 0) is read back as A1 and (22, 5) as F23, the
    // export cell of day 4, hour 0.
    void writeTemplate(const QString &name, const QString &title)
    {
        XlsWorkbook book;
        XlsSheet &sheet = book.addSheet(QStringLiteral("OSF"));
        sheet.setText(0, 0, title);
        sheet.setNumber(22, 5, 99); // an hour without data keeps its cell
        book.save(productPath() + u'/' + name);
    }

    OsfTemplateRequest request(int lang = 0)
    {
        OsfTemplateRequest r;
        r.outputDir = pathIn(QStringLiteral("out"));
        QDir().mkpath(r.outputDir);
        r.prefix = QStringLiteral("Toplu");
        r.selection.scenarioId = sid;
        r.selection.from = QDateTime(QDate(2026, 6, 1), QTime(0, 0));
        r.selection.to = QDateTime(QDate(2026, 7, 1), QTime(23, 59, 59));
        r.lang = lang;
        // The callback holds this fixture's pointer, so a request must not be used after its test
        // ends. Tag and text are joined by one space, the form the expected log lines have.
        r.log = [this](const QString &tag, const QString &text) { lines << tag + u' ' + text; };
        return r;
    }

    int x = 0, twin = 0, sid = 0;
    QStringList lines;
};

TEST_F(OsfTemplateFilesTest, OneFilePerMeterAndMonthWithTheHourInItsMonth)
{
    QStringList files;
    BuildOsfTemplateFiles(db(), request(), files);
    const QString dir = pathIn(QStringLiteral("out")) + u'/';
    // The slash of the serial becomes "_" in the name, while cell D9 keeps "S/2". The list is
    // compared in order: twin's file comes first although twin was added after x.
    EXPECT_EQ(files, (QStringList{dir + QStringLiteral("Toplu_S_2_%1_2026-06_OSF.xls").arg(twin),
                                  dir + QStringLiteral("Toplu_S_2_%1_2026-06_OSF.xls").arg(x),
                                  dir + QStringLiteral("Toplu_S_2_%1_2026-07_OSF.xls").arg(x)}));
    const QJsonObject june = readXlsCells(files[1]);
    EXPECT_EQ(june.value(QLatin1String("A1")).toString(), QStringLiteral("OSF TR"));
    EXPECT_EQ(june.value(QLatin1String("D9")).toString(), QStringLiteral("S/2"));
    EXPECT_EQ(june.value(QLatin1String("D17")).toString(), QStringLiteral("06-2026"));
    EXPECT_DOUBLE_EQ(june.value(QLatin1String("AF69")).toDouble(), 4.0); // export 4 x 0.5 x 2
    EXPECT_DOUBLE_EQ(june.value(QLatin1String("AF70")).toDouble(), 8.0); // import 4 x 1 x 2
    EXPECT_DOUBLE_EQ(june.value(QLatin1String("F23")).toDouble(), 99.0);
    const QJsonObject july = readXlsCells(files[2]);
    EXPECT_EQ(july.value(QLatin1String("D17")).toString(), QStringLiteral("07-2026"));
    EXPECT_DOUBLE_EQ(july.value(QLatin1String("C24")).toDouble(), 6.0);
    // The three rows are hours, not readings: one for twin in June, one for x in June and one for
    // x in July. The four June quarters of x count as rows=1 in its own line below.
    EXPECT_TRUE(lines.contains(QStringLiteral("Email.Attach.OSF rows=3 files=3 from=2026-06-01 00:00:00 "
                                              "to=2026-07-01 23:59:59 format=template-xls")))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Email.Attach.OSF.Meter meter=%1 serial=S/2 month=2026-06 rows=1 "
                                              "rawImport=4 rawExport=2 multiplier=2 finalImport=8 finalExport=4")
                                   .arg(x)))
        << lines.join(u'\n').toStdString();
}

// With no template of the interface language in the product folder, a
// scenario's OSF attachments come from the template the station ships in
// that language; an operator's template of another language does not stand in.
struct ShippedLanguage
{
    const char *name;
    int lang;
    // True leaves the OSF0702y.xls that SetUp wrote in place; false has the test delete it first.
    bool turkishOperatorTemplate;
    const char *serialLabel;
    const char *firstImport; // the label of hour 0's import row
};

// Inherits the readings and the request, so the figures expected in the cells are those of the
// test above and only the source of the template differs.
class OsfShippedTemplateFilesTest : public OsfTemplateFilesTest,
                                    public ::testing::WithParamInterface<ShippedLanguage>
{
};

TEST_P(OsfShippedTemplateFilesTest, AttachmentsComeFromTheShippedTemplateOfTheLanguage)
{
    const ShippedLanguage &c = GetParam();
    if (!c.turkishOperatorTemplate) {
        ASSERT_TRUE(QFile::remove(productPath() + QStringLiteral("/OSF0702y.xls")));
    }
    QStringList files;
    BuildOsfTemplateFiles(db(), request(c.lang), files);
    // Stops here on a wrong count, since files[1] and files[2] are read below.
    ASSERT_EQ(files.size(), 3);
    const QJsonObject june = readXlsCells(files[1]);
    EXPECT_EQ(june.value(QLatin1String("B9")).toString(), QString::fromUtf8(c.serialLabel));
    EXPECT_EQ(june.value(QLatin1String("B24")).toString(), QString::fromUtf8(c.firstImport));
    // "OSF TR" is the title SetUp gave the operator's template, so finding it here would mean that
    // the wrong template was filled.
    EXPECT_NE(june.value(QLatin1String("A1")).toString(), QStringLiteral("OSF TR"));
    EXPECT_EQ(june.value(QLatin1String("D9")).toString(), QStringLiteral("S/2"));
    EXPECT_EQ(june.value(QLatin1String("D17")).toString(), QStringLiteral("06-2026"));
    EXPECT_DOUBLE_EQ(june.value(QLatin1String("AF69")).toDouble(), 4.0);
    EXPECT_DOUBLE_EQ(june.value(QLatin1String("AF70")).toDouble(), 8.0);
    EXPECT_FALSE(june.contains(QLatin1String("F23"))) << "an hour without data stays empty";
    const QJsonObject july = readXlsCells(files[2]);
    EXPECT_EQ(july.value(QLatin1String("D17")).toString(), QStringLiteral("07-2026"));
    EXPECT_DOUBLE_EQ(july.value(QLatin1String("C24")).toDouble(), 6.0);
    EXPECT_EQ(QDir(productPath()).entryList({QStringLiteral("OSF0702*")}, QDir::Files),
              c.turkishOperatorTemplate ? QStringList{QStringLiteral("OSF0702y.xls")} : QStringList{})
        << "the product folder gets no template";
}

INSTANTIATE_TEST_SUITE_P(
    Languages, OsfShippedTemplateFilesTest,
    ::testing::Values(ShippedLanguage{"Turkish", 0, false, "Sayaç seri no:", "00:00-01:00 Çekiş"},
                      ShippedLanguage{"English", 1, false, "Meter serial number:", "00:00-01:00 Import"},
                      ShippedLanguage{"German", 2, false, "Zähler-Seriennummer:", "00:00-01:00 Bezug"},
                      ShippedLanguage{"GermanBesideATurkishOperatorTemplate", 2, true, "Zähler-Seriennummer:",
                                      "00:00-01:00 Bezug"}),
    [](const auto &param) { return std::string(param.param.name); });

// Both meters have readings in 2026 only, so a range in 2020 finds none. The log is compared
// whole: a single rows=0 line and no line per meter.
TEST_F(OsfTemplateFilesTest, NoRowsNoFile)
{
    OsfTemplateRequest r = request();
    r.selection.from = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
    r.selection.to = QDateTime(QDate(2020, 1, 2), QTime(0, 0));
    QStringList files;
    BuildOsfTemplateFiles(db(), r, files);
    EXPECT_TRUE(files.isEmpty());
    EXPECT_EQ(lines, QStringList{QStringLiteral("Email.Attach.OSF rows=0")});
}

} // namespace
