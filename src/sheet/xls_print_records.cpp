#include "sheet/xls_print_records.h"

#include "sheet/biff_record.h"
#include "sheet/xls_workbook.h"

#include <algorithm>

using namespace Biff;

namespace {

enum PrintRecordType : std::uint16_t {
    ExternSheet = 0x0017,
    Name = 0x0018,
    WsBool = 0x0081,
    Setup = 0x00A1,
    SupBook = 0x01AE,
};

constexpr unsigned kPaperA4 = 9;
constexpr unsigned kWsBoolDefault = 0x04C1;  // automatic page breaks, outline symbols
constexpr unsigned kWsBoolFitToPage = 0x0100;
constexpr unsigned kSetupPortrait = 0x0002;
constexpr unsigned kNameBuiltIn = 0x0020;
constexpr unsigned char kPrintTitlesName = 0x07;
constexpr unsigned char kArea3d = 0x3B;     // an area on a sheet, absolute
constexpr unsigned char kUnion = 0x10;      // two areas as one list
constexpr unsigned kSelfReference = 0x0401; // SUPBOOK of the workbook's own sheets

// An absolute area on the sheet that the link table's entry refers to.
void putArea3d(QByteArray &formula, unsigned sheetEntry, int firstRow, int lastRow, int firstColumn,
               int lastColumn)
{
    putU8(formula, kArea3d);
    putU16(formula, sheetEntry);
    putU16(formula, static_cast<unsigned>(firstRow));
    putU16(formula, static_cast<unsigned>(lastRow));
    putU16(formula, static_cast<unsigned>(firstColumn));
    putU16(formula, static_cast<unsigned>(lastColumn));
}

// Whole columns, then whole rows, as a list when there are both.
QByteArray printTitlesFormula(const XlsPageSetup &setup, unsigned sheetEntry)
{
    QByteArray formula;
    if (setup.titleColumns)
        putArea3d(formula, sheetEntry, 0, kMaxRows - 1, setup.titleColumns->first, setup.titleColumns->last);
    if (setup.titleRows)
        putArea3d(formula, sheetEntry, setup.titleRows->first, setup.titleRows->last, 0, kMaxColumns - 1);
    if (setup.titleColumns && setup.titleRows)
        putU8(formula, kUnion);
    return formula;
}

} // namespace

void appendPageSetupRecords(QByteArray &stream, const XlsPageSetup &setup)
{
    if (setup.isDefault())
        return;
    QByteArray wsBool;
    putU16(wsBool, kWsBoolDefault | (setup.fitsToPages() ? kWsBoolFitToPage : 0));
    appendRecord(stream, WsBool, wsBool);

    QByteArray d;
    putU16(d, kPaperA4);
    putU16(d, 100); // scale, when not fitted
    putU16(d, 1);   // first page number
    putU16(d, static_cast<unsigned>(setup.fitPagesWide));
    putU16(d, static_cast<unsigned>(setup.fitPagesTall));
    putU16(d, setup.landscape ? 0 : kSetupPortrait); // pages down, then across
    putU16(d, 600); // resolution, dots per inch
    putU16(d, 600);
    putDouble(d, 0.5); // header and footer margins, inches
    putDouble(d, 0.5);
    putU16(d, 1); // copies
    appendRecord(stream, Setup, d);
}

void appendPrintTitleNames(QByteArray &stream, const std::deque<XlsSheet> &sheets)
{
    const bool anyTitles = std::any_of(sheets.begin(), sheets.end(),
                                       [](const XlsSheet &sheet) { return sheet.pageSetup().hasTitles(); });
    if (!anyTitles)
        return;
    QByteArray supBook;
    putU16(supBook, static_cast<unsigned>(sheets.size()));
    putU16(supBook, kSelfReference);
    appendRecord(stream, SupBook, supBook);

    // One link entry per sheet: entry i is sheet i.
    QByteArray externSheet;
    putU16(externSheet, static_cast<unsigned>(sheets.size()));
    for (size_t i = 0; i < sheets.size(); ++i) {
        putU16(externSheet, 0); // the SUPBOOK above
        putU16(externSheet, static_cast<unsigned>(i));
        putU16(externSheet, static_cast<unsigned>(i));
    }
    appendRecord(stream, ExternSheet, externSheet);

    for (size_t i = 0; i < sheets.size(); ++i) {
        const XlsPageSetup &setup = sheets[i].pageSetup();
        if (!setup.hasTitles())
            continue;
        const QByteArray formula = printTitlesFormula(setup, static_cast<unsigned>(i));
        QByteArray d;
        putU16(d, kNameBuiltIn);
        putU8(d, 0); // no keyboard shortcut
        putU8(d, 1); // a built-in name is one character
        putU16(d, static_cast<unsigned>(formula.size()));
        putU16(d, 0);
        putU16(d, static_cast<unsigned>(i + 1)); // the name belongs to the sheet
        for (int text = 0; text < 4; ++text)
            putU8(d, 0); // no menu, description, help or status text
        putU8(d, 0);     // the name's character, 8 bits
        putU8(d, kPrintTitlesName);
        d.append(formula);
        appendRecord(stream, Name, d);
    }
}
