#include "readings/index_sheet.h"

#include "sheet/xls_workbook.h"

void writeSheetRow(XlsSheet &sheet, int row, const IndexSheetRow &values)
{
    for (size_t i = 0; i < values.size(); ++i) {
        const int column = static_cast<int>(i);
        const SheetValue &value = values[i];
        if (const auto *text = std::get_if<QString>(&value))
            sheet.setText(row, column, *text);
        else if (const auto *number = std::get_if<double>(&value))
            sheet.setNumber(row, column, *number);
        else if (const auto *when = std::get_if<QDateTime>(&value))
            sheet.setDateTime(row, column, *when);
    }
}

void fillIndexSheet(XlsSheet &sheet, const IndexRecords &records, const QString &brand, int lang,
                    const QString &longTime)
{
    writeSheetRow(sheet, 0, indexSheetHeader(lang));
    for (qsizetype i = 0; i < records.size(); ++i)
        writeSheetRow(sheet, static_cast<int>(i) + 2,
                      buildIndexRow(records.at(i).parts.toStrings(), brand, lang, longTime));
}
