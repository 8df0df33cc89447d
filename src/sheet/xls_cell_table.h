#pragma once

#include "sheet/biff_stream.h"
#include "sheet/xls_template.h"

#include <functional>

// Rebuilds the records of one worksheet substream (its BOF to its EOF) with
// the edits applied. Each edited cell keeps the XF of the cell it replaces
// (or of its row or column when it was empty); all other cells, rows and
// records stay as they were, in the order rows and cells must have. The row
// block indexes (INDEX, DBCELL) are left out, as their positions no longer hold.
//
// dateXf(xf, dateOnly) gives the XF to use for a date-time written over a
// cell with the format xf. A text of up to 255 characters is a cell record of
// its own; a longer one (which such a record cannot hold) goes into the shared
// string table, at the index sharedString(text) gives. Throws SheetError
// naming path and the cell when an edit would cut a shared or array formula,
// or a text is too long for a cell.
//
// A cell the sheet did not have takes the XF of its row or column, or the
// workbook's default; cellXf(xf) turns that into a cell XF (a style XF may
// not format a cell), cellXf(-1) gives the default. Without it the default
// is XF 15. releaseSharedString() is called for each cell of the shared
// string table that an edit replaces, so the table's count of uses drops.
using DateXfResolver = std::function<int(int xf, bool dateOnly)>;
using SharedStringResolver = std::function<quint32(const QString &text)>;
using CellXfResolver = std::function<int(int xf)>;
using SharedStringRelease = std::function<void()>;

std::vector<BiffRecord> rebuildSheet(const std::vector<BiffRecord> &sheet,
                                     const std::map<std::pair<int, int>, XlsTemplate::Edit> &edits,
                                     const DateXfResolver &dateXf, const QString &path,
                                     const SharedStringResolver &sharedString = {},
                                     const CellXfResolver &cellXf = {},
                                     const SharedStringRelease &releaseSharedString = {});
