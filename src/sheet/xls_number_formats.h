#pragma once

#include "sheet/biff_stream.h"

#include <QHash>
#include <QString>

// True when a number format shows a date or a time: the built-in date and
// time formats, or a format text with day, month, year, hour or second
// codes outside quoted text, escapes and [colour] sections.
bool isDateFormat(int formatIndex, const QString &formatText);

// The cell formats (XF records) of a workbook's globals, and the formats
// added to show a date-time in a cell whose own format does not.
class XfTable
{
public:
    XfTable(const std::vector<BiffRecord> &records, size_t globalsEnd);

    // The XF to use for a date-time over a cell of format xf: xf itself when
    // it is a cell XF that shows dates, else a cell XF copied from it with a
    // built-in date format.
    int dateXf(int xf, bool dateOnly);

    // A cell XF for a new cell that its row, its column or the workbook
    // formats with xf: xf itself when it is a cell XF, else a cell XF copied
    // from that style XF (with it as its parent style). xf < 0 gives the
    // workbook's default cell XF: XF 15, as Excel writes it, when that is a
    // cell XF, else the first cell XF (python3-xlwt writes 16 style XFs
    // first), else a copy of XF 0.
    int cellXf(int xf);

    // Index (in the records) of the last XF record; the added XFs go after it.
    size_t lastXfIndex() const { return m_lastXfIndex; }
    const std::vector<BiffRecord> &addedXfs() const { return m_added; }

private:
    bool isStyleXf(int xf) const;
    // Adds a cell XF copied from xf with the number format given (-1: its
    // own); returns its index, or -1 when the workbook has no room for it.
    int addCellCopy(int xf, int numberFormat);

    std::vector<QByteArray> m_xfs;
    QHash<int, QString> m_formats;
    std::vector<BiffRecord> m_added;
    QHash<int, int> m_dateCopies; // (xf << 1 | dateOnly) -> added XF index
    QHash<int, int> m_cellCopies; // style XF -> added cell XF index
    size_t m_lastXfIndex = static_cast<size_t>(-1);
};
