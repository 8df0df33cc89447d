/*
 * Reads facts out of .xls files by running small Python programs built on xlrd in a separate
 * python3 process, so that tests can compare them with what they expect. Each public function
 * picks one embedded program and passes it to a runner, which waits for the process, reports
 * trouble to gtest and turns standard output into lines or a map. Programs and runners share one
 * format: a record per line and, for the map, a key, a tab and a value.
 */
#include "support/xls_cells.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// A negative index selects the last sheet flagged as selected, or the first visible one if none
// is. Line breaks inside a cell are written as a backslash and an "n", since a real one would
// split the record. xlrd holds numbers as floats, so a cell with 5 gives "number:5.0".
const char kDumpProgram[] = R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
index = int(sys.argv[2])
if index < 0:
    index = [i for i in range(book.nsheets) if book.sheet_by_index(i).sheet_visible][0]
    for i in range(book.nsheets):
        if book.sheet_by_index(i).sheet_selected:
            index = i
sh = book.sheet_by_index(index)
for r in range(sh.nrows):
    for c in range(sh.ncols):
        cell = sh.cell(r, c)
        if cell.ctype in (0, 6):
            continue
        if cell.ctype == 3:
            t = xlrd.xldate_as_tuple(cell.value, book.datemode)
            v = 'date:%04d-%02d-%02d %02d:%02d:%02d' % t
        elif cell.ctype == 2:
            v = 'number:' + repr(cell.value)
        else:
            v = 'text:' + cell.value
        sys.stdout.buffer.write(('%d,%d\t%s\n' % (r, c, v.replace('\n', '\\n'))).encode('utf-8'))
)PY";

// formatting_info=True is needed, because xlrd gives cells no format index without it. Type 0 is a
// cell with no record and is skipped; type 6 is a blank cell that carries a format and is kept.
const char kFormatProgram[] = R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
index = 0
for i in range(book.nsheets):
    if book.sheet_by_index(i).sheet_selected:
        index = i
sh = book.sheet_by_index(index)
for r in range(sh.nrows):
    for c in range(sh.ncols):
        cell = sh.cell(r, c)
        if cell.ctype == 0:
            continue
        fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
        sys.stdout.buffer.write(('%d,%d\t%s\n' % (r, c, fmt)).encode('utf-8'))
)PY";

// The upper bounds in xlrd are exclusive, hence the "- 1": rowxlo 0 and rowxhi 2 give "rows 0-1".
// An area 256 columns wide is a set of whole rows and one 65536 rows high a set of whole columns,
// the limits of an .xls sheet.
const char kPrintTitlesProgram[] = R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
for name in book.name_obj_list:
    if name.name != 'Print_Titles':
        continue
    spans = []
    for a in name.result.value:
        if a.colxlo == 0 and a.colxhi == 256:
            spans.append('rows %d-%d' % (a.rowxlo, a.rowxhi - 1))
        elif a.rowxlo == 0 and a.rowxhi == 65536:
            spans.append('columns %d-%d' % (a.colxlo, a.colxhi - 1))
        else:
            spans.append('area %d-%d %d-%d' % (a.rowxlo, a.rowxhi - 1, a.colxlo, a.colxhi - 1))
    print('sheet %d: %s' % (name.scope, ', '.join(spans)))
)PY";

// Line style 1 is thin. The test looks at the cell's own format, so a line that belongs to a
// neighbouring cell does not count.
const char kFramedProgram[] = R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
index = 0
for i in range(book.nsheets):
    if book.sheet_by_index(i).sheet_selected:
        index = i
sh = book.sheet_by_index(index)
for r in range(sh.nrows):
    for c in range(sh.ncols):
        b = book.xf_list[sh.cell_xf_index(r, c)].border
        if (b.left_line_style, b.right_line_style, b.top_line_style, b.bottom_line_style) == (1, 1, 1, 1):
            print('%d,%d' % (r, c))
)PY";

// EXPECT is used because the fatal ASSERT macros do not compile in a function that returns a
// value; after a failure the caller still gets whatever was printed.
QStringList runLinesProgram(const char *program, const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(program), path});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// With "-c" the arguments that follow the program text start at sys.argv[1]. The map sorts its
// keys as text, so "10,0" comes before "2,0".
QMap<QString, QString> runCellProgram(const char *program, const QStringList &arguments)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral("-c"), QString::fromUtf8(program)} + arguments);
    EXPECT_TRUE(python.waitForFinished(60000));
    const QString errors = QString::fromUtf8(python.readAllStandardError());
    EXPECT_EQ(python.exitCode(), 0) << errors.toStdString();
    QMap<QString, QString> cells;
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // The key holds no tab, so cutting at the first one keeps tabs that belong to the value.
        const qsizetype tab = line.indexOf(u'\t');
        cells.insert(line.left(tab), line.mid(tab + 1));
    }
    return cells;
}

} // namespace

namespace xlrd_read {

QMap<QString, QString> readXlsCells(const QString &path, int sheet)
{
    return runCellProgram(kDumpProgram, {path, QString::number(sheet)});
}

QMap<QString, QString> readXlsNumberFormats(const QString &path)
{
    return runCellProgram(kFormatProgram, {path});
}

QStringList readXlsPrintTitles(const QString &path)
{
    return runLinesProgram(kPrintTitlesProgram, path);
}

QStringList readXlsFramedCells(const QString &path)
{
    return runLinesProgram(kFramedProgram, path);
}

} // namespace xlrd_read
