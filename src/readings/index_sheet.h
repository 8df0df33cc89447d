#pragma once

#include "readings/index_rows.h"
#include "readings/readout_records.h"

class XlsSheet;

// Writes a row of reading-sheet values (numbers with their readout's
// decimals, date-times "dd.mm.yyyy hh:mm:ss") into `row` of the sheet.
void writeSheetRow(XlsSheet &sheet, int row, const IndexSheetRow &values);

// The index sheet of a readout: the header in row 0, row 1 empty, record i
// (cleaned line i) in row i + 2; the meter's clock in the long time format
// `longTime`. It prints one page wide.
void fillIndexSheet(XlsSheet &sheet, const IndexRecords &records, const QString &brand, int lang,
                    const QString &longTime);
