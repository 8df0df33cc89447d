/*
 * Builds the empty monthly energy table in which the station later fills in its values, once for
 * each language. Texts come from osfTemplateLanguages, while the cells that get filled are placed
 * through OsfCells, so template and filling code agree on positions. writeOsfTemplate sets labels,
 * formatted blank cells and the print setup in a workbook, and saves it as its last step.
 */
#include "osf_template_book.h"

#include "sheet/osf_template.h"
#include "sheet/xls_workbook.h"

namespace {

// Rows and columns from 0, as OsfCells counts them.
constexpr int kTitleRow = 0;
constexpr int kNoteRow = 2;
constexpr int kLabelColumn = 1;      // column B: labels and hours
constexpr int kDayRow = OsfCells::kFirstHourRow - 1; // row 22: the days
constexpr int kHours = 24;
// The longest month; the template is not tied to one, so shorter months leave columns empty.
constexpr int kDays = 31;

// The value cells: three decimals, in thin lines.
const XlsStyle kValueStyle{.numberFormat = QStringLiteral("#,##0.000"), .framed = true};
// The spreadsheet format for text: a serial number such as 00123 keeps its leading zeros.
const QString kTextFormat = QStringLiteral("@");

QString hourSpan(int hour)
{
    // Both hours are padded to two digits: 9 gives "09:00-10:00", and the last hour, 23, gives
    // "23:00-24:00".
    return QStringLiteral("%1:00-%2:00").arg(hour, 2, 10, QLatin1Char('0')).arg(hour + 1, 2, 10, QLatin1Char('0'));
}

} // namespace

const std::vector<OsfTemplateTexts> &osfTemplateLanguages()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The texts are matched to the fields of OsfTemplateTexts by position: all are
    // QStrings, so a swapped pair, such as export and import, would still compile.
    static const std::vector<OsfTemplateTexts> languages = {
        {QStringLiteral("OSF0702y.xls"), QStringLiteral("Aylık Saatlik Enerji Tablosu (OSF)"),
         QStringLiteral("Saatlik aktif enerji, sayaç çarpanı uygulanmış"), QStringLiteral("Sayaç seri no:"),
         QStringLiteral("Dönem (ay-yıl):"), QStringLiteral("Saat \\ Gün"), QStringLiteral("Veriş"),
         QStringLiteral("Çekiş")},
        {QStringLiteral("OSF0702e.xls"), QStringLiteral("Monthly Hourly Energy Table (OSF)"),
         QStringLiteral("Hourly active energy, meter multiplier applied"), QStringLiteral("Meter serial number:"),
         QStringLiteral("Period (month-year):"), QStringLiteral("Hour \\ Day"), QStringLiteral("Export"),
         QStringLiteral("Import")},
        {QStringLiteral("OSF0702d.xls"), QStringLiteral("Monatliche Stundenenergie-Tabelle (OSF)"),
         QStringLiteral("Stündliche Wirkenergie, mit dem Zählerfaktor multipliziert"),
         QStringLiteral("Zähler-Seriennummer:"), QStringLiteral("Zeitraum (Monat-Jahr):"),
         QStringLiteral("Stunde \\ Tag"), QStringLiteral("Lieferung"), QStringLiteral("Bezug")},
    };
    return languages;
}

void writeOsfTemplate(const QString &path, const OsfTemplateTexts &texts)
{
    // The path is not used before save at the end, so an error while filling the sheet leaves an
    // existing file alone.
    XlsWorkbook book;
    XlsSheet &sheet = book.addSheet(QStringLiteral("OSF"));
    sheet.setText(kTitleRow, 0, texts.title, true);
    sheet.setText(kNoteRow, 0, texts.note);

    // The station writes the serial number and the month as texts.
    sheet.setText(OsfCells::kSerialRow, kLabelColumn, texts.serialLabel, true);
    // A blank cell carries a format without a value, ready for the text put there later.
    sheet.setBlank(OsfCells::kSerialRow, OsfCells::kSerialColumn, kTextFormat);
    sheet.setText(OsfCells::kMonthRow, kLabelColumn, texts.monthLabel, true);
    sheet.setBlank(OsfCells::kMonthRow, OsfCells::kMonthColumn, kTextFormat);

    // The days across, the hours down: two rows an hour, export first.
    sheet.setText(kDayRow, kLabelColumn, texts.corner, true);
    for (int day = 1; day <= kDays; ++day) {
        // Days count from 1 and are stored as numbers; the format "0" shows them without decimals.
        sheet.setNumber(kDayRow, OsfCells::dayColumn(day), day, QStringLiteral("0"));
        sheet.setColumnWidth(OsfCells::dayColumn(day), 10);
    }
    // Hours count from 0, unlike the days. Hour 0 gets the labels "00:00-01:00 Export" and
    // "00:00-01:00 Import" in the English template.
    for (int hour = 0; hour < kHours; ++hour) {
        sheet.setText(OsfCells::exportRow(hour), kLabelColumn, hourSpan(hour) + u' ' + texts.exportLabel);
        sheet.setText(OsfCells::importRow(hour), kLabelColumn, hourSpan(hour) + u' ' + texts.importLabel);
        for (int day = 1; day <= kDays; ++day) {
            sheet.setBlank(OsfCells::exportRow(hour), OsfCells::dayColumn(day), kValueStyle);
            sheet.setBlank(OsfCells::importRow(hour), OsfCells::dayColumn(day), kValueStyle);
        }
    }
    // Column A can be this narrow because the title and the note run over into the empty cells to
    // their right. Text in column B of those rows would cut them off.
    sheet.setColumnWidth(0, 3);
    sheet.setColumnWidth(kLabelColumn, 24);

    // On paper: landscape, the month one page wide, the days and the hours
    // on every page.
    XlsPageSetup page;
    page.landscape = true;
    page.fitPagesWide = 1;
    // A span names its first and last index, so this is the day row alone, and the next one is
    // columns A and B.
    page.titleRows = XlsSpan{kDayRow, kDayRow};
    page.titleColumns = XlsSpan{0, kLabelColumn};
    sheet.setPageSetup(page);
    book.save(path);
}
