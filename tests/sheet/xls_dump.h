#pragma once

#include <QString>

// A python3-xlrd program that prints every sheet and cell of the .xls file
// named by its first argument, one line per cell:
//   sheet <index> <name> <rows> <columns>
//   <row> <column> <kind> <value> | <number format> | <bold>
// Dates print as their tuple; each selected sheet first as "selected <index>".
inline QString xlrdDumpProgram()
{
    return QStringLiteral(R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True, ragged_rows=True)
for si in range(book.nsheets):
    if book.sheet_by_index(si).sheet_selected:
        print('selected', si)
kinds = {0: 'empty', 1: 'text', 2: 'number', 3: 'date', 4: 'bool', 5: 'error', 6: 'blank'}
for si in range(book.nsheets):
    sh = book.sheet_by_index(si)
    print('sheet', si, sh.name, sh.nrows, sh.ncols)
    for r in range(sh.nrows):
        for c in range(sh.row_len(r)):
            cell = sh.cell(r, c)
            if cell.ctype in (0, 6):
                continue
            xf = book.xf_list[cell.xf_index]
            fmt = book.format_map[xf.format_key].format_str
            bold = book.font_list[xf.font_index].bold
            value = cell.value
            if cell.ctype == 3:
                value = xlrd.xldate_as_tuple(value, book.datemode)
            elif cell.ctype == 2:
                value = repr(value)
            print(r, c, kinds[cell.ctype], value, '|', fmt, '|', bold)
)PY");
}
