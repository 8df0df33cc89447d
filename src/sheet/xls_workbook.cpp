#include "sheet/xls_workbook.h"

#include "sheet/biff_record.h"
#include "sheet/xlsx_package.h"

#include <algorithm>


void XlsSheet::setText(int row, int column, const QString &text, bool bold)
{
    XlsCell &c = place(row, column);
    c.kind = XlsCellKind::Text;
    c.text = text;
    c.style = m_book->styleIndex(XlsStyle{.numberFormat = QStringLiteral("General"), .bold = bold});
}

void XlsSheet::setNumber(int row, int column, double value, const QString &numberFormat)
{
    XlsCell &c = place(row, column);
    c.kind = XlsCellKind::Number;
    c.text.clear();
    c.number = value;
    c.style = m_book->styleIndex(XlsStyle{.numberFormat = numberFormat});
}

void XlsSheet::setDateTime(int row, int column, const QDateTime &when, const QString &numberFormat)
{
    XlsCell &c = place(row, column);
    c.kind = XlsCellKind::DateTime;
    c.text.clear();
    c.number = SpreadsheetSerial(when);
    c.style = m_book->styleIndex(XlsStyle{.numberFormat = numberFormat});
    // A date-time in a column narrower than it shows as "####": its column
    // takes the width of the format's digits and separators, and a margin.
    widenColumn(column, numberFormat.size() + 2);
}

void XlsSheet::setBlank(int row, int column, const QString &numberFormat)
{
    setBlank(row, column, XlsStyle{.numberFormat = numberFormat});
}

void XlsSheet::setBlank(int row, int column, const XlsStyle &style)
{
    XlsCell &c = place(row, column);
    c.kind = XlsCellKind::Blank;
    c.text.clear();
    c.number = 0;
    c.style = m_book->styleIndex(style);
}

void XlsSheet::setColumnWidth(int column, double characters)
{
    if (column < 0 || column >= Biff::kMaxColumns) {
        if (!m_outOfRange)
            m_outOfRange = std::make_pair(0, column);
        return;
    }
    m_columnWidths[column] = characters;
}

void XlsSheet::widenColumn(int column, double characters)
{
    if (column < 0 || column >= Biff::kMaxColumns)
        return; // the cell's place is refused at save
    double &width = m_columnWidths.try_emplace(column, kDefaultColumnWidth).first->second;
    width = std::max(width, characters);
}

const XlsCell *XlsSheet::cell(int row, int column) const
{
    const auto it = m_rows.find(row);
    if (it == m_rows.end() || column < 0 || column >= static_cast<int>(it->second.size()))
        return nullptr;
    const XlsCell &c = it->second[static_cast<size_t>(column)];
    return c.kind == XlsCellKind::Empty ? nullptr : &c;
}

XlsCell &XlsSheet::place(int row, int column)
{
    // A place beyond the format is remembered and refused at save with a
    // clear error, so no file is written that would lose the cell.
    if (row < 0 || row >= Biff::kMaxRows || column < 0 || column >= Biff::kMaxColumns) {
        if (!m_outOfRange)
            m_outOfRange = std::make_pair(row, column);
        m_discard = XlsCell{};
        return m_discard;
    }
    std::vector<XlsCell> &cells = m_rows[row];
    const size_t index = static_cast<size_t>(column);
    if (cells.size() <= index)
        cells.resize(index + 1);
    return cells[index];
}

XlsWorkbook::XlsWorkbook()
{
    m_styles.push_back(XlsStyle{});
}

XlsSheet &XlsWorkbook::addSheet(const QString &name)
{
    return m_sheets.emplace_back(*this, name);
}

int XlsWorkbook::styleIndex(const XlsStyle &style)
{
    // Workbooks use a handful of styles; a linear search is the cheapest.
    for (size_t i = 0; i < m_styles.size(); ++i)
        if (m_styles[i] == style)
            return static_cast<int>(i);
    m_styles.push_back(style);
    return static_cast<int>(m_styles.size() - 1);
}
