// An index sheet as people see it: opened in Gnumeric and in LibreOffice,
// its values read as the meter wrote them beside the whole reading date, and
// printed on one page.
#include "readings/index_sheet.h"
#include "readings/readout_records.h"
#include "sheet/xls_workbook.h"

#include "support/printed_pages.h"
#include "support/station_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// A table readout with values of one, three and four decimals, whole
// numbers, and the two dates that widen the value and record-date columns.
const QString kReadout = QStringLiteral("/EMH5\\@01LZQJL0014F\r\n\x02") +
                         QStringLiteral("0.9.1(101530)\r\n0.9.2(240315)\r\n1.8.0(000123.456*kWh)\r\n"
                                        "1.8.1(020.002*kWh)\r\n1.8.2(0123.4500*kWh)\r\n1.8.3(000100*kWh)\r\n"
                                        "1-0:1.8.0*03(001234.5*kWh)\r\n1-1:1.6.0(000012.345*kW)(24-03-15 10:15)\r\n"
                                        "1-1:2.8.0(000000.001*kWh)\r\nC.86.0(00000000)\r\n!\r\n\x03") +
                         QStringLiteral("X");

// The cells of column D ("Değer") as the program shows them, one per row.
const QStringList kShownValues{
    QStringLiteral("Değer"),      QString(),          QStringLiteral("10:15:30"),  QStringLiteral("15.03.2024 00:00:00"),
    QStringLiteral("123.456"),    QStringLiteral("20.002"), QStringLiteral("123.4500"), QStringLiteral("100"),
    QStringLiteral("1234.5"),     QStringLiteral("12.345"), QStringLiteral("0.001"),    QStringLiteral("00000000"),
};

class IndexSheetViewTest : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        // Code names are Windows-1254 text ("\xe7" is "ç").
        QFile names(productPath() + QStringLiteral("/EMHtr.ini"));
        ASSERT_TRUE(names.open(QIODevice::WriteOnly));
        names.write("1.8.0=Aktif Enerji Toplam\n1.8.1=Aktif Enerji T1\n1.8.2=Aktif Enerji T2\n"
                    "1.8.3=Aktif Enerji T3\n1.6.0=Maksimum Demant\n2.8.0=Reaktif Enerji\n0.9.1=Saat\n"
                    "0.9.2=Tarih\nC.86.0=Saya\xe7 Durumu\n");
    }

    // The readout's index sheet saved as a reading file, in Turkish.
    QString saveSheet()
    {
        const IndexReadout readout(kReadout);
        XlsWorkbook book;
        fillIndexSheet(book.addSheet(QStringLiteral("Sheet1")), readout.parts().records, readout.parts().brand, 0,
                       QStringLiteral("HH:mm:ss"));
        const QString path = pathIn(QStringLiteral("2026_1218_101530_12345678_TABLO.xls"));
        book.save(path);
        return path;
    }

    // Column D of the CSV file, one line per row.
    static QStringList columnD(const QString &csvPath)
    {
        QFile file(csvPath);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << csvPath.toStdString();
        QStringList values;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            QStringList fields = line.trimmed().split(u',');
            for (QString &field : fields)
                field.remove(u'"');
            values << fields.value(3);
        }
        return values;
    }

    static void run(const QString &program, const QStringList &arguments, const char *package)
    {
        const QString found = QStandardPaths::findExecutable(program);
        ASSERT_FALSE(found.isEmpty()) << program.toStdString() << " is not installed: scripts/dependencies.sh "
                                      << "installs " << package;
        QProcess process;
        process.start(found, arguments);
        ASSERT_TRUE(process.waitForFinished(180000)) << program.toStdString() << " did not finish";
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
};

TEST_F(IndexSheetViewTest, GnumericShowsTheValuesAsTheMeterWroteThem)
{
    const QString sheet = saveSheet();
    const QString csv = pathIn(QStringLiteral("gnumeric.csv"));
    // As shown in the cells, with their formats.
    run(QStringLiteral("ssconvert"),
        {QStringLiteral("--export-type=Gnumeric_stf:stf_assistant"), QStringLiteral("-O"),
         QStringLiteral("separator=, format=preserve"), sheet, csv},
        "gnumeric");
    EXPECT_EQ(columnD(csv).join(u'|').toStdString(), kShownValues.join(u'|').toStdString());
}

TEST_F(IndexSheetViewTest, LibreOfficeShowsTheValuesAsTheMeterWroteThem)
{
    const QString sheet = saveSheet();
    const QString outDir = pathIn(QStringLiteral("csv"));
    run(QStringLiteral("soffice"),
        {QStringLiteral("-env:UserInstallation=file://") + pathIn(QStringLiteral("lo-profile")),
         QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
         // Comma-separated UTF-8, cells as shown.
         QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"), outDir, sheet},
        "libreoffice-calc-nogui");
    EXPECT_EQ(columnD(outDir + u'/' + QFileInfo(sheet).completeBaseName() + QStringLiteral(".csv"))
                  .join(u'|')
                  .toStdString(),
              kShownValues.join(u'|').toStdString());
}

TEST_F(IndexSheetViewTest, PrintsOnOnePage)
{
    const std::vector<PrintedPage> pages = printWithLibreOffice(saveSheet(), pathIn(QStringLiteral("print")));
    ASSERT_EQ(pages.size(), 1u);
    for (const char *text : {"OBIS KODU", "Değer", "Oluşma Tarihi", "Tip", "Sayaç Durumu", "123.456"})
        EXPECT_TRUE(pages.front().text.contains(QString::fromUtf8(text))) << text << " in\n"
                                                                          << pages.front().text.toStdString();
}

} // namespace
