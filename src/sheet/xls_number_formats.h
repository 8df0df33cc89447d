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
    // it shows dates, else a copy of it with a built-in date format.
    int dateXf(int xf, bool dateOnly);

    // Index (in the records) of the last XF record; the added XFs go after it.
    size_t lastXfIndex() const { return m_lastXfIndex; }
    const std::vector<BiffRecord> &addedXfs() const { return m_added; }

private:
    std::vector<QByteArray> m_xfs;
    QHash<int, QString> m_formats;
    std::vector<BiffRecord> m_added;
    QHash<int, int> m_dateCopies; // (xf << 1 | dateOnly) -> added XF index
    size_t m_lastXfIndex = static_cast<size_t>(-1);
};
