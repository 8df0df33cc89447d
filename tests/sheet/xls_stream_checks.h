#pragma once

// python3 programs that check a workbook stream as Excel reads it, with
// xlrd's own compound file reader.

// Walks the string table of the workbook stream record by record, as Excel
// does: every string parses, the table ends with its last CONTINUE, and each
// EXTSST bucket points at the stream position (and offset in its record) of
// its first string.
inline constexpr char kCheckStringTable[] = R"PY(
import sys, struct, xlrd.compdoc as cd
data = open(sys.argv[1], 'rb').read()
s = cd.CompDoc(data).get_named_stream('Workbook')
pos = 0; recs = []
while pos + 4 <= len(s):
    t, n = struct.unpack_from('<HH', s, pos)
    if t == 0 and n == 0: break
    recs.append((t, pos, s[pos+4:pos+4+n])); pos += 4 + n
i = [k for k, r in enumerate(recs) if r[0] == 0xFC][0]
parts = [recs[i]]
k = i + 1
while recs[k][0] == 0x3C: parts.append(recs[k]); k += 1
ext = recs[k]; assert ext[0] == 0xFF, hex(ext[0])
total, unique = struct.unpack_from('<II', parts[0][2], 0)
starts = []  # (absolute position, record start)
pi, off = 0, 8
def need():
    global pi, off
    if off >= len(parts[pi][2]): pi += 1; off = 0
for n in range(unique):
    need()
    starts.append((parts[pi][1] + 4 + off, parts[pi][1]))
    cch, flags = struct.unpack_from('<HB', parts[pi][2], off); off += 3
    assert flags & ~1 == 0, flags
    left = cch
    while True:
        w = 2 if flags & 1 else 1
        room = (len(parts[pi][2]) - off) // w
        take = min(room, left); off += take * w; left -= take
        if left == 0: break
        pi += 1; off = 0; flags = parts[pi][2][0]; off = 1
assert pi == len(parts) - 1 and off == len(parts[pi][2]), (pi, off)
dsst = struct.unpack_from('<H', ext[2], 0)[0]
entries = (len(ext[2]) - 2) // 8
assert entries == (unique + dsst - 1) // dsst and entries <= 128, (entries, unique, dsst)
for e in range(entries):
    ib, cb, _ = struct.unpack_from('<IHH', ext[2], 2 + 8 * e)
    a, rs = starts[e * dsst]
    assert ib == a and cb == a - rs, (e, ib, a, cb, a - rs)
print('ok', unique, dsst, entries)
)PY";

// Every INDEX record points at DEFCOLWIDTH (or nothing) and at DBCELL
// records, and every DBCELL points back at a ROW record. Prints the number of
// INDEX and DBCELL records, then the records of every sheet after the first
// as type and data (an INDEX holds stream positions and is left out).
inline constexpr char kCheckRowBlockIndex[] = R"PY(
import sys, struct, xlrd.compdoc as cd
s = cd.CompDoc(open(sys.argv[1], 'rb').read()).get_named_stream('Workbook')
pos = 0; at = {}; recs = []
while pos + 4 <= len(s):
    t, n = struct.unpack_from('<HH', s, pos)
    if t == 0 and n == 0: break
    at[pos] = t; recs.append((t, pos, s[pos+4:pos+4+n])); pos += 4 + n
indexes = dbcells = 0
for t, p, d in recs:
    if t == 0x020B:
        indexes += 1
        defcol = struct.unpack_from('<I', d, 12)[0]
        assert defcol == 0 or at.get(defcol) == 0x55, ('DEFCOLWIDTH', p, defcol)
        for k in range(16, len(d), 4):
            q = struct.unpack_from('<I', d, k)[0]
            assert at.get(q) == 0xD7, ('DBCELL', p, q)
    if t == 0xD7:
        dbcells += 1
        back = struct.unpack_from('<I', d, 0)[0]
        assert at.get(p - back) == 0x0208, ('ROW', p, back)
print(indexes, dbcells)
sheet = -1
for t, p, d in recs:
    if t == 0x0809: sheet += 1
    if sheet >= 2 and t != 0x020B: print(sheet, hex(t), d.hex())
)PY";
