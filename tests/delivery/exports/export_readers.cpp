/*
 * Turns written export files back into JSON by running embedded Python scripts, so tests compare
 * them with parsers that share no code with the exporter. Each function hands its script and
 * arguments to runPythonReader, and the one JSON line the script prints comes back as a
 * QJsonObject. The scripts also assert layout details that parsing alone would hide, such as the
 * byte-order mark and the line ends.
 */
#include "export_readers.h"

#include "../reports/delivery_db_fixture.h"

#include <QJsonDocument>

namespace {

// CSV and TXT values stay strings and an empty field becomes null, while XML tells null from empty
// text by its null attribute. XLSX cells are placed by their reference, so "AB12" gives 1 * 26 + 2
// - 1 = column 27 counted from zero, and a cell absent from a row reads as null.
const char *kReader = R"py(
import csv, json, sys, zipfile, re
import xml.etree.ElementTree as ET
fmt, path = sys.argv[1], sys.argv[2]
out = {"headings": None, "rows": [], "extra": {}}
raw = open(path, 'rb').read()
if fmt in ('CSV', 'TXT', 'XML', 'JSON'):
    assert raw.startswith(b'\xef\xbb\xbf'), 'no byte-order mark'
if fmt in ('CSV', 'TXT'):
    assert b'\r\n' in raw
    rows = list(csv.reader(open(path, encoding='utf-8-sig', newline=''), delimiter=';' if fmt == 'CSV' else '\t'))
    out["headings"] = rows[0]
    out["rows"] = [[None if v == '' else v for v in r] for r in rows[1:]]
elif fmt == 'JSON':
    text = open(path, encoding='utf-8-sig').read()
    assert '\n' not in text
    d = json.loads(text)
    out["rows"] = [list(r.values()) for r in d["rows"]]
    out["headings"] = list(d["rows"][0].keys()) if d["rows"] else None
    out["extra"] = {k: v for k, v in d.items() if k != "rows"}
    out["extra"]["keys"] = list(d.keys())
elif fmt == 'XML':
    root = ET.parse(path).getroot()
    assert root.tag == 'VemraLokExport'
    for rec in root:
        assert rec.tag == 'Record'
        out["rows"].append([None if c.get('null') == 'true' else (c.text or '') for c in rec])
        out["headings"] = [c.tag for c in rec]
        out["extra"].setdefault("names", [c.get('name') for c in rec])
elif fmt == 'XLSX':
    z = zipfile.ZipFile(path)
    names = z.namelist()
    out["extra"]["parts"] = names
    ns = {'s': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
    wb = ET.fromstring(z.read('xl/workbook.xml'))
    out["extra"]["sheet"] = wb.find('s:sheets/s:sheet', ns).get('name')
    sheet = ET.fromstring(z.read('xl/worksheets/sheet1.xml'))
    def col(ref):
        n = 0
        for ch in re.match('[A-Z]+', ref).group(0):
            n = n * 26 + ord(ch) - 64
        return n - 1
    grid = []
    for row in sheet.find('s:sheetData', ns):
        cells = {}
        for c in row:
            if c.get('t') == 'inlineStr':
                cells[col(c.get('r'))] = c.find('s:is/s:t', ns).text or ''
            else:
                cells[col(c.get('r'))] = float(c.find('s:v', ns).text)
        grid.append(cells)
    width = max([max(r.keys()) + 1 for r in grid if r] + [0])
    rows = [[r.get(i) for i in range(width)] for r in grid]
    out["headings"] = rows[0] if rows else None
    out["rows"] = rows[1:]
print(json.dumps(out))
)py";

// Cell types 1 and 2 are text and number in xlrd; other cells are left out of the result, so a
// missing key means neither was found there.
const char *kXlsReader = R"py(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_index(0)
out = {}
for r in range(sheet.nrows):
    for c in range(sheet.ncols):
        cell = sheet.cell(r, c)
        if cell.ctype in (1, 2):
            out[xlrd.cellname(r, c)] = cell.value
print(json.dumps(out))
)py";

} // namespace

// The format must be in upper case, as the script compares it exactly; an unknown one matches no
// branch and gives null headings and no rows. Output that is not JSON gives an empty object.
QJsonObject readExportFile(const QString &format, const QString &path)
{
    const QString output = runPythonReader(QString::fromUtf8(kReader), {format, path});
    return QJsonDocument::fromJson(output.toUtf8()).object();
}

// Keys are cell names, so row 8 and column 3 counted from zero come back as "D9".
QJsonObject readXlsCells(const QString &path)
{
    const QString output = runPythonReader(QString::fromUtf8(kXlsReader), {path});
    return QJsonDocument::fromJson(output.toUtf8()).object();
}
