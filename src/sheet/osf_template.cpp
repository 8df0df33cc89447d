/*
 * Fills the monthly OSF table by opening the template, setting its cells in memory and saving once
 * at the end, so an error on the way leaves outputPath untouched.
 */
#include "sheet/osf_template.h"

#include "sheet/sheet_error.h"
#include "sheet/xls_template.h"

void fillOsfTemplate(const QString &templatePath, const QString &outputPath,
                     const QString &serialNumber, const QString &monthText,
                     const std::vector<OsfHourValues> &hours)
{
    XlsTemplate sheet(templatePath);
    sheet.setText(OsfCells::kSerialRow, OsfCells::kSerialColumn, serialNumber);
    sheet.setText(OsfCells::kMonthRow, OsfCells::kMonthColumn, monthText);
    for (const OsfHourValues &hour : hours) {
        if (!hour.slotStart.isValid())
            throw SheetError(QStringLiteral("Cannot fill %1: an hour of meter %2 has no valid time")
                                 .arg(outputPath, serialNumber));
        // Hour 13 of day 5 goes to rows 48 (export) and 49 (import), column 6, all counted from 0.
        const int h = hour.slotStart.time().hour();
        const int column = OsfCells::dayColumn(hour.slotStart.date().day());
        sheet.setNumber(OsfCells::exportRow(h), column, hour.exportEnergy);
        sheet.setNumber(OsfCells::importRow(h), column, hour.importEnergy);
    }
    sheet.saveAs(outputPath);
}
