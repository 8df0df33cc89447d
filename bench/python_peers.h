#pragma once

// The python peers that the export and sheet benchmarks hold the station's
// writers against, and the reader that compares two outputs cell by cell.

#include "db/database.h"

#include <QFileInfo>
#include <QString>

namespace python_peers {

// The peers run under the system's python, which has the modules.
inline const QString kPython = QStringLiteral("/usr/bin/python3");

// A plain copy of the station's database, made by SQLCipher from its file
// once (python's sqlite3 cannot open the encrypted one).
inline void makePlainCopy(const ConnectionParams &params, const QString &path)
{
    if (QFileInfo::exists(path))
        return;
    Database db = Database::open(params);
    db.prepare("ATTACH DATABASE :path AS plain KEY ''").bind(":path", path).execute();
    db.exec("SELECT sqlcipher_export('plain')");
    db.exec("DETACH DATABASE plain");
}

// The "P01" export of scenario 1 between two stored times, done as the
// station does it: the scenario's meters in order of serial number (and id),
// the meters sharing a serial read together by a statement of their own,
// their rows in time order; every row written as it is read, with the csv
// module (";" separated, every value quoted, UTF-8 with a byte-order mark,
// CR LF) or xlsxwriter in constant-memory mode.
// Arguments: CSV|XLSX, plain database copy, first, last, output file.
// Prints "rows seconds megabytes peak-KiB grown-KiB", the growth counted
// from the resident set once the database is open and its first page read.
inline const char *const kExport = R"py(
import csv, sqlite3, sys, time, os
fmt, db, first, last, path = sys.argv[1:6]
if fmt != 'CSV':
    import xlsxwriter
def status(key):
    return int([l.split()[1] for l in open('/proc/self/status') if l.startswith(key + ':')][0])
con = sqlite3.connect(db)
con.execute('SELECT count(*) FROM sqlite_master').fetchone()
idle = status('VmRSS')
t = time.perf_counter()
groups = []
for mid, serial in con.execute('SELECT m.Id, m.SerialNumber FROM Meter m WHERE m.Id IN '
                               '(SELECT MeterId FROM SenaryoSayac WHERE SenaryoId = 1) ORDER BY m.SerialNumber, m.Id'):
    if not groups or groups[-1][0] != serial:
        groups.append((serial, []))
    groups[-1][1].append(mid)
channels = ', '.join('d.c%d' % k for k in range(1, 17))
def gen():
    for serial, ids in groups:
        rows = con.execute(
            'SELECT d.MeterId, m.SerialNumber, m.AboneNo, m.FirmaAdi, m.KontakKisi, m.Eposta, m.Mult, '
            "d.MeterDateTime, 'P.01', " + channels + ' FROM MeterData d JOIN Meter m ON m.Id = d.MeterId '
            'WHERE d.MeterId IN (%s) AND d.MeterDateTime >= ? AND d.MeterDateTime <= ? '
            'ORDER BY d.MeterDateTime' % ', '.join('?' * len(ids)), (*ids, first, last))
        for r in rows:
            row = list(r[:9])
            for v in r[9:]:
                row += [v, None, None]
            yield row
head = ['MeterId', 'SerialNumber', 'AboneNo', 'FirmaAdi', 'KontakKisi', 'Eposta', 'Mult', 'MeterDateTime', 'RecordType']
for k in range(1, 17):
    head += ['c%d' % k, 'c%d_ObisCode' % k, 'c%d_Exponent' % k]
n = 0
if fmt == 'CSV':
    with open(path, 'w', encoding='utf-8-sig', newline='') as f:
        w = csv.writer(f, delimiter=';', quoting=csv.QUOTE_ALL, lineterminator='\r\n')
        w.writerow(head)
        for r in gen():
            w.writerow(['' if v is None else v for v in r]); n += 1
else:
    book = xlsxwriter.Workbook(path, {'constant_memory': True})
    sheet = book.add_worksheet('P01')
    sheet.write_row(0, 0, head)
    for r in gen():
        n += 1
        sheet.write_row(n, 0, r)
    book.close()
s = time.perf_counter() - t
print(n, '%.4f' % s, '%.2f' % (os.path.getsize(path) / 1e6), status('VmHWM'), status('VmHWM') - idle)
)py";

// Reads two files of one format (CSV, XLS or XLSX; a workbook's first sheet)
// back and compares them cell by cell: texts as texts, numbers as numbers
// (each writer spells a number its own way), empty cells at a row's end
// left out. Arguments: format, ours, theirs. Prints "same N" (rows) or the
// first row that differs.
inline const char *const kCompareCells = R"py(
import csv, sys
fmt, ours, theirs = sys.argv[1:4]
def rows(path):
    if fmt == 'CSV':
        with open(path, encoding='utf-8-sig', newline='') as f:
            yield from csv.reader(f, delimiter=';')
    elif fmt == 'XLS':
        import xlrd
        sheet = xlrd.open_workbook(path, on_demand=True).sheet_by_index(0)
        for r in range(sheet.nrows):
            yield sheet.row_values(r)
    else:
        import openpyxl
        book = openpyxl.load_workbook(path, read_only=True)
        for r in book.worksheets[0].iter_rows(values_only=True):
            yield ['' if v is None else v for v in r]
def same(a, b):
    if a == b:
        return True
    try:
        return abs(float(a) - float(b)) <= 1e-9 * max(1.0, abs(float(b)))
    except (TypeError, ValueError):
        return str(a) == str(b)
n = 0
try:
    for n, (a, b) in enumerate(zip(rows(ours), rows(theirs), strict=True), 1):
        a, b = list(a), list(b)
        while a and a[-1] == '': a.pop()
        while b and b[-1] == '': b.pop()
        if len(a) != len(b) or not all(same(x, y) for x, y in zip(a, b)):
            print('row %d differs: %r against %r' % (n, a[:12], b[:12])); sys.exit(0)
except ValueError:
    print('row counts differ after row %d' % n); sys.exit(0)
print('same', n)
)py";

} // namespace python_peers
