#pragma once

#include <QDateTime>
#include <QString>

#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// A workbook in memory, saved in the Excel 97-2003 format: several sheets of
// text, number and date-time cells, and blank cells that only carry a format
// (the value cells of a template). Rows and columns are counted from 0.
enum class XlsCellKind : unsigned char { Empty, Text, Number, DateTime, Blank };

struct XlsCell
{
    QString text;        // a text cell
    double number = 0;   // a number, or a date-time as its serial day count
    int style = 0;       // index into the workbook's styles
    XlsCellKind kind = XlsCellKind::Empty;
};

// How a cell looks: its number format ("General", "0.00", "dd.mm.yyyy
// hh:mm:ss" ...), whether its font is bold and whether thin lines frame it.
struct XlsStyle
{
    QString numberFormat = QStringLiteral("General");
    bool bold = false;
    bool framed = false;
    bool operator==(const XlsStyle &other) const
    {
        return numberFormat == other.numberFormat && bold == other.bold && framed == other.framed;
    }
};

// A span of rows or columns, first and last counted from 0.
struct XlsSpan
{
    int first = 0;
    int last = 0;
};

// How a sheet prints. By default: portrait, at 100 %, nothing repeated.
struct XlsPageSetup
{
    bool landscape = false;
    // Scaled to fit this many pages across (0: not scaled to fit) ...
    int fitPagesWide = 0;
    // ... and this many down (0: as many as the rows need).
    int fitPagesTall = 0;
    // Rows printed at the top and columns at the left of every page.
    std::optional<XlsSpan> titleRows;
    std::optional<XlsSpan> titleColumns;

    bool fitsToPages() const { return fitPagesWide > 0 || fitPagesTall > 0; }
    bool hasTitles() const { return titleRows || titleColumns; }
    bool isDefault() const { return !landscape && !fitsToPages() && !hasTitles(); }
};

class XlsWorkbook;

class XlsSheet
{
public:
    explicit XlsSheet(XlsWorkbook &book, const QString &name) : m_book(&book), m_name(name) {}

    const QString &name() const { return m_name; }

    void setText(int row, int column, const QString &text, bool bold = false);
    void setNumber(int row, int column, double value,
                   const QString &numberFormat = QStringLiteral("General"));
    // A date-time cell: the serial day count shown with the given format;
    // its column is widened to show it whole.
    void setDateTime(int row, int column, const QDateTime &when,
                     const QString &numberFormat = QStringLiteral("dd.mm.yyyy hh:mm:ss"));
    // A cell without a value that shows what is later put into it with the
    // given number format.
    void setBlank(int row, int column, const QString &numberFormat);
    void setBlank(int row, int column, const XlsStyle &style);
    // Width of a column in characters of the default font.
    void setColumnWidth(int column, double characters);
    void setPageSetup(const XlsPageSetup &setup) { m_pageSetup = setup; }
    const XlsPageSetup &pageSetup() const { return m_pageSetup; }

    // The cell at a place, or nullptr when none was set.
    const XlsCell *cell(int row, int column) const;

    // Rows in order, each a vector indexed by column (Empty where unset).
    const std::map<int, std::vector<XlsCell>> &rows() const { return m_rows; }
    const std::map<int, double> &columnWidths() const { return m_columnWidths; }
    // The first place set beyond the format's limits, if any.
    const std::optional<std::pair<int, int>> &outOfRange() const { return m_outOfRange; }

    // The width of a column without one set, in characters.
    static constexpr double kDefaultColumnWidth = 8.43;

private:
    XlsCell &place(int row, int column);
    void widenColumn(int column, double characters);

    XlsWorkbook *m_book;
    QString m_name;
    std::map<int, std::vector<XlsCell>> m_rows;
    std::map<int, double> m_columnWidths;
    XlsPageSetup m_pageSetup;
    std::optional<std::pair<int, int>> m_outOfRange;
    XlsCell m_discard;
};

class XlsWorkbook
{
public:
    XlsWorkbook();

    // Appends a sheet; the reference stays valid while the workbook lives.
    XlsSheet &addSheet(const QString &name);
    const std::deque<XlsSheet> &sheets() const { return m_sheets; }

    // Index of a style, added when new. Index 0 is the plain General style.
    int styleIndex(const XlsStyle &style);
    const std::vector<XlsStyle> &styles() const { return m_styles; }

    // Writes the workbook as an Excel 97-2003 file, replacing the file at
    // path. Throws SheetError naming the file when a cell lies beyond the
    // format's 65,536 rows or 256 columns, a sheet name is not allowed, or
    // the file cannot be written; nothing is written then.
    void save(const QString &path) const;

private:
    std::deque<XlsSheet> m_sheets;
    std::vector<XlsStyle> m_styles;
};
