#include "readings/index_sheet.h"

#include "sheet/xls_workbook.h"

namespace {

// Shows a readout number with the decimals the meter wrote: "0", "0.0",
// "0.000" ...
QString decimalsFormat(int decimals)
{
    return decimals > 0 ? QStringLiteral("0.") + QString(decimals, u'0') : QStringLiteral("0");
}

} // namespace

void writeSheetRow(XlsSheet &sheet, int row, const IndexSheetRow &values)
{
    for (size_t i = 0; i < values.size(); ++i) {
        const int column = static_cast<int>(i);
        const SheetValue &value = values[i];
        if (const auto *text = std::get_if<QString>(&value))
            sheet.setText(row, column, *text);
        else if (const auto *number = std::get_if<SheetNumber>(&value))
            sheet.setNumber(row, column, number->value, decimalsFormat(number->decimals));
        else if (const auto *when = std::get_if<QDateTime>(&value))
            sheet.setDateTime(row, column, *when);
    }
}

void fillIndexSheet(XlsSheet &sheet, const IndexRecords &records, const QString &brand, int lang,
                    const QString &longTime)
{
    // The value and record-date columns are as wide as a date: the sheet
    // prints one page wide, as many pages down as its rows need.
    XlsPageSetup oneWide;
    oneWide.fitPagesWide = 1;
    sheet.setPageSetup(oneWide);
    writeSheetRow(sheet, 0, indexSheetHeader(lang));
    for (qsizetype i = 0; i < records.size(); ++i)
        writeSheetRow(sheet, static_cast<int>(i) + 2,
                      buildIndexRow(records.at(i).parts.toStrings(), brand, lang, longTime));
}
